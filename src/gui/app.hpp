#pragma once

// The application object: the main window, which owns the settings values,
// the working list and the file list view for the whole run.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "core/batch.hpp"
#include "core/count_text.hpp"
#include "core/messages.hpp"
#include "core/name_rules.hpp"
#include "core/rename_plan.hpp"
#include "core/undo.hpp"
#include "core/working_list.hpp"
#include "gui/long_work.hpp"
#include "gui/qt_text.hpp"
#include "gui/settings_value.hpp"
#include "gui/thread_owned.hpp"
#include "platform/listing.hpp"
#include "platform/state_files.hpp"
#include "platform/text.hpp"

#include <QMessageBox>

class QListView;

namespace quorvane {

class CountedFileSystem;
class FileListModel;

inline constexpr char APP_NAME[] = "Quorvane";
// The version of the build (project() in CMakeLists.txt).
inline constexpr char VERSION[] = QUORVANE_VERSION;

// The two values of `mode`; the radio buttons write them.
inline constexpr char MODE_MATCH[] = "match";
inline constexpr char MODE_PARTS[] = "parts";

// The labels of the four count settings. The window shows them beside the
// spin boxes, and a count that cannot be read is reported under its label.
inline constexpr char PREFIX_CHARS[] = "Prefix chars";
inline constexpr char MID_START[] = "Mid start";
inline constexpr char MID_CHARS[] = "Mid chars";
inline constexpr char SUFFIX_CHARS[] = "Suffix chars";

// A message box of the program: titled APP_NAME, its text shown literally
// (file names and typed settings may look like markup).
std::unique_ptr<QMessageBox> message_box(QMessageBox::Icon icon, const QString& text,
                                         QMessageBox::StandardButtons buttons, QWidget* parent);

class App : public QWidget {
    Q_OBJECT

public:
    App();

    void _build_style();
    void _build_ui();
    void choose_folder();
    void scan();
    void refresh();
    QString _display_name(const FilePath& file) const;
    Result<Parts> _parts(TextView stem) const;
    Result<Text> _new_name(const FilePath& file, std::uint64_t sequence) const;
    // _new_name with the settings read once, for a whole preview or batch:
    // nothing can write them while one runs. Fails as _new_name does when a
    // count cannot be read.
    Result<NameRule> _name_rule() const;
    // The rows of the file list that an action applies to: the selected
    // ones in ascending order, or every row when none is selected. A row
    // beyond the working list is an error.
    Result<std::vector<std::size_t>> _selected_rows() const;
    void show_preview();
    void apply_renames();
    // Renames the files of the last batch back (Ctrl+Z, or the file list's
    // context menu).
    void undo_last_batch();
    // At start, once the window shows: batches that a crash cut short are
    // asked about one by one, oldest first (take back, keep, or ask again
    // at the next start), and records that cannot be read are reported.
    void recover_unfinished();

    // The dialogs the operations open, behind one seam so that tests can
    // answer them without a modal loop. The program uses Qt's dialogs, and
    // every message box has the title APP_NAME.
    using MessageKind = quorvane::MessageKind;
    struct Dialogs {
        // The folder chooser: a folder, or an empty text when cancelled.
        std::function<QString(QWidget* parent)> choose_folder;
        std::function<void(QWidget* parent, MessageKind kind, const QString& text)> message;
        // A yes/no question; true for Yes.
        std::function<bool(QWidget* parent, const QString& text)> ask;
        // A question with the buttons Yes, No and Cancel.
        using Answer = quorvane::Answer;
        std::function<Answer(QWidget* parent, const QString& text)> ask_or_cancel;
    };
    Dialogs dialogs;

    // Opens the file system one batch of renames goes to; tests put in one
    // that fails. A batch keeps its folder open from its check to its last
    // rename, and no longer.
    std::function<std::unique_ptr<RenameFileSystem>()> open_file_system = [] {
        return std::make_unique<SystemFileSystem>();
    };

    // The folder that holds the record of a running batch (the user's
    // state folder); tests put another one.
    std::function<std::string()> record_folder = [] { return state_folder(); };

    // Runs long work (scans, previews, batches and undos): on a thread of
    // its own with the progress dialog; a benchmark's baseline puts in
    // another way.
    LongWorkRunner run_work = run_long_work;
    // Tests: runs each time long work counts steps, on the thread that
    // counts them (WorkProgress).
    WorkProgress::Pacer pace_work;

    // The settings values, in the order of creation. A whole-number value
    // holds its spin box's text as typed; _parts reads the number from it.
    SettingsValue<QString> folder{""};
    SettingsValue<QString> match{""};
    SettingsValue<QString> match_replacement{""};
    SettingsValue<bool> include_subfolders{false};
    SettingsValue<QString> mode{MODE_MATCH};
    SettingsValue<QString> prefix_count{"0"};
    SettingsValue<QString> mid_start{"1"};
    SettingsValue<QString> mid_count{"0"};
    SettingsValue<QString> suffix_count{"0"};
    SettingsValue<QString> pattern{"{MID}"};
    SettingsValue<QString> status{QString::fromUtf8(messages::STATUS_START)};

    // Replaced by scan and narrowed by refresh, which keep the stem keys
    // below in step with it; nothing else writes it.
    PathList files;
    QWidget* list_frame = nullptr;
    QListView* listbox = nullptr;

private:
    Result<PartCounts> _counts() const;
    // scan, giving the error when the folder could not be listed, or
    // Stopped when the user stopped it (nothing changed then).
    std::optional<Error> _scan();
    // Runs long work through run_work, with this window and the
    // pacer; after Closed the program is ending and nothing more is done.
    WorkEnd _long_work(WorkProgress& progress, const DescribeProgress& describe,
                       const std::function<void()>& work);
    // This window's long work, for discard.
    WorkPlace _work_place();
    // Whether the window closed while long work ran.
    bool _closing() const { return closed_during_work_; }
    // The undo action: Ctrl+Z in this window and the file list's context
    // menu.
    void _build_undo_action();
    // What PREVIEW and APPLY act on, read on the GUI thread before their
    // work starts: the selected rows and the name rule. Shows why there is
    // nothing to act on (no files, a list out of step, a count that cannot
    // be read) and gives nothing then.
    //
    // Their work reads the paths of those rows from `files` in place, by a
    // const reference, rather than from a copy: copying a million paths
    // into fresh memory holds the GUI thread for over 100 ms. `files` is
    // lent to the work for its time (files_lending_): only scan and refresh
    // write it, on the GUI thread, and a write while it is lent throws.
    struct NamingInput {
        std::vector<std::size_t> rows;
        NameRule rule;
    };
    std::optional<NamingInput> _naming_input();
    // Runs the batch of `steps` in `folder` with this window as its host,
    // lending it the last batch for its time.
    void _run_batch(const BatchSteps& steps, const std::string& folder);
    class Host;
    // Shows `text` in a message box of `kind` over this window.
    void _tell(MessageKind kind, const std::string& text);

    // The text that narrows the list: the match text under Specific Match,
    // nothing under Prefix / Mid / Suffix.
    Text _needle() const;

    FileListModel* rows_ = nullptr;

    // Derived from `files` once per scan and narrowed with it: the stem keys
    // of the containment test, the needle the list was last narrowed by (a
    // second pass with it would change nothing), and whether the rows must be
    // made afresh since the list is new.
    StemKeys keys_;
    // The folder the scan wrote every path below; rows shown below the same
    // folder all begin at the same byte of their paths.
    std::optional<std::string> scanned_folder_;
    Text filtered_by_;
    bool new_list_ = true;
    // The renames of the last batch that renamed anything, for this run
    // only; empty when there is nothing to undo. Lent to the work of a batch
    // or an undo while it runs, and set again when it has ended.
    ThreadOwned<BatchRenames> last_batch_;
    // Whether `files` is lent to long work that reads it in place.
    Lending files_lending_;
    bool closed_during_work_ = false;
};

}  // namespace quorvane
