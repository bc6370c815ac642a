// The record of a running batch through the main window: a batch that
// cannot be recorded renames nothing, and at start the window asks about a
// batch that a crash cut short.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "answered_window.hpp"
#include "crashed_batch.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::after_renames;
using testing::crashed_batch;
using testing::Kind;
using testing::make_entries;
using testing::names_in;
using testing::on_disk;
using testing::TempDir;
using Answer = App::Dialogs::Answer;

// Drives the main window's batch records through apply, undo and start-up recovery, over real
// temporary folders. The fixture gives each test a folder of files and a window with its own state
// folder, in which records appear while a batch is unfinished. Some tests block the recording of a
// batch; others plant a record with crashed_batch and then call recover_unfinished, as a start
// would. Each outcome is checked three ways: the questions and messages the window collected, the
// names and contents on disk, and the records left in the state folder.
const char NOT_RECORDED[] = "Rename cancelled: the batch could not be recorded.\n\n";

class RecoveryTest : public ::testing::Test {
protected:
    // Records planted here by crashed_batch are the ones recover_unfinished finds, so both sides
    // must use this same path.
    std::string state() const { return window.state_home / "quorvane"; }

    // The renames of entries[i] to renamed[i] in the folder, in order.
    std::vector<Change> changes(const std::vector<std::string>& names,
                                const std::vector<std::string>& renamed) const
    {
        // The loop runs over names and indexes renamed without a check, so renamed must be at
        // least as long. For {"a.txt"} and {"b.txt"} the result is one change from dir/a.txt to
        // dir/b.txt.
        std::vector<Change> out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            out.push_back({FilePath(dir / names[i]), FilePath(dir / renamed[i])});
        }
        return out;
    }

    // Declared before the window, so it is destroyed after it: the folder outlives the window that
    // works on it.
    TempDir dir;
    testing::Window window;
};

TEST_F(RecoveryTest, ABatchThatCannotBeRecordedRenamesNothing)
{
    // "plain" holds no "IMG", so the batch passes it over. It has to stay a regular file, because
    // the later record folder is a path through it.
    const std::vector<std::string> entries{"IMG_1.jpg", "IMG_2.jpg", "plain"};
    make_entries(dir, entries);
    window.scan_folder(dir.path());
    window.retype("Filename contains:", "IMG");
    window.retype("Replace with:", "photo");

    // A batch that ends leaves the state folder empty, and its undo too.
    window.click("APPLY RENAMES");
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].text, "Renamed 2 file(s).");
    EXPECT_TRUE(names_in(state()).empty());

    // A file where the state folder should be: it cannot be made.
    window.app.record_folder = [folder = dir / "plain/quorvane"] { return folder; };
    window.shown.clear();
    window.asked.clear();
    window.app.undo_last_batch();
    // The question comes before the attempt to record, so it is asked even though the undo then
    // fails.
    EXPECT_EQ(window.asked, QStringList{"Undo the last batch: rename 2 file(s) back?"});
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_TRUE(window.shown[0].text.startsWith(NOT_RECORDED))
        << window.shown[0].text.toStdString();
    // Pairs are {new name, old name}. The comparison covers contents too: photo_1.jpg must still
    // hold what IMG_1.jpg held.
    const auto renamed =
        after_renames(entries, {{"photo_1.jpg", "IMG_1.jpg"}, {"photo_2.jpg", "IMG_2.jpg"}});
    EXPECT_EQ(on_disk(dir.path()), renamed);

    window.shown.clear();
    window.asked.clear();
    // The names on disk now start with "photo", so the old match text "IMG" would list none of
    // them. The new text and a scan give the next batch two rows to work on.
    window.retype("Filename contains:", "photo");
    window.retype("Replace with:", "pic");
    window.click("SCAN");
    window.click("APPLY RENAMES");
    EXPECT_EQ(window.asked, QStringList{"Rename 2 file(s)?"});
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
#ifdef _WIN32
    EXPECT_TRUE(window.shown[0].text.startsWith(NOT_RECORDED))
        << window.shown[0].text.toStdString();
#else
    // The system's reason follows the prefix: the path to the record folder goes through the file
    // "plain", which cannot hold a subfolder.
    EXPECT_EQ(window.shown[0].text, QString(NOT_RECORDED) + "Not a directory");
#endif
    EXPECT_EQ(on_disk(dir.path()), renamed);
    // No rescan: the rows are those of the scan before.
    EXPECT_EQ(window.rows(), (QStringList{"photo_1.jpg", "photo_2.jpg"}));
}

TEST_F(RecoveryTest, AtStartEachAnswerToTheQuestion)
{
#ifdef _WIN32
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "caf\u00e9.txt", "a4.txt"};
#else
    const std::vector<std::string> entries{"a1.txt", "a2.txt", "caf\xe9.txt", "a4.txt"};
#endif
    const std::vector<std::string> renamed{"b1.txt", "b2.txt", "b3.txt", "b4.txt"};
    // The 4 counts the renames planned and the 2 those carried out before the crash, which is the
    // last argument given to crashed_batch below.
    const QString question = QString("A batch of 4 renames in ") +
                             QString::fromStdString(to_display_utf8(decode_name(dir.path()))) +
                             " did not finish: 2 file(s) have their new name.\n\n"
                             "Rename them back now?";
    const auto two_renamed = after_renames(entries, {{"b1.txt", "a1.txt"}, {"b2.txt", "a2.txt"}});
    // Yes takes the two renames back and drops the record. No leaves the files half renamed and
    // drops it as well. Cancel changes nothing and keeps the record.
    const struct Case {
        Answer answer;
        std::vector<QString> told;
        bool renamed_back;
        bool record_kept;
    } cases[] = {
        {Answer::Yes, {"Restored 2 file(s)."}, true, false},
        {Answer::No, {}, false, false},
        {Answer::Cancel, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        make_entries(dir, entries);
        const std::string record = crashed_batch(state(), dir.path(), changes(entries, renamed), 2);
        // Confirms the starting point: b1.txt and b2.txt hold the first two files, while the other
        // two keep their old names.
        ASSERT_EQ(on_disk(dir.path()), two_renamed);
        window.asked.clear();
        window.shown.clear();
        window.answer_or_cancel = c.answer;
        window.app.recover_unfinished();
        EXPECT_EQ(window.asked, QStringList{question});
        std::vector<QString> told;
        for (const testing::Shown& shown : window.shown) {
            EXPECT_EQ(shown.kind, Kind::Information);
            told.push_back(shown.text);
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(on_disk(dir.path()), c.renamed_back ? after_renames(entries, {}) : two_renamed);
        EXPECT_EQ(names_in(state()).size(), c.record_kept ? 1u : 0u);
        // Nothing is scanned at start.
        EXPECT_TRUE(window.rows().isEmpty());
        if (c.record_kept) {
            // Asked again at the next start.
            window.asked.clear();
            window.app.recover_unfinished();
            EXPECT_EQ(window.asked, QStringList{question});
            std::filesystem::remove(testing::fs_path(record));
        }
        // The cases share one folder. A b1.txt left over from this case would make the next one's
        // starting check fail.
        for (const std::string& name : names_in(dir.path())) {
            std::filesystem::remove(testing::fs_path(dir / name));
        }
    }
}

// Two records wait at once, and the refusal of the first must not keep the second from being taken
// back. The first is refused as a whole: y.txt stays although b.txt is free, because a.txt is
// taken.
TEST_F(RecoveryTest, ATakeBackRefusedAsAnUndoIsAndBatchesOldestFirst)
{
    TempDir other;
    make_entries(dir, {"a.txt", "b.txt"});
    make_entries(other, {"c.txt"});
    crashed_batch(state(), dir.path(), changes({"a.txt", "b.txt"}, {"x.txt", "y.txt"}), 2);
    crashed_batch(state(), other.path(), {{FilePath(other / "c.txt"), FilePath(other / "z.txt")}},
                  1);
    // Since the crash, another file came to a.txt.
    make_entries(dir, {"a.txt"});
    window.answer_or_cancel = Answer::Yes;
    window.app.recover_unfinished();
    ASSERT_EQ(window.asked.size(), 2);
    EXPECT_TRUE(
        window.asked[0].contains(QString::fromStdString(dir.path()) + " did not finish: 2"));
    EXPECT_TRUE(
        window.asked[1].contains(QString::fromStdString(other.path()) + " did not finish: 1"));
    ASSERT_EQ(window.shown.size(), 2u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_EQ(window.shown[0].text, "Undo cancelled: files changed since the batch.\n\n" +
                                        QString::fromStdString(dir / "a.txt"));
    EXPECT_EQ(window.shown[1].text, "Restored 1 file(s).");
    // Contents tell the two files apart: x.txt holds the original a.txt, and the a.txt beside it
    // is the newcomer, not overwritten.
    EXPECT_EQ(on_disk(dir.path()),
              (testing::Disk{{"a.txt", "a.txt"}, {"x.txt", "a.txt"}, {"y.txt", "b.txt"}}));
    EXPECT_EQ(on_disk(other.path()), (testing::Disk{{"c.txt", "c.txt"}}));
    // The refused one keeps its record, and the next start asks again.
    EXPECT_EQ(names_in(state()).size(), 1u);
    window.asked.clear();
    window.answer_or_cancel = Answer::Cancel;
    window.app.recover_unfinished();
    ASSERT_EQ(window.asked.size(), 1);
    EXPECT_TRUE(
        window.asked[0].contains(QString::fromStdString(dir.path()) + " did not finish: 2"));
}

TEST_F(RecoveryTest, AnUnreadableRecordIsToldOnceAndLeavesTheFilesAlone)
{
    make_entries(dir, {"a.txt"});
    const std::string record = crashed_batch(state(), dir.path(), changes({"a.txt"}, {"b.txt"}), 1);
    // Keeps only the first 30 bytes, so the record is still there but cut short.
    testing::write_bytes(record, testing::read_bytes(record).substr(0, 30));
    window.app.recover_unfinished();
    EXPECT_TRUE(window.asked.isEmpty());
    ASSERT_EQ(window.shown.size(), 1u);
    EXPECT_EQ(window.shown[0].kind, Kind::Error);
    EXPECT_TRUE(window.shown[0].text.startsWith(
        "A record of an unfinished batch could not be read: " + QString::fromStdString(record) +
        "\n\nThe record "));
    // The rename made before the crash stands: b.txt still holds the contents of a.txt.
    EXPECT_EQ(on_disk(dir.path()), (testing::Disk{{"b.txt", "a.txt"}}));
    // Cleared so that the second call, which stands for another start, must itself stay silent.
    window.shown.clear();
    window.app.recover_unfinished();
    EXPECT_TRUE(window.shown.empty());
}

}  // namespace
}  // namespace quorvane
