#pragma once

// The main window with its dialogs answered, over real temporary folders
// whose files tell by their contents which file they were.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QListView>
#include <QStringList>
#include <QTest>

#include "gui/app.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane::testing {

using Kind = App::MessageKind;

// What a folder holds: each entry below it by its relative path, folders
// with a trailing "/", and for each file what it contains.
using Disk = std::map<std::string, std::string>;

// Makes the entries; a trailing "/" makes a folder, any other entry is a
// file that holds its own relative path, so that a renamed file still tells
// which one it was.
inline void make_entries(const TempDir& dir, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        if (entry.ends_with('/')) {
            dir.folder(entry);
            continue;
        }
        const std::filesystem::path path = fs_path(dir / entry);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << entry;
    }
}

inline Disk on_disk(const std::string& folder)
{
    Disk disk;
    // Entries below folders are named with "/" on every system.
    const std::filesystem::path root = fs_path(folder);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        // By text: lexically_relative() gives nothing for Windows' long-path
        // form ("\\?\C:\...").
        const std::string relative =
            path_text(entry.path(), '/').substr(path_text(root, '/').size() + 1);
        if (entry.is_directory()) {
            disk[relative + "/"] = "";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            disk[relative].assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return disk;
}

// The folder as `entries` made it, after the renames {new, old}.
inline Disk after_renames(const std::vector<std::string>& entries,
                          const std::vector<std::pair<std::string, std::string>>& renamed)
{
    Disk disk;
    for (const std::string& entry : entries) {
        disk[entry] = entry.ends_with('/') ? "" : entry;
        for (std::size_t slash = entry.find('/'); slash != std::string::npos;
             slash = entry.find('/', slash + 1)) {
            disk[entry.substr(0, slash + 1)] = "";
        }
    }
    for (const auto& [to, from] : renamed) {
        disk.erase(from);
        disk[to] = from;
    }
    return disk;
}

// The open preview windows.
inline std::vector<QWidget*> preview_windows()
{
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == "Rename Preview") {
            out.push_back(widget);
        }
    }
    return out;
}

inline QStringList preview_rows(const QWidget* window)
{
    const auto* list = window->findChild<QListView*>();
    if (list == nullptr) {
        ADD_FAILURE() << "the preview window has no list";
        return {};
    }
    QStringList out;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        out << list->model()->index(row, 0).data().toString();
    }
    return out;
}

struct Shown {
    QWidget* parent;
    Kind kind;
    QString text;
};

// The main window with its dialogs answered: messages and questions are
// recorded, and every question gets `answer`.
class Window : public WindowDriver {
public:
    Window()
    {
        app.dialogs.message = [this](QWidget* parent, Kind kind, const QString& text) {
            shown.push_back({parent, kind, text});
        };
        app.dialogs.ask = [this](QWidget* parent, const QString& text) {
            EXPECT_EQ(parent, &app);
            asked.push_back(text);
            if (on_question) {
                on_question();
            }
            return answer;
        };
        app.dialogs.ask_or_cancel = [this](QWidget* parent, const QString& text) {
            EXPECT_EQ(parent, &app);
            asked.push_back(text);
            return answer_or_cancel;
        };
        app.record_folder = [folder = state_home / "quorvane"] { return folder; };
        app.show();
        EXPECT_TRUE(testing::wait_exposed(&app));
    }

    // Selects exactly these rows by clicking them, the first alone and the
    // rest with Ctrl held.
    void select_rows(const std::vector<int>& rows)
    {
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        for (const int row : rows) {
            click_row(row, modifiers);
            modifiers = Qt::ControlModifier;
        }
    }

    std::vector<Shown> shown;
    QStringList asked;
    bool answer = true;
    App::Dialogs::Answer answer_or_cancel = App::Dialogs::Answer::Cancel;
    std::function<void()> on_question;
    // The window's state folder, "quorvane" below it.
    TempDir state_home;
};

}  // namespace quorvane::testing
