#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "core/long_work.hpp"
#include "core/undo.hpp"
#include "platform/paths.hpp"

namespace quorvane {
namespace {

// A folder in memory that finds names without regard to ASCII case, as a
// volume that ignores case does.
class CaseBlindFolder final : public RenameFileSystem {
public:
    explicit CaseBlindFolder(std::set<std::string> names) : names_(std::move(names)) {}

    bool exists(const std::string& path) override { return find(path) != names_.end(); }
    Result<std::vector<std::string>> entries(const std::string& folder) override
    {
        std::vector<std::string> names;
        for (const std::string& path : names_) {
            if (folder_of(path) == folder) {
                names.push_back(path.substr(folder.size() + 1));
            }
        }
        return names;
    }
    std::size_t name_limit(const std::string&) override { return 255; }
    int rename(const std::string& from, const std::string& to) override
    {
        if (exists(to)) {
            return EEXIST;
        }
        return change_spelling(from, to);
    }
    int change_spelling(const std::string& from, const std::string& to) override
    {
        names_.erase(find(from));
        names_.insert(to);
        return 0;
    }
    // Every file reads alike here: the check of the names is what these
    // tests are about.
    FileIdentity identity(const std::string& path) override
    {
        return exists(path) ? ANY_FILE : FileIdentity{};
    }
    static constexpr FileIdentity ANY_FILE{.kind = FileIdentity::Kind::File};
    const std::set<std::string>& names() const { return names_; }

private:
    static std::string folded(std::string text)
    {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return text;
    }
    std::set<std::string>::iterator find(const std::string& path)
    {
        for (auto it = names_.begin(); it != names_.end(); ++it) {
            if (folded(*it) == folded(path)) {
                return it;
            }
        }
        return names_.end();
    }

    std::set<std::string> names_;
};

Change rename(const std::string& from, const std::string& to)
{
    return {FilePath("/f/" + from), FilePath("/f/" + to)};
}

TEST(CheckUndo, ChecksTheWholeWayBackAndListsWhatIsInTheWay)
{
    const BatchRenames batch{rename("a.txt", "b.txt"), rename("Photo.JPG", "photo.jpg"),
                             rename("c.txt", "d.txt")};
    const struct Case {
        const char* what;
        std::set<std::string> on_disk;
        bool ready;
        std::vector<Text> listed;
    } cases[] = {
        {"as the batch left it; the change of case alone finds its old name free",
         {"/f/b.txt", "/f/photo.jpg", "/f/d.txt"}, true, {}},
        {"a renamed file gone, and an old name taken",
         {"/f/b.txt", "/f/A.TXT", "/f/photo.jpg"}, false, {U"/f/d.txt", U"/f/a.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaseBlindFolder folder(c.on_disk);
        const UndoCheck check = check_undo(batch, folder);
        EXPECT_EQ(check.ready, c.ready);
        EXPECT_EQ(check.listed, c.listed);
        if (c.ready) {
            ASSERT_EQ(check.changes.size(), 3u);
            // Last rename first, each from its new name to its old one.
            EXPECT_EQ(check.changes[0].from.native(), "/f/d.txt");
            EXPECT_EQ(check.changes[0].to.native(), "/f/c.txt");
            EXPECT_EQ(check.changes[2].to.native(), "/f/a.txt");
            const BatchResult undone = apply_changes(check.changes, folder);
            EXPECT_EQ(undone.done, 3u);
            EXPECT_EQ(folder.names(),
                      (std::set<std::string>{"/f/a.txt", "/f/Photo.JPG", "/f/c.txt"}));
        } else {
            EXPECT_TRUE(check.changes.empty());
        }
    }
}

TEST(CheckUndo, ListsTenAtMost)
{
    BatchRenames batch;
    std::set<std::string> on_disk;
    for (int i = 0; i < 12; ++i) {
        batch.push_back(rename("a" + std::to_string(i), "b" + std::to_string(i)));
    }
    CaseBlindFolder folder(on_disk);
    EXPECT_EQ(check_undo(batch, folder).listed.size(), MAX_LISTED);
}

TEST(UndoMemory, KeepsWhatIsLeftToUndo)
{
    const std::vector<Change> changes{rename("a", "b"), rename("c", "d"), rename("e", "f")};
    BatchRenames remembered = renames_done(changes, BatchResult{2, std::nullopt});
    ASSERT_EQ(remembered.size(), 2u);
    EXPECT_EQ(remembered[1].to.native(), "/f/d");
    // An undo that took one rename back (the last) leaves the first.
    drop_undone(remembered, 1);
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(remembered[0].from.native(), "/f/a");
    drop_undone(remembered, 5);
    EXPECT_TRUE(remembered.empty());
}

TEST(UndoMessages, ReadAsTheUserSeesThem)
{
    EXPECT_EQ(messages::undo_cancelled({U"/f/a", U"/f/\u00e9"}),
              "Undo cancelled: files changed since the batch.\n\n/f/a\n/f/\xC3\xA9");
    EXPECT_EQ(messages::undo_confirm(3), "Undo the last batch: rename 3 file(s) back?");
    EXPECT_EQ(messages::restored(3), "Restored 3 file(s).");
    EXPECT_EQ(messages::undo_stopped(1, stopped_by_user()),
              "Undo stopped after 1 file(s).\n\nStopped by the user.");
}

// A batch through CountedFileSystem: each rename is a step, and a stop asked
// for during one lets it finish and refuses the next.
TEST(CountedWork, StopsABatchAfterTheRenameInProgress)
{
    CaseBlindFolder folder({"/f/a", "/f/c", "/f/e"});
    WorkProgress* self = nullptr;
    WorkProgress progress([&self](const WorkProgress& at) {
        if (at.done() == 2) {
            self->request_stop();
        }
    });
    self = &progress;
    progress.start(3);
    CountedFileSystem counted(folder, progress);
    const std::vector<Change> changes{rename("a", "b"), rename("c", "d"), rename("e", "f")};
    const BatchResult batch = apply_changes(changes, counted);
    EXPECT_EQ(batch.done, 2u);
    EXPECT_TRUE(counted.refused_a_rename());
    EXPECT_EQ(batch_error(batch, counted).message, "Stopped by the user.");
    EXPECT_EQ(folder.names(), (std::set<std::string>{"/f/b", "/f/d", "/f/e"}));

    // A name rule stops the plan the same way.
    const Result<RenamePlan> plan = build_plan(
        {FilePath("/f/x")},
        counted_rule([](std::string_view, std::uint64_t) { return Result<Text>(U"y"); }, progress));
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().code, Error::Code::Stopped);
}

}  // namespace
}  // namespace quorvane
