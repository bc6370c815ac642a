// Undo of the last batch through the main window: Ctrl+Z and the file
// list's context menu, over real temporary folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "answered_window.hpp"
#ifndef _WIN32
#include "fuse_volume.hpp"
#endif
#include "platform/system_error.hpp"
#include "system_errors.hpp"
#include "temp_dir.hpp"
#include "waiting.hpp"
#include "window_controls.hpp"

namespace quorvane {
namespace {

using testing::after_renames;
using testing::Disk;
using testing::find_named;
#ifndef _WIN32
using testing::FuseVolume;
#endif
using testing::Kind;
using testing::make_entries;
using testing::on_disk;
using testing::TempDir;

const QString PARTS = "Prefix / Mid / Suffix";

// Adds the undo gestures to the shared test window. Messages the application shows collect in
// shown and its questions in asked, while answer and on_question decide what happens when a
// question comes up; a test acts through the methods here and then reads those lists.
class UndoWindow : public testing::Window {
public:
    // Ctrl+Z with the keyboard focus on the file list.
    void press_undo()
    {
        // The shortcut is meant for the file list, so the window must be active and the list
        // focused before the key is sent. A failed ASSERT leaves only this helper: the calling
        // test runs on and fails at its next check.
        app.activateWindow();
        ASSERT_TRUE(testing::wait_active(&app));
        app.listbox->setFocus();
        QTest::keyClick(app.listbox, Qt::Key_Z, Qt::ControlModifier);
    }

    // Opens the file list's context menu and picks "Undo Last Batch".
    void undo_from_menu()
    {
        QStringList entries;
        // Queued before the event is sent because entries is compared straight after sendEvent:
        // the lambda has to run inside that call, while the open menu runs its own event loop.
        // Capturing entries by reference is sound for the same reason.
        QTimer::singleShot(0, &app, [&entries] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                ADD_FAILURE() << "no context menu";
                return;
            }
            for (QAction* action : menu->actions()) {
                entries << action->text();
            }
            // Return triggers the active action and closes the menu, which lets the sendEvent
            // below come back.
            if (!menu->actions().isEmpty()) {
                menu->setActiveAction(menu->actions().first());
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        QWidget* viewport = app.listbox->viewport();
        const QPoint at = viewport->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        // The whole list is compared, so an extra entry fails as surely as a menu that did not
        // open, which leaves entries empty.
        EXPECT_EQ(entries, QStringList{"Undo Last Batch"});
    }

    // Lists the files whose stem holds `match` and renames them all.
    void batch(const QString& match, const QString& replacement)
    {
        // Both texts go in before the scan, and the scan before the apply, so that the rename
        // works on the rows that match the new text. How the batch ended is left to the caller,
        // who checks it with expect_only_message.
        retype("Filename contains:", match);
        retype("Replace with:", replacement);
        click("SCAN");
        click("APPLY RENAMES");
    }

    // Checks that exactly one message came up, owned by the main window, then empties both lists
    // so that the next step starts from nothing. A test that cares about the question asked must
    // therefore look at asked before calling this.
    void expect_only_message(Kind kind, const QString& text)
    {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].parent, &app);
        EXPECT_EQ(shown[0].kind, kind);
        EXPECT_EQ(shown[0].text, text);
        shown.clear();
        asked.clear();
    }
};

// How the system reports a rename onto an existing name.
QString entry_exists()
{
    // The error number comes from the platform's own constant, so the expected message is right on
    // each system the tests run on.
    return QString::fromStdString(testing::EXISTS_TEXT) +
           QString(" (error %1)").arg(ENTRY_EXISTS_ERROR.code());
}

class UndoTest : public ::testing::Test {
protected:
    QString path(const std::string& relative) const
    {
        return QString::fromStdString(dir / relative);
    }

    // Declared before the window, so it is destroyed after it: the folder outlives the window that
    // lists it. GoogleTest builds a new fixture for each test, so no remembered batch carries over
    // from one to the next.
    TempDir dir;
    UndoWindow window;
};

// Each case gets its own folder and window, the local window hiding the fixture's, and runs a
// batch, an undo and a second undo. A file made by make_entries holds its original name as
// content, so comparing on_disk with after_renames catches contents that ended up under the wrong
// name.
TEST_F(UndoTest, RestoresNamesAndContentsExactly)
{
    // The number renamed and the rows listed can differ. With "IMG" replaced by "img", both files
    // match whatever their case, but img2.jpg would keep its name, so one file is renamed and two
    // rows are listed.
    const struct Case {
        const char* what;
        std::vector<std::string> entries;
        bool subfolders;
        QString match;
        QString replacement;
        std::size_t renamed;
        QStringList rows_after_undo;
    } cases[] = {
#ifdef _WIN32
        // Windows keeps names in UTF-16: every name is text there.
        {"names in several scripts",
         {"caf\u00E9_IMG.jpg", "IMG_2.JPG", "other.txt",
          "\u03A3\u03BF\u03C6\u03CC\u03C2 img \U0001F600"},
         false,
         "img",
         "Photo",
         3,
         {QString::fromUtf8("caf\u00E9_IMG.jpg"), "IMG_2.JPG",
          QString::fromUtf8("\u03A3\u03BF\u03C6\u03CC\u03C2 img \U0001F600")}},
#else
        {"names that are not UTF-8",
         {"caf\xE9_IMG.jpg", "IMG_2.JPG", "other.txt", "\xFF\xFEimg"},
         false,
         "img",
         "Photo",
         3,
         {"caf<0xE9>_IMG.jpg", "IMG_2.JPG", "<0xFF><0xFE>img"}},
#endif
        {"names in subfolders",
         {"a_x.txt", "sub/a_y.txt", "sub/deeper/a_z.txt", "sub/keep.txt"},
         true,
         "a_",
         "b_",
         3,
         {"a_x.txt", "sub/a_y.txt", "sub/deeper/a_z.txt"}},
        {"a change of case alone",
         {"IMG.jpg", "img2.jpg"},
         false,
         "IMG",
         "img",
         1,
         {"IMG.jpg", "img2.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        make_entries(folder, c.entries);
        UndoWindow window;
        window.scan_folder(folder.path());
        if (c.subfolders) {
            window.click("Include subfolders");
        }
        window.batch(c.match, c.replacement);
        window.expect_only_message(Kind::Information,
                                   QString("Renamed %1 file(s).").arg(c.renamed));
        // Proves the batch changed the disk; without it, an undo that did nothing could pass the
        // comparison further down.
        ASSERT_NE(on_disk(folder.path()), after_renames(c.entries, {}));

        window.press_undo();
        // Holds the undo's question alone, since the check after the batch emptied the list.
        EXPECT_EQ(
            window.asked,
            QStringList{QString("Undo the last batch: rename %1 file(s) back?").arg(c.renamed)});
        window.expect_only_message(Kind::Information,
                                   QString("Restored %1 file(s).").arg(c.renamed));
        EXPECT_EQ(on_disk(folder.path()), after_renames(c.entries, {}));
        // Rescanned as after a batch: the match text still narrows the list.
        EXPECT_EQ(window.rows(), c.rows_after_undo);
        // After the undo the rescan leaves every listed row selected.
        EXPECT_EQ(window.selected_rows().size(),
                  static_cast<std::size_t>(c.rows_after_undo.size()));
        EXPECT_EQ(window.status_line(),
                  QString("%1 matching file(s)").arg(c.rows_after_undo.size()));

        // One level: the undo is not remembered itself.
        window.press_undo();
        window.expect_only_message(Kind::Information, "Nothing to undo.");
    }
}

// Three ways to have nothing remembered: no batch yet, a batch whose new names equal the old ones,
// and a batch answered with No.
TEST_F(UndoTest, NothingToUndoBeforeABatchOrAfterOneThatRenamedNothing)
{
    make_entries(dir, {"a.txt", "b.txt"});
    window.press_undo();
    window.expect_only_message(Kind::Information, "Nothing to undo.");

    window.scan_folder(dir.path());
    window.batch("a", "a");
    window.expect_only_message(Kind::Information, "No filename changes were generated.");
    window.answer = false;
    // Only a.txt has an "a" in its stem, so the question counts one file of the two. The No given
    // here stops the batch before any rename.
    window.batch("a", "c");
    EXPECT_EQ(window.asked, QStringList{"Rename 1 file(s)?"});
    window.asked.clear();
    window.undo_from_menu();
    window.expect_only_message(Kind::Information, "Nothing to undo.");
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a.txt", "b.txt"}, {}));
}

TEST_F(UndoTest, CtrlZInATextEntryUndoesTheTyping)
{
    make_entries(dir, {"a.txt"});
    window.scan_folder(dir.path());
    window.batch("a", "b");
    window.expect_only_message(Kind::Information, "Renamed 1 file(s).");

    auto* replacement = find_named<QLineEdit>(window.app, "Replace with:");
    replacement->setFocus();
    QTest::keyClicks(replacement, "xy");
    QTest::keyClick(replacement, Qt::Key_Z, Qt::ControlModifier);
    // The entry takes back the run of typing, "b" and "xy" alike.
    EXPECT_EQ(replacement->text(), QString());
    // No question and no message show that the key stayed with the text entry and did not reach
    // the undo of the batch, so the file keeps its new name b.txt.
    EXPECT_TRUE(window.asked.isEmpty());
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a.txt"}, {{"b.txt", "a.txt"}}));
}

TEST_F(UndoTest, RefusedWhenFilesChangedSinceTheBatch)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.batch("a", "b");
    window.expect_only_message(Kind::Information, "Renamed 3 file(s).");
    // The pairs read new name first, then the old name, which is also the content: b1.txt holds
    // "a1.txt".
    const Disk renamed =
        after_renames(entries, {{"b1.txt", "a1.txt"}, {"b2.txt", "a2.txt"}, {"b3.txt", "a3.txt"}});

    // A renamed file moved away, and an old name taken: both listed, the
    // file that is gone first; nothing renamed, nothing asked.
    std::filesystem::rename(dir / "b1.txt", dir / "elsewhere.txt");
    // Only the old name is taken here; b3.txt itself is still in place. That makes a3.txt the path
    // reported, not b3.txt.
    make_entries(dir, {"a3.txt"});
    window.press_undo();
    EXPECT_TRUE(window.asked.isEmpty());
    window.expect_only_message(Kind::Error, "Undo cancelled: files changed since the batch.\n\n" +
                                                path("b1.txt") + "\n" + path("a3.txt"));

    // Put back as it was, the undo goes through; answering No keeps it.
    std::filesystem::rename(dir / "elsewhere.txt", dir / "b1.txt");
    std::filesystem::remove(dir / "a3.txt");
    EXPECT_EQ(on_disk(dir.path()), renamed);
    // Neither the refusal above nor this No forgets the batch: the last undo below still restores
    // three files.
    window.answer = false;
    window.press_undo();
    EXPECT_EQ(window.asked, QStringList{"Undo the last batch: rename 3 file(s) back?"});
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(on_disk(dir.path()), renamed);
    window.asked.clear();
    window.answer = true;
    window.press_undo();
    window.expect_only_message(Kind::Information, "Restored 3 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
}

// Names alone would find everything in place after a swap: the files are
// told apart by what they are.
TEST_F(UndoTest, RefusedWhenAnotherProgramSwappedTwoRenamedFiles)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.batch("a", "b");
    window.expect_only_message(Kind::Information, "Renamed 3 file(s).");
    // Goes through a third name because renaming straight onto the other file would replace it.
    // Running it a second time swaps the two back.
    const auto swap_first_two = [this] {
        std::filesystem::rename(dir / "b1.txt", dir / "swapping");
        std::filesystem::rename(dir / "b2.txt", dir / "b1.txt");
        std::filesystem::rename(dir / "swapping", dir / "b2.txt");
    };
    swap_first_two();
    const Disk swapped =
        after_renames(entries, {{"b1.txt", "a2.txt"}, {"b2.txt", "a1.txt"}, {"b3.txt", "a3.txt"}});
    ASSERT_EQ(on_disk(dir.path()), swapped);

    window.press_undo();
    EXPECT_TRUE(window.asked.isEmpty());
    // The changed files are listed from the last rename to the first, so b2.txt comes before
    // b1.txt; b3.txt was not touched and is not named.
    window.expect_only_message(Kind::Error, "Undo cancelled: files changed since the batch.\n\n" +
                                                path("b2.txt") + "\n" + path("b1.txt"));
    ASSERT_EQ(on_disk(dir.path()), swapped);

    // Swapped back, each file is where the batch put it again.
    swap_first_two();
    window.press_undo();
    window.expect_only_message(Kind::Information, "Restored 3 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
}

TEST_F(UndoTest, ListsTheFirstTenChangedPaths)
{
    std::vector<std::string> entries;
    // Starting at 10 gives every name two digits, so the order by name is the order by number: a10
    // to a21, twelve files.
    for (int i = 10; i < 22; ++i) {
        entries.push_back("a" + std::to_string(i) + ".txt");
    }
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.batch("a", "b");
    window.expect_only_message(Kind::Information, "Renamed 12 file(s).");
    // Makes the old names anew beside the renamed files, so all twelve renames back are blocked.
    make_entries(dir, entries);

    window.press_undo();
    QString expected = "Undo cancelled: files changed since the batch.\n";
    // Runs from a21 down to a12, ten paths in the reverse of the batch's order. a11 and a10 are
    // left out, and the exact comparison allows no further line after the tenth.
    for (int i = 21; i > 11; --i) {
        expected += "\n" + path("a" + std::to_string(i) + ".txt");
    }
    window.expect_only_message(Kind::Error, expected);
}

TEST_F(UndoTest, AStoppedBatchIsUndoneAsFarAsItWent)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt", "a4.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    // Another program takes the third destination after the check.
    window.on_question = [this] { make_entries(dir, {"b3.txt"}); };
    window.batch("a", "b");
    window.expect_only_message(Kind::Error, "Rename stopped after 2 file(s).\n\n" + entry_exists() +
                                                ": '" + path("a3.txt") + "' -> '" + path("b3.txt") +
                                                "'");

    // The hook runs on the undo's question as well, so it is taken off before the undo.
    window.on_question = nullptr;
    window.press_undo();
    EXPECT_EQ(window.asked, QStringList{"Undo the last batch: rename 2 file(s) back?"});
    window.expect_only_message(Kind::Information, "Restored 2 file(s).");
    // The files restored are a1 and a2; a3 and a4 kept their names when the batch stopped. The
    // other program's b3.txt stays, holding its own name as content.
    Disk expected = after_renames(entries, {});
    expected["b3.txt"] = "b3.txt";
    EXPECT_EQ(on_disk(dir.path()), expected);
}

TEST_F(UndoTest, AStoppedUndoKeepsWhatIsLeftToUndo)
{
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "a3.txt"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    // The new names still contain "a", so the match text finds them again in the rescan and the
    // rows can be compared before and after the stopped undo.
    window.batch("a", "ab");
    window.expect_only_message(Kind::Information, "Renamed 3 file(s).");
    const QStringList rows{"ab1.txt", "ab2.txt", "ab3.txt"};
    ASSERT_EQ(window.rows(), rows);

    // The renames back go last first; the old name of the first rename is
    // taken after the check, so the undo stops after two.
    window.on_question = [this] { make_entries(dir, {"a1.txt"}); };
    window.press_undo();
    window.expect_only_message(Kind::Error, "Undo stopped after 2 file(s).\n\n" + entry_exists() +
                                                ": '" + path("ab1.txt") + "' -> '" +
                                                path("a1.txt") + "'");
    // No rescan after a stop.
    EXPECT_EQ(window.rows(), rows);

    window.on_question = nullptr;
    // With the old name free again, only ab1.txt is left to take back, so the next question counts
    // one file, not three.
    std::filesystem::remove(dir / "a1.txt");
    window.press_undo();
    EXPECT_EQ(window.asked, QStringList{"Undo the last batch: rename 1 file(s) back?"});
    window.expect_only_message(Kind::Information, "Restored 1 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames(entries, {}));
}

// Two batches take the file from a.txt to b.txt to c.txt. The undo leads back to b.txt only, and a
// second one finds nothing: the first batch was dropped when the second was remembered.
TEST_F(UndoTest, ANewBatchReplacesTheOneRemembered)
{
    make_entries(dir, {"a.txt"});
    window.scan_folder(dir.path());
    window.batch("a", "b");
    window.expect_only_message(Kind::Information, "Renamed 1 file(s).");
    window.batch("b", "c");
    window.expect_only_message(Kind::Information, "Renamed 1 file(s).");

    window.undo_from_menu();
    window.expect_only_message(Kind::Information, "Restored 1 file(s).");
    EXPECT_EQ(on_disk(dir.path()), after_renames({"a.txt"}, {{"b.txt", "a.txt"}}));
    window.press_undo();
    window.expect_only_message(Kind::Information, "Nothing to undo.");
}

#ifndef _WIN32
// FUSE volumes are Linux's.
// On a FAT volume the old spelling of a name changed in case alone is the
// renamed file itself, so it counts as free and the undo goes through.
TEST(Undo, TakesBackChangesOfCaseOnAVolumeThatIgnoresCase)
{
    // Mounting can fail on a machine without FUSE support; the test is then skipped with the
    // reason instead of failing.
    const FuseVolume fat{FuseVolume::FatImage{}};
    if (!fat.mounted()) {
        GTEST_SKIP() << "Skipped: " << fat.why_not();
    }
    for (const char* name : {"alpha.txt", "beta.txt"}) {
        // Writes each file's name as its content, as the disk comparisons expect. The temporary
        // stream closes at the end of the statement, so the text is written before on_disk reads
        // it.
        std::ofstream(fat / name) << name;
    }
    const Disk before = on_disk(fat.path());
    UndoWindow window;
    window.scan_folder(fat.path());
    window.batch("a", "A");
    window.expect_only_message(Kind::Information, "Renamed 2 file(s).");
    // Every "a" in the stem is replaced, so alpha becomes AlphA and beta becomes betA. The volume
    // ignores case when it looks a name up but keeps the spelling it was given, which is what
    // makes the change visible here.
    ASSERT_EQ(on_disk(fat.path()), (Disk{{"AlphA.txt", "alpha.txt"}, {"betA.txt", "beta.txt"}}));

    window.press_undo();
    EXPECT_EQ(window.asked, QStringList{"Undo the last batch: rename 2 file(s) back?"});
    window.expect_only_message(Kind::Information, "Restored 2 file(s).");
    EXPECT_EQ(on_disk(fat.path()), before);
}
#endif

}  // namespace
}  // namespace quorvane
