// The file list of the main window on the offscreen platform, driven through
// its controls over temporary folders: scanning, narrowing, the rows and
// their selection, and what a scan that fails leaves behind.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QWheelEvent>

#ifndef _WIN32
#include "descriptor_limit.hpp"
#endif
#include "gui/app.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::find_button;
using testing::find_named;
using testing::natives;
using testing::selected_files;
using testing::TempDir;
using testing::turn_wheel;
using testing::with_separators;
using testing::with_slashes;
#ifndef _WIN32
using testing::with_no_descriptor_left;
#endif

// Paths below `folder`, as a scan of it gives them.
std::vector<std::string> below(const std::string& folder, const QStringList& names)
{
    std::vector<std::string> out;
    for (const QString& name : names) {
        // The separator is added here, so `folder` must come without one at its end. The names are
        // written with slashes and turned into the platform's form.
        out.push_back(folder + PATH_SEPARATOR + with_separators(name).toStdString());
    }
    return out;
}

// Runs the process in another current folder until the end of the scope.
class CurrentFolder {
public:
    // The old folder is saved in the initializer, before the body leaves it. The current folder
    // belongs to the whole process, so relative paths change their meaning everywhere until the
    // scope ends.
    explicit CurrentFolder(const std::filesystem::path& folder)
        : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    // Declare the object after the TempDir it enters: locals are destroyed in reverse order, so
    // the process is back in its old folder before the TempDir goes.
    ~CurrentFolder() { std::filesystem::current_path(saved_); }
    // A copy would set the current folder back a second time, at a moment nobody expects.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path saved_;
};

// The window `app` and the helpers that click, retype and read the rows come from WindowDriver. As
// a base class it is built before this constructor runs, so `app` is ready to be shown.
class FileListTest : public ::testing::Test, public testing::WindowDriver {
protected:
    FileListTest()
    {
        app.show();
        EXPECT_TRUE(testing::wait_exposed(&app));
    }

    // What selected_rows() must equal when all is selected: 0 up to the row count less one, and
    // empty for an empty list. It counts the rows at the time of the call, so call it after the
    // scan or refresh.
    std::vector<int> every_row() const
    {
        std::vector<int> out(static_cast<std::size_t>(app.listbox->model()->rowCount()));
        std::iota(out.begin(), out.end(), 0);
        return out;
    }

    void select_only(int row)
    {
        // ClearAndSelect drops any other selected row, so the result does not depend on what was
        // selected before.
        app.listbox->selectionModel()->select(app.listbox->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect);
    }
};

TEST_F(FileListTest, NothingIsScannedUntilAskedAndABlankFolderTextIsNoFolder)
{
    // Were the blank text read as the current folder, this file would be listed.
    TempDir current;
    current.file("here.txt");
    const CurrentFolder inside(current.path());

    EXPECT_EQ(status_line(), "Select a folder to begin");
    EXPECT_TRUE(rows().empty());

    // The check box scans at once even with no folder chosen. The scan is turned down and only the
    // status tells of it; the option itself stays on.
    click("Include subfolders");
    EXPECT_TRUE(app.include_subfolders.get());
    EXPECT_EQ(status_line(), "Select a valid folder");
    EXPECT_TRUE(app.files.empty());
    EXPECT_TRUE(rows().empty());

    // A space and a tab, so that a check for an empty text alone would not be enough.
    retype("Folder:", " \t");
    click("SCAN");
    EXPECT_EQ(status_line(), "Select a valid folder");
    EXPECT_TRUE(app.files.empty());
    EXPECT_TRUE(rows().empty());
}

TEST_F(FileListTest, ScanListsTheFolderWithEveryRowSelected)
{
    const struct {
        std::vector<std::string> made;
        QStringList rows;
        const char* status;
    } cases[] = {
        {{"b.txt", "A.txt", ".hidden", "sub/x.txt"},
         {".hidden", "A.txt", "b.txt"},
         "3 matching file(s)"},
        {{"only.txt"}, {"only.txt"}, "1 matching file(s)"},
        {{}, {}, "0 matching file(s)"},
        {{"sub/x.txt", "sub/deeper/y.txt"}, {}, "0 matching file(s)"},
    };
    // One window for all cases, so that each scan must replace what the one
    // before it left.
    for (const auto& listing : cases) {
        SCOPED_TRACE(listing.status);
        TempDir dir;
        for (const std::string& name : listing.made) {
            dir.file(name);
        }
        scan_folder(dir.path());
        EXPECT_EQ(rows(), listing.rows);
        // Rows and files are compared in order, as a row number is used to look up its file.
        EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), listing.rows));
        EXPECT_EQ(selected_rows(), every_row());
        EXPECT_EQ(status_line(), listing.status);
        // The label and the value behind it are checked apart, as the one must follow the other.
        EXPECT_EQ(app.status.get(), listing.status);
    }
}

TEST_F(FileListTest, IncludeSubfoldersRescansAtOnceInEitherMode)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("sub/x.txt");
    scan_folder(dir.path());
    // The second pass can start from a flat list because the first one turns the option off again
    // at its end.
    for (const char* mode : {"Specific Match", "Prefix / Mid / Suffix"}) {
        SCOPED_TRACE(mode);
        click(mode);
        // A fatal check: without the flat list to start from, the rest of the pass would show
        // nothing about the option.
        ASSERT_EQ(rows(), QStringList{"a.txt"});

        click("Include subfolders");
        EXPECT_EQ(rows(), (QStringList{"a.txt", "sub/x.txt"}));
        EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), {"a.txt", "sub/x.txt"}));
        EXPECT_EQ(selected_rows(), every_row());
        EXPECT_EQ(status_line(), "2 matching file(s)");

        click("Include subfolders");
        EXPECT_FALSE(app.include_subfolders.get());
        EXPECT_EQ(rows(), QStringList{"a.txt"});
        EXPECT_EQ(status_line(), "1 matching file(s)");
    }
}

TEST_F(FileListTest, ModeButtonsRefreshWithoutRescanning)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("c.txt");
    scan_folder(dir.path());
    // Made after the scan, so it shows up only if something reads the folder again. Its absence
    // below proves that the mode buttons work on the files already held.
    dir.file("b.txt");

    // Also a click on the button already chosen refreshes: the rows come
    // back selected.
    for (const char* mode :
         {"Prefix / Mid / Suffix", "Prefix / Mid / Suffix", "Specific Match", "Specific Match"}) {
        SCOPED_TRACE(mode);
        click("SELECT NONE");
        // Created after SELECT NONE and just before the click, so that it counts the resets of the
        // mode button alone.
        QSignalSpy resets(app.listbox->model(), &QAbstractItemModel::modelReset);
        click(mode);
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(rows(), (QStringList{"a.txt", "c.txt"}));
        EXPECT_EQ(selected_rows(), every_row());
    }
    click("SCAN");
    EXPECT_EQ(rows(), (QStringList{"a.txt", "b.txt", "c.txt"}));
}

TEST_F(FileListTest, MatchTextOnlyNarrowsTheListUntilTheNextScan)
{
    TempDir dir;
    for (const char* name : {"a1.txt", "ab.txt", "xAB.txt", "b.txt", "report.ab"}) {
        dir.file(name);
    }
    scan_folder(dir.path());
    auto* match = find_named<QLineEdit>(app, "Filename contains:");

    QTest::keyClicks(match, "a");
    // The letter is looked for in any case and at any place of the name. b.txt drops out because
    // it has none.
    EXPECT_EQ(rows(), (QStringList{"a1.txt", "ab.txt", "xAB.txt"}));
    // The extension is not searched: report.ab stays out.
    QTest::keyClicks(match, "b");
    EXPECT_EQ(rows(), (QStringList{"ab.txt", "xAB.txt"}));
    QTest::keyClick(match, Qt::Key_Backspace);
    ASSERT_EQ(app.match.get(), "a");
    // The shorter text would match a1.txt again, but that file left the list when "ab" was typed.
    // Each refresh narrows what is left, and only a scan brings files back.
    EXPECT_EQ(rows(), (QStringList{"ab.txt", "xAB.txt"}));
    EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), {"ab.txt", "xAB.txt"}));
    EXPECT_EQ(status_line(), "2 matching file(s)");

    click("Prefix / Mid / Suffix");
    EXPECT_EQ(rows(), (QStringList{"ab.txt", "xAB.txt"}));
    click("SCAN");
    // All five come back although the match text is still "a": in parts mode it does not narrow
    // the list.
    EXPECT_EQ(rows(), (QStringList{"a1.txt", "ab.txt", "b.txt", "report.ab", "xAB.txt"}));
    click("Specific Match");
    // Going back to match mode applies the waiting text at once, without a scan.
    EXPECT_EQ(rows(), (QStringList{"a1.txt", "ab.txt", "xAB.txt"}));
}

TEST_F(FileListTest, BlankMatchTextIsNotTrimmed)
{
    TempDir dir;
    // "x. y" has its only blank in the extension and so must stay out, while "trail .txt" has it
    // at the end of the stem, where trimming would lose it.
    for (const char* name : {"my file.txt", "myfile.txt", "trail .txt", "x. y"}) {
        dir.file(name);
    }
    scan_folder(dir.path());
    QTest::keyClicks(find_named<QLineEdit>(app, "Filename contains:"), " ");
    EXPECT_EQ(rows(), (QStringList{"my file.txt", "trail .txt"}));
    click("SCAN");
    // The scan applies the match text to the new list too, and takes the blank as it is.
    EXPECT_EQ(rows(), (QStringList{"my file.txt", "trail .txt"}));
}

// Clicks the up arrow of a spin box.
void click_up_arrow(QAbstractSpinBox* spin)
{
    // The option is filled by hand because initStyleOption() of QAbstractSpinBox is protected. It
    // has to describe the box as drawn, frame and button symbols included, or the style would
    // place the arrow elsewhere.
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.frame = spin->hasFrame();
    option.buttonSymbols = spin->buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame |
                         QStyle::SC_SpinBoxEditField;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    // The rectangle is in the spin box's own coordinates, which mouseClick() expects, so its
    // centre can be passed on directly.
    const QRect arrow =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    QTest::mouseClick(spin, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

TEST_F(FileListTest, EverySubscribedEditSelectsEveryRowAgain)
{
    TempDir dir;
    for (const char* name : {"f1.txt", "f2.txt", "f3.txt", "f4.txt"}) {
        dir.file(name);
    }
    scan_folder(dir.path());
    // Controls are looked up by name each time an edit runs, so a case needs nothing but the name.
    auto entry = [this](const char* name) { return find_named<QLineEdit>(app, name); };
    auto spin = [this](const char* name) { return find_named<QAbstractSpinBox>(app, name); };

    // The cases share one window and run in order: the Backspace in the match deletes the "f"
    // typed just before it. Typing refreshes once and a step twice, also at the end of the range,
    // where Down leaves Suffix chars at 0. "f" is in all four names, so the list never narrows.
    const struct {
        const char* edit;
        std::function<void()> act;
        int refreshes;
    } cases[] = {
        {"type in the match", [&] { QTest::keyClicks(entry("Filename contains:"), "f"); }, 1},
        {"delete in the match",
         [&] { QTest::keyClick(entry("Filename contains:"), Qt::Key_Backspace); }, 1},
        {"type in the replacement", [&] { QTest::keyClicks(entry("Replace with:"), "x"); }, 1},
        {"type in the format", [&] { QTest::keyClicks(entry("New name format:"), "x"); }, 1},
        {"type in a spin box", [&] { QTest::keyClicks(spin("Prefix chars"), "3"); }, 1},
        {"delete in a spin box", [&] { QTest::keyClick(spin("Mid start"), Qt::Key_Backspace); }, 1},
        {"Up key", [&] { QTest::keyClick(spin("Mid chars"), Qt::Key_Up); }, 2},
        {"Down key at the range end", [&] { QTest::keyClick(spin("Suffix chars"), Qt::Key_Down); },
         2},
        {"arrow click", [&] { click_up_arrow(spin("Mid start")); }, 2},
        {"mouse wheel", [&] { turn_wheel(spin("Prefix chars"), 1); }, 2},
        // Neither selecting text elsewhere nor typing a folder path touches
        // the rows.
        {"select the text of a spin box",
         [&] { QTest::keyClick(spin("Mid chars"), Qt::Key_A, Qt::ControlModifier); }, 0},
        {"select the folder text",
         [&] { QTest::keyClick(entry("Folder:"), Qt::Key_A, Qt::ControlModifier); }, 0},
        {"type in the folder entry", [&] { QTest::keyClicks(entry("Folder:"), "/"); }, 0},
    };
    for (const auto& edit : cases) {
        SCOPED_TRACE(edit.edit);
        // One row only, so that a refresh shows as all four rows selected, and its absence as row
        // 1 still alone.
        select_only(1);
        // The selection is made before the spy, and the spy before the edit, so the count belongs
        // to this edit.
        QSignalSpy resets(app.listbox->model(), &QAbstractItemModel::modelReset);
        edit.act();
        EXPECT_EQ(resets.count(), edit.refreshes);
        EXPECT_EQ(rows().size(), 4);
        EXPECT_EQ(selected_rows(), edit.refreshes > 0 ? every_row() : std::vector<int>{1});
    }
}

TEST_F(FileListTest, SelectAllAndSelectNoneTouchOnlyTheSelection)
{
    // Before any scan and on an empty list they do nothing.
    click("SELECT ALL");
    click("SELECT NONE");
    EXPECT_EQ(status_line(), "Select a folder to begin");
    TempDir empty;
    // An empty folder gives a list that was scanned but has no rows, a different state from the
    // one before any scan.
    scan_folder(empty.path());
    click("SELECT ALL");
    EXPECT_TRUE(selected_rows().empty());
    EXPECT_EQ(status_line(), "0 matching file(s)");

    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        dir.file(name);
    }
    scan_folder(dir.path());
    // Kept to show that neither button adds, drops or reorders a file.
    const std::vector<std::string> files = natives(app.files.to_vector());
    click("SELECT NONE");
    EXPECT_TRUE(selected_rows().empty());
    // SELECT ALL must also complete a partial selection, not only start from none.
    select_only(1);
    click("SELECT ALL");
    EXPECT_EQ(selected_rows(), every_row());
    EXPECT_EQ(natives(app.files.to_vector()), files);
    EXPECT_EQ(rows(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(status_line(), "3 matching file(s)");
}

TEST_F(FileListTest, SelectedFilesAreThoseOfTheSelectedRowsInRowOrder)
{
    TempDir dir;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        dir.file(name);
    }
    // Before a scan there are no files, and the answer is a good but empty result, not an error.
    EXPECT_TRUE(selected_files(app).value().empty());
    scan_folder(dir.path());
    ASSERT_EQ(app.files.size(), 6);

    // Row 4 is clicked first and row 1 added with Ctrl, so a result in the order of the clicks
    // would be e, b.
    click_row(4);
    click_row(1, Qt::ControlModifier);
    ASSERT_EQ(selected_rows(), (std::vector<int>{1, 4}));
    EXPECT_EQ(natives(selected_files(app).value()), below(dir.path(), {"b", "e"}));

    // Ranges out of order and overlapping: each row once, in row order.
    const auto index = [&](int row) { return app.listbox->model()->index(row, 0); };
    // The ranges are rows 3 to 4, 0 to 1 and 1 to 3. Rows 1 and 3 each lie in two of them, yet the
    // files must be a to e, each once.
    QItemSelection ranges;
    ranges.append(QItemSelectionRange(index(3), index(4)));
    ranges.append(QItemSelectionRange(index(0), index(1)));
    ranges.append(QItemSelectionRange(index(1), index(3)));
    app.listbox->selectionModel()->select(ranges, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(natives(selected_files(app).value()), below(dir.path(), {"a", "b", "c", "d", "e"}));

    click("SELECT NONE");
    // With no row selected the answer is every file in the list. Code that works on the selected
    // files must not take an empty selection to mean nothing to do.
    EXPECT_EQ(natives(selected_files(app).value()), natives(app.files.to_vector()));
}

TEST_F(FileListTest, FolderTextThatNamesNoFolderKeepsTheOldList)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    scan_folder(dir.path());
    // A selection that a refresh would replace by all rows; finding it unchanged below shows that
    // the rows were not rebuilt.
    select_only(1);

    // No text, blanks, a path that does not exist and a path to a file: four ways to name no
    // folder, all answered alike.
    for (const std::string& text :
         {std::string(), std::string("   "), dir / "missing", dir / "a.txt"}) {
        SCOPED_TRACE(text);
        scan_folder(text);
        EXPECT_EQ(status_line(), "Select a valid folder");
        EXPECT_EQ(rows(), (QStringList{"a.txt", "b.txt"}));
        EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), {"a.txt", "b.txt"}));
        EXPECT_EQ(selected_rows(), std::vector<int>{1});
        // Rows, files and selection must stay together: had only the files been cleared, row 1
        // would point at nothing.
        EXPECT_EQ(natives(selected_files(app).value()), below(dir.path(), {"b.txt"}));
    }
}

#ifndef _WIN32
// Descriptors run out through a resource limit that Windows does not have.
TEST_F(FileListTest, FolderThatCannotBeListedKeepsRowsAndFilesInStep)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    scan_folder(dir.path());
    // Made after the good scan, so that a listing which succeeds in spite of the limit would show
    // up as a third row.
    dir.file("c.txt");

    const struct {
        const char* listing;
        const char* control;
    } cases[] = {
        {"flat", "SCAN"}, {"recursive", "Include subfolders"},  // turns the option on, then scans
    };
    for (const auto& failing : cases) {
        SCOPED_TRACE(failing.listing);
        // Chosen anew for each case, since the failed scan must keep just this row selected.
        select_only(1);
        // A fatal failure inside a helper returns from the helper only; this wrapper ends the test
        // as well. The limit holds only while the click runs.
        ASSERT_NO_FATAL_FAILURE(with_no_descriptor_left([&] { click(failing.control); }));
        EXPECT_EQ(status_line(), "Cannot read folder: Too many open files");
        EXPECT_EQ(rows(), (QStringList{"a.txt", "b.txt"}));
        EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), {"a.txt", "b.txt"}));
        EXPECT_EQ(natives(selected_files(app).value()), below(dir.path(), {"b.txt"}));
    }
    // The option keeps what the user chose though its scan failed, so the next scan goes into
    // subfolders.
    EXPECT_TRUE(app.include_subfolders.get());
    // Descriptors are to be had again and the same window recovers: the scan replaces the old list
    // and finds c.txt.
    click("SCAN");
    EXPECT_EQ(rows(), (QStringList{"a.txt", "b.txt", "c.txt"}));
}
#endif

TEST_F(FileListTest, RowsShowThePathsBelowTheFolderText)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("sub/b.txt");
    const std::filesystem::path folder(dir.path());
    // With the parent as current folder, the bare name of the temporary folder is a valid relative
    // path to it.
    const CurrentFolder parent(folder.parent_path());
    const std::string relative = folder.filename().string();
    // Turned on while no folder is set, so it lists nothing yet and only prepares the scans below.
    click("Include subfolders");

    const QStringList both{"a.txt", "sub/b.txt"};
    // The rows expected when the folder text is no prefix of the files' paths: nothing can be cut
    // off, and the whole path is shown.
    const QStringList whole{with_slashes(QString::fromStdString(dir / "a.txt")),
                            with_slashes(QString::fromStdString(dir / "sub/b.txt"))};
    // The path of a file begins with the folder as the scan used it, while its row is cut by the
    // folder text as it stands. A trailing slash changes neither; a trailing blank changes only
    // the rows.
    const struct {
        std::string folder_text;
        std::string folder_part;  // what the files' paths begin with
        QStringList names;        // and what follows it
        QStringList rows;
    } cases[] = {
        {dir.path(), dir.path(), both, both},
        {dir.path() + "/", dir.path(), both, both},
        // The scan trims the blank; the row texts do not.
        {dir.path() + " ", dir.path(), both, whole},
        {relative, relative, both, both},
        {dir / "sub", dir / "sub", {"b.txt"}, {"b.txt"}},
    };
    for (const auto& shown : cases) {
        SCOPED_TRACE(shown.folder_text);
        scan_folder(shown.folder_text);
        EXPECT_EQ(rows(), shown.rows);
        EXPECT_EQ(natives(app.files.to_vector()), below(shown.folder_part, shown.names));
        // Fatal, as the loop below uses one index for both lists.
        ASSERT_EQ(app.files.size(), static_cast<std::size_t>(shown.rows.size()));
        for (std::size_t i = 0; i < app.files.size(); ++i) {
            // The name has the platform's separators, the expected rows have slashes, so the row
            // is converted before the two are compared.
            EXPECT_EQ(app._display_name(app.files[i]),
                      with_separators(shown.rows[static_cast<qsizetype>(i)]));
        }
    }

    // An edited folder text changes the rows at the next refresh, without a
    // scan.
    scan_folder(relative);
    // Typing in the folder entry does not refresh, so the rows are still those of the last scan.
    QTest::keyClicks(find_named<QLineEdit>(app, "Folder:"), " ");
    EXPECT_EQ(rows(), both);
    click("Specific Match");
    // The blank at the end now keeps the text from matching, and the rows show the paths as
    // scanned, here relative ones.
    EXPECT_EQ(rows(), (QStringList{QString::fromStdString(relative + "/a.txt"),
                                   QString::fromStdString(relative + "/sub/b.txt")}));
    // A folder text that names a file shows that file's row as a dot.
    retype("Folder:", QString::fromStdString(relative + "/a.txt"));
    click("Specific Match");
    // For a.txt nothing is left below the folder text. The other file does not lie below it and
    // keeps its path.
    EXPECT_EQ(rows(), (QStringList{".", QString::fromStdString(relative + "/sub/b.txt")}));
}

TEST_F(FileListTest, BrowseWritesTheChosenFolderAndScansIt)
{
    TempDir dir;
    dir.file("a.txt");
    QString answer = QString::fromStdString(dir.path());
    QWidget* asked_over = nullptr;
    // Stands in for the folder dialog, which would wait for a user. It holds `answer` by
    // reference, so the test can change the next reply without setting the function again.
    app.dialogs.choose_folder = [&](QWidget* parent) {
        asked_over = parent;
        return answer;
    };

    click("BROWSE");
    // The chooser must get the main window as its parent, so that the dialog belongs to it.
    EXPECT_EQ(asked_over, &app);
    EXPECT_EQ(app.folder.get(), answer);
    EXPECT_EQ(find_named<QLineEdit>(app, "Folder:")->text(), answer);
    EXPECT_EQ(rows(), QStringList{"a.txt"});
    EXPECT_EQ(status_line(), "1 matching file(s)");

    // A cancelled chooser changes nothing, and scans nothing.
    dir.file("b.txt");
    answer.clear();
    click("BROWSE");
    EXPECT_EQ(app.folder.get(), QString::fromStdString(dir.path()));
    EXPECT_EQ(find_named<QLineEdit>(app, "Folder:")->text(), QString::fromStdString(dir.path()));
    EXPECT_EQ(rows(), QStringList{"a.txt"});
    EXPECT_EQ(natives(app.files.to_vector()), below(dir.path(), {"a.txt"}));
}

#ifndef _WIN32
// Windows keeps names in UTF-16: every name decodes there.
TEST_F(FileListTest, UndecodableNameIsShownWithByteMarksAndKeepsItsBytes)
{
    TempDir dir;
    // 0xE9 is é in Latin-1, but followed by an ASCII character it is not valid UTF-8, so the name
    // cannot be decoded in full.
    const std::string latin1 = "r\xE9sum\xE9.txt";
    dir.file(latin1);
    scan_folder(dir.path());
    EXPECT_EQ(rows(), QStringList{"r<0xE9>sum<0xE9>.txt"});
    // The marks are for display only. The path keeps the bytes given by the file system; one
    // rebuilt from the row text would name another file.
    EXPECT_EQ(natives(app.files.to_vector()), std::vector<std::string>{dir / latin1});
    EXPECT_EQ(natives(selected_files(app).value()), std::vector<std::string>{dir / latin1});
}
#endif

TEST_F(FileListTest, ScreenReadersFindTheListAndReadTheStatus)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(app.listbox);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(QAccessible::Name), "Files");

    QAccessibleInterface* status =
        QAccessible::queryAccessibleInterface(app.findChild<QLabel*>("status"));
    ASSERT_NE(status, nullptr);
    // The label offers its text as its accessible name, so a screen reader reads the message and
    // not a fixed title.
    EXPECT_EQ(status->text(QAccessible::Name), "Select a folder to begin");
    TempDir dir;
    dir.file("a.txt");
    scan_folder(dir.path());
    // Asked of the same interface as before the scan: the name is read from the label at each
    // call, not kept from the first.
    EXPECT_EQ(status->text(QAccessible::Name), "1 matching file(s)");
}

TEST_F(FileListTest, RefreshShowsTheFirstRowAgainWhileAFailedScanKeepsThePlace)
{
    TempDir dir;
    // Enough rows to overflow the window, so that there is a place to scroll to. Starting at 1000
    // gives all names the same length.
    for (int i = 0; i < 300; ++i) {
        dir.file("file" + std::to_string(1000 + i));
    }
    scan_folder(dir.path());
    QScrollBar* scroll = app.listbox->verticalScrollBar();
    // If all rows fitted, the maximum would be 0 and both checks below would hold without showing
    // anything.
    ASSERT_GT(scroll->maximum(), 0);

    scroll->setValue(scroll->maximum());
    scan_folder(dir / "missing");
    // A failed scan leaves the rows alone, so the view stays at the end, where the user was.
    EXPECT_EQ(scroll->value(), scroll->maximum());

    // The replacement text hides no file, but the edit still refreshes, and the rebuilt list
    // starts at its top.
    QTest::keyClicks(find_named<QLineEdit>(app, "Replace with:"), "x");
    EXPECT_EQ(scroll->value(), 0);
}

}  // namespace
}  // namespace quorvane
