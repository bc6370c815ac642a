// The file list of the main window: the App operations that fill the
// working list and its rows, and map the selection back onto the files.

#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>
#include <utility>

#include "core/long_work.hpp"
#include "core/working_list.hpp"
#include "gui/app.hpp"
#include "gui/file_list_model.hpp"

namespace quorvane {

void App::choose_folder()
{
    const QString chosen = dialogs.choose_folder(this);
    if (chosen.isEmpty()) {
        return;
    }
    folder.set(chosen);
    scan();
}

void App::scan() { _scan(); }

std::optional<Error> App::_scan()
{
    const Walk walk = include_subfolders.get() ? Walk::Recursive : Walk::Flat;
    const Text folder_text = to_text(folder.get());
    const Text needle = _needle();
    Result<std::vector<FilePath>> scanned = std::vector<FilePath>();
    WorkProgress progress(pace_work);
    const WorkEnd end = _long_work(progress, progress_line("Scanning…"),
                                   [&] { scanned = scan_files(folder_text, walk, needle, &progress); });
    if (end != WorkEnd::Done) {
        // Abandoned: the rows, their selection and the status stay.
        return stopped_by_user();
    }
    if (!scanned) {
        // The working list and the rows stay as they were, in step. A text
        // that names no folder is only a status; a folder that cannot be
        // listed is a failure the caller may report.
        status.set(QString::fromStdString(scanned.error().message));
        if (scanned.error().code == Error::Code::NotAFolder) {
            return std::nullopt;
        }
        return scanned.error();
    }
    std::vector<FilePath> replaced = std::exchange(files, std::move(scanned).value());
    _refresh(Narrowed::ByNeedle);
    discard(this, work_thread, std::move(replaced));
    return std::nullopt;
}

void App::refresh() { _refresh(Narrowed::Not); }

void App::_refresh(Narrowed narrowed)
{
    if (listbox == nullptr) {
        return;
    }
    if (narrowed == Narrowed::Not) {
        keep_matching(files, _needle());
    }
    rows_->reset_rows(files, folder_path(to_text(folder.get())));
    listbox->scrollToTop();
    if (!files.empty()) {
        listbox->selectAll();
    }
    status.set(QString::fromStdString(matching_status(files.size())));
}

QString App::_display_name(const FilePath& file) const
{
    return to_qstring(decode_name(display_name(folder_path(to_text(folder.get())), file)));
}

std::vector<int> App::_selected_rows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange& range : listbox->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.push_back(row);
        }
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

Result<std::vector<FilePath>> App::_selected_files() const
{
    return selected_files(files, _selected_rows());
}

Text App::_needle() const
{
    return mode.get() == MODE_MATCH ? to_text(match.get()) : Text();
}

}  // namespace quorvane
