// The file list of the main window: the App operations that fill the
// working list and its rows, and map the selection back onto the files.

#include <QItemSelectionModel>
#include <QListView>

#include <algorithm>
#include <utility>

#include "core/long_work.hpp"
#include "core/selection.hpp"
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
    Result<WorkingList> scanned = WorkingList();
    WorkProgress progress(pace_work);
    const WorkEnd end = _long_work(progress, progress_line("Scanning…"), [&] {
        scanned = scan_list(folder_text, walk, needle, &progress);
    });
    if (end != WorkEnd::Done) {
        // Abandoned: the rows, their selection and the status stay.
        return stopped_by_user();
    }
    if (!scanned) {
        // The working list and the rows stay as they were, in step. A text
        // that names no folder is only a status; a folder that cannot be
        // listed is a failure the caller may report.
        status.set(QString::fromStdString(scanned.error().message));
        if (scanned.error().kind == NOT_A_FOLDER) {
            return std::nullopt;
        }
        return scanned.error();
    }
    files_lending_.check_writable();
    WorkingList& list = scanned.value();
    // The old list and its keys are freed on the work's thread, and the
    // free pages go back to the system there: unmapping the buffers of a
    // million paths and trimming the heap would hold the GUI thread.
    PathList replaced = std::exchange(files, std::move(list.files));
    StemKeys replaced_keys = std::exchange(keys_, std::move(list.keys));
    filtered_by_ = needle;
    new_list_ = true;
    scanned_folder_ = listed_folder(trim_blanks(folder_text));
    refresh();
    discard(_work_place(), FreePages::GiveBack, std::move(replaced), std::move(replaced_keys));
    return std::nullopt;
}

void App::refresh()
{
    if (listbox == nullptr) {
        return;
    }
    const Text needle = _needle();
    std::vector<char> kept;
    if (!needle.empty() && needle != filtered_by_) {
        files_lending_.check_writable();
        WorkingList list{std::move(files), std::move(keys_)};
        kept = keep_matching(list, needle);
        files = std::move(list.files);
        keys_ = std::move(list.keys);
        filtered_by_ = needle;
    }
    const std::string shown_below = listed_folder(to_text(folder.get()));
    std::optional<std::size_t> common_start;
    if (scanned_folder_ == shown_below) {
        common_start = folder_prefix_length(shown_below);
    }
    rows_->reset_rows(files, shown_below,
                      new_list_ ? FileListModel::Files::New : FileListModel::Files::Same, kept,
                      common_start);
    new_list_ = false;
    listbox->scrollToTop();
    if (!files.empty()) {
        listbox->selectAll();
    }
    status.set(QString::fromStdString(matching_status(files.size())));
}

QString App::_display_name(const FilePath& file) const
{
    return to_qstring(decode_name(display_name(listed_folder(to_text(folder.get())), file)));
}

Result<std::vector<std::size_t>> App::_selected_rows() const
{
    // The ranges in order, each row once: ranges may overlap, and a list
    // with every row selected is one range of a million rows, which sorting
    // row by row would hold the window for.
    std::vector<std::pair<int, int>> ranges;
    for (const QItemSelectionRange& range : listbox->selectionModel()->selection()) {
        ranges.emplace_back(range.top(), range.bottom());
    }
    std::sort(ranges.begin(), ranges.end());
    // Overlapping ranges cut apart: each row once.
    std::vector<std::pair<int, int>> apart;
    for (const auto& [top, bottom] : ranges) {
        const int first = apart.empty() ? top : std::max(top, apart.back().second + 1);
        if (first <= bottom) {
            apart.emplace_back(first, bottom);
        }
    }
    return selected_indices(files.size(), apart);
}

Text App::_needle() const { return mode.get() == MODE_MATCH ? to_text(match.get()) : Text(); }

}  // namespace quorvane
