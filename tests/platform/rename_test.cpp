#include <gtest/gtest.h>

#include <cerrno>

#include "platform/file_system.hpp"
#include "platform/rename.hpp"
#include "temp_dir.hpp"
namespace quorvane {
namespace {

using testing::TempDir;

// --- The no-replace rename on this machine's file system -----------------

// Renames `from` to `to`, both given relative to `dir`, by path.
int rename_in(const TempDir& dir, const std::string& from, const std::string& to,
              const RenameCalls& calls = system_rename_calls())
{
    return rename_without_replacing(PATHS, (dir / from).c_str(), (dir / to).c_str(), calls);
}

TEST(RenameWithoutReplacing, RenamesAndNeverReplaces)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    EXPECT_EQ(rename_in(dir, "a.txt", "c.txt"), 0);
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_TRUE(dir.exists("c.txt"));

    EXPECT_EQ(rename_in(dir, "c.txt", "b.txt"), EEXIST);
    EXPECT_TRUE(dir.exists("c.txt"));
    EXPECT_TRUE(dir.exists("b.txt"));

    // A name the file system refuses: the file stays where it was.
    EXPECT_EQ(rename_in(dir, "c.txt", std::string(300, 'x')), ENAMETOOLONG);
    EXPECT_TRUE(dir.exists("c.txt"));

    // Names that are not UTF-8 keep their bytes.
    dir.file("caf\xE9.txt");
    EXPECT_EQ(rename_in(dir, "caf\xE9.txt", "caf\xE9-\xFF.txt"), 0);
    EXPECT_TRUE(dir.exists("caf\xE9-\xFF.txt"));
}

TEST(SystemFileSystem, WorksFolderByFolderAndNeverAcrossFolders)
{
    TempDir dir;
    dir.file("one/a.txt");
    dir.file("two/a.txt");
    dir.file("two/b.txt");
    SystemFileSystem fs;
    EXPECT_EQ(fs.rename(dir / "one/a.txt", dir / "one/x.txt"), 0);
    EXPECT_EQ(fs.rename(dir / "two/a.txt", dir / "two/x.txt"), 0);
    EXPECT_EQ(fs.rename(dir / "two/b.txt", dir / "two/x.txt"), EEXIST);
    EXPECT_EQ(fs.rename(dir / "one/x.txt", dir / "two/y.txt"), EXDEV);
    EXPECT_TRUE(fs.exists(dir / "one/x.txt"));
    EXPECT_TRUE(fs.exists(dir / "two/x.txt"));
    EXPECT_TRUE(fs.exists(dir / "two/b.txt"));
    EXPECT_FALSE(fs.exists(dir / "one/a.txt"));
    EXPECT_FALSE(fs.exists(dir / "missing/a.txt"));
    // One file under one name is not "the same entry" as itself or another.
    EXPECT_FALSE(fs.same_entry(dir / "two/x.txt", dir / "two/x.txt"));
    EXPECT_FALSE(fs.same_entry(dir / "two/x.txt", dir / "two/b.txt"));
}

// --- The decisions of the rename, with single calls made to fail ---------

// The system's calls, with a log of what ran and chosen calls replaced.
struct ScriptedCalls {
    RenameCalls calls = system_rename_calls();
    std::vector<std::string> log;

    ScriptedCalls()
    {
        const RenameCalls real = system_rename_calls();
        calls.rename_no_replace = [this, real](int folder, const char* from, const char* to) {
            log.push_back("rename_no_replace");
            return real.rename_no_replace(folder, from, to);
        };
        calls.link = [this, real](int folder, const char* from, const char* to) {
            log.push_back("link");
            return real.link(folder, from, to);
        };
        calls.unlink = [this, real](int folder, const char* name) {
            log.push_back("unlink");
            return real.unlink(folder, name);
        };
        calls.rename = [this, real](int folder, const char* from, const char* to) {
            log.push_back("rename");
            return real.rename(folder, from, to);
        };
    }
    void fail(std::function<int(int, const char*, const char*)>& call, int error, const char* name)
    {
        call = [this, error, name](int, const char*, const char*) {
            log.push_back(name);
            return error;
        };
    }
};

TEST(RenameWithoutReplacing, FallsBackToLinkWhereTheFlagIsRefused)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("taken.txt");
    ScriptedCalls script;
    script.fail(script.calls.rename_no_replace, EINVAL, "rename_no_replace");

    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link", "unlink"}));
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_TRUE(dir.exists("b.txt"));

    script.log.clear();
    EXPECT_EQ(rename_in(dir, "b.txt", "taken.txt", script.calls), EEXIST);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link"}));
    EXPECT_TRUE(dir.exists("b.txt"));
}

TEST(RenameWithoutReplacing, ChecksRightBeforeAPlainRenameWhereLinksAreRefused)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("taken.txt");
    ScriptedCalls script;
    script.fail(script.calls.rename_no_replace, EINVAL, "rename_no_replace");
    script.fail(script.calls.link, EPERM, "link");

    EXPECT_EQ(rename_in(dir, "a.txt", "taken.txt", script.calls), EEXIST);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link"}));
    EXPECT_TRUE(dir.exists("a.txt"));

    script.log.clear();
    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link", "rename"}));
    EXPECT_TRUE(dir.exists("b.txt"));
}

TEST(RenameWithoutReplacing, UndoesTheLinkWhenTheOldNameCannotBeRemoved)
{
    TempDir dir;
    dir.file("a.txt");
    ScriptedCalls script;
    script.fail(script.calls.rename_no_replace, ENOSYS, "rename_no_replace");
    const RenameCalls real = system_rename_calls();
    bool first_unlink = true;
    script.calls.unlink = [&](int folder, const char* name) {
        script.log.push_back("unlink");
        if (first_unlink) {
            first_unlink = false;
            return EBUSY;
        }
        return real.unlink(folder, name);
    };
    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), EBUSY);
    EXPECT_TRUE(dir.exists("a.txt"));
    EXPECT_FALSE(dir.exists("b.txt"));
}

TEST(RenameWithoutReplacing, RenamesInPlaceOnlyWhenTheDestinationIsTheFileItself)
{
    TempDir dir;
    dir.file("photo.JPG");
    dir.file("other.jpg");
    // A file system that ignores case: the new spelling finds the file
    // itself, with one link.
    ScriptedCalls script;
    script.fail(script.calls.rename_no_replace, EEXIST, "rename_no_replace");
    script.calls.identify = [&](int, const char*, EntryIdentity& identity) {
        identity = {1, 42, 1};
        return 0;
    };
    EXPECT_EQ(rename_in(dir, "photo.JPG", "photo.jpg", script.calls), 0);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "rename"}));
    EXPECT_TRUE(dir.exists("photo.jpg"));

    // Two hard links to one file are two entries: never replaced.
    script.log.clear();
    script.calls.identify = [&](int, const char*, EntryIdentity& identity) {
        identity = {1, 42, 2};
        return 0;
    };
    EXPECT_EQ(rename_in(dir, "photo.jpg", "other.jpg", script.calls), EEXIST);
    EXPECT_EQ(script.log, std::vector<std::string>{"rename_no_replace"});
    EXPECT_TRUE(dir.exists("photo.jpg"));
    EXPECT_TRUE(dir.exists("other.jpg"));
}

}  // namespace
}  // namespace quorvane
