#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <map>

#include "platform/file_system.hpp"
#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"
#include "temp_dir.hpp"
#ifndef _WIN32
#include "descriptor_limit.hpp"
#endif
#ifdef _WIN32
#include "platform/windows/wide.hpp"
#endif

namespace quorvane {
namespace {

using testing::TempDir;
#ifndef _WIN32
using testing::with_no_descriptor_left;
#endif

// --- The no-replace rename on this machine's file system -----------------

// The system's errors where the tables need them.
#ifdef _WIN32
constexpr SystemError NOT_FOUND{ERROR_FILE_NOT_FOUND};
constexpr SystemError NOT_A_FOLDER{ERROR_DIRECTORY};
constexpr SystemError ACCESS_DENIED{ERROR_ACCESS_DENIED};
#else
constexpr SystemError NOT_FOUND{ENOENT};
constexpr SystemError NOT_A_FOLDER{ENOTDIR};
constexpr SystemError ACCESS_DENIED{EACCES};
#endif
constexpr SystemError NO_ERROR_AT_ALL{};

// Opens the folder at `path` as the rename's calls take it.
FolderHandle open_folder(const std::string& path)
{
#ifdef _WIN32
    return FolderHandle(CreateFileW(system_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
                        path);
#else
    return FolderHandle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
#endif
}

// Renames `from` to `to` in `dir`, both named relative to its handle.
SystemError rename_in(const TempDir& dir, const std::string& from, const std::string& to,
                      const RenameCalls& calls = system_rename_calls())
{
    return rename_without_replacing(open_folder(dir.path()), from.c_str(), to.c_str(), calls);
}

SystemError change_spelling_in(const TempDir& dir, const std::string& from, const std::string& to,
                               const RenameCalls& calls = system_rename_calls())
{
    return change_spelling(open_folder(dir.path()), from.c_str(), to.c_str(), calls);
}

std::vector<std::string> names_in(const TempDir& dir)
{
    std::vector<std::string> names = folder_entries(open_folder(dir.path())).value();
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenameWithoutReplacing, RenamesAndNeverReplaces)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    EXPECT_EQ(rename_in(dir, "a.txt", "c.txt"), NO_ERROR_AT_ALL);
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_TRUE(dir.exists("c.txt"));

    EXPECT_EQ(rename_in(dir, "c.txt", "b.txt"), ENTRY_EXISTS_ERROR);
    EXPECT_TRUE(dir.exists("c.txt"));
    EXPECT_TRUE(dir.exists("b.txt"));

    // A name the file system refuses: the file stays where it was.
#ifdef _WIN32
    EXPECT_NE(rename_in(dir, "c.txt", "what?.txt"), NO_ERROR_AT_ALL);
    EXPECT_NE(rename_in(dir, "c.txt", std::string(300, 'x')), NO_ERROR_AT_ALL);
#else
    EXPECT_EQ(rename_in(dir, "c.txt", std::string(300, 'x')), SystemError(ENAMETOOLONG));
#endif
    EXPECT_TRUE(dir.exists("c.txt"));

#ifndef _WIN32
    // Names that are not UTF-8 keep their bytes.
    dir.file("caf\xE9.txt");
    EXPECT_EQ(rename_in(dir, "caf\xE9.txt", "caf\xE9-\xFF.txt"), NO_ERROR_AT_ALL);
    EXPECT_TRUE(dir.exists("caf\xE9-\xFF.txt"));
#endif
    dir.file("caf\xC3\xA9.txt");
    EXPECT_EQ(rename_in(dir, "caf\xC3\xA9.txt", "\xF0\x9F\x93\xB7.txt"), NO_ERROR_AT_ALL);
    EXPECT_TRUE(dir.exists("\xF0\x9F\x93\xB7.txt"));
}

TEST(SystemFileSystem, WorksFolderByFolderAndNeverAcrossFolders)
{
    TempDir dir;
    dir.file("one/a.txt");
    dir.file("two/a.txt");
    dir.file("two/b.txt");
    SystemFileSystem fs;
    EXPECT_EQ(fs.rename(dir / "one/a.txt", dir / "one/x.txt"), NO_ERROR_AT_ALL);
    EXPECT_EQ(fs.rename(dir / "two/a.txt", dir / "two/x.txt"), NO_ERROR_AT_ALL);
    EXPECT_EQ(fs.rename(dir / "two/b.txt", dir / "two/x.txt"), ENTRY_EXISTS_ERROR);
    EXPECT_EQ(fs.rename(dir / "one/x.txt", dir / "two/y.txt"), OTHER_FOLDER_ERROR);
    EXPECT_EQ(fs.exists(dir / "one/x.txt"), Lookup::present());
    EXPECT_EQ(fs.exists(dir / "two/x.txt"), Lookup::present());
    EXPECT_EQ(fs.exists(dir / "two/b.txt"), Lookup::present());
    EXPECT_EQ(fs.exists(dir / "one/a.txt"), Lookup::absent());
    EXPECT_EQ(fs.exists(dir / "missing/a.txt"), Lookup::absent());
    EXPECT_EQ(fs.entries(dir / "two").value().size(), 2u);
    EXPECT_GE(fs.name_limit(dir / "two").length, 255u);
#ifdef _WIN32
    // Windows finds names whatever their case.
    EXPECT_EQ(fs.exists(dir / "TWO/B.TXT"), Lookup::present());
#endif
}

// A long list is looked up on two threads; each path still gets the answer
// exists() gives, however the list mixes folders, and each lookup is one
// step of the work until a stop is asked for.
TEST(SystemFileSystem, LooksUpALongListAsExistsDoes)
{
    TempDir dir;
    dir.folder("sub");
    std::vector<std::string> paths;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = (i % 700 < 350 ? "sub/" : "") + std::to_string(i);
        if (i % 3 == 0) {
            dir.file(name);
        }
        paths.push_back(dir / name);
    }
    paths.push_back(dir / "gone/1");
    std::vector<const std::string*> list;
    for (const std::string& path : paths) {
        list.push_back(&path);
    }
    SystemFileSystem fs;
    WorkProgress progress;
    const std::vector<Lookup> found = fs.exist_each(list, &progress);
    ASSERT_EQ(found.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(found[i], fs.exists(paths[i])) << paths[i];
    }
    EXPECT_EQ(std::count(found.begin(), found.end(), Lookup::present()), 1000);
    EXPECT_EQ(progress.done(), paths.size());

#ifndef _WIN32
    // With no descriptor left for a second folder, the lookups of a batch
    // in one folder go through the one already open and still find what is
    // there.
    std::vector<const std::string*> top;
    std::vector<Lookup> top_found;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (folder_of(paths[i]) == dir.path()) {
            top.push_back(&paths[i]);
            top_found.push_back(found[i]);
        }
    }
    ASSERT_GE(top.size(), 1024u);
    EXPECT_EQ(fs.exists(*top[0]), top_found[0]);  // opens the batch's folder
    std::vector<Lookup> short_of_descriptors;
    ASSERT_NO_FATAL_FAILURE(
        with_no_descriptor_left([&] { short_of_descriptors = fs.exist_each(top, nullptr); }));
    EXPECT_EQ(short_of_descriptors, top_found);
#endif

    WorkProgress stopped;
    stopped.request_stop();
    const std::vector<Lookup> none = fs.exist_each(list, &stopped);
    EXPECT_EQ(std::count(none.begin(), none.end(), Lookup::absent()),
              static_cast<long>(paths.size()));
    EXPECT_EQ(stopped.done(), 0u);
}

// A folder that cannot be opened is an error, never a fallback to whole
// paths.
TEST(SystemFileSystem, FailsClearlyWhereTheFolderCannotBeOpened)
{
    TempDir dir;
    dir.file("a.txt");
    SystemFileSystem fs;
    EXPECT_EQ(fs.rename(dir / "gone/a.txt", dir / "gone/b.txt"), NOT_FOUND);
    EXPECT_EQ(fs.change_spelling(dir / "gone/a.txt", dir / "gone/A.txt"), NOT_FOUND);
    EXPECT_FALSE(fs.entries(dir / "gone").ok());
    EXPECT_EQ(fs.exists(dir / "gone/a.txt"), Lookup::absent());
    // A name that is a file, not a folder: a lookup there proves nothing.
    EXPECT_EQ(fs.rename(dir / "a.txt/x", dir / "a.txt/y"), NOT_A_FOLDER);
    EXPECT_EQ(fs.exists(dir / "a.txt/x"), (Lookup{Lookup::Outcome::Failed, NOT_A_FOLDER}));
    EXPECT_TRUE(dir.exists("a.txt"));
}

// --- The decisions of the rename, with single calls made to fail ---------
// The fallbacks are POSIX's: Windows' own rename never replaces.
#ifndef _WIN32

// The system's calls, with a log of what ran and chosen calls replaced.
struct ScriptedCalls {
    RenameCalls calls = system_rename_calls();
    std::vector<std::string> log;

    ScriptedCalls()
    {
        const RenameCalls real = system_rename_calls();
        calls.rename_no_replace = [this, real](const FolderHandle& folder, const char* from,
                                               const char* to) {
            log.push_back("rename_no_replace");
            return real.rename_no_replace(folder, from, to);
        };
        calls.link = [this, real](const FolderHandle& folder, const char* from, const char* to) {
            log.push_back("link");
            return real.link(folder, from, to);
        };
        calls.unlink = [this, real](const FolderHandle& folder, const char* name) {
            log.push_back("unlink");
            return real.unlink(folder, name);
        };
        calls.rename = [this, real](const FolderHandle& folder, const char* from, const char* to) {
            log.push_back("rename");
            return real.rename(folder, from, to);
        };
    }
    void fail(std::function<SystemError(const FolderHandle&, const char*, const char*)>& call,
              int error, const char* name)
    {
        call = [this, error, name](const FolderHandle&, const char*, const char*) {
            log.push_back(name);
            return SystemError(error);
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

    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), NO_ERROR_AT_ALL);
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link", "unlink"}));
    EXPECT_FALSE(dir.exists("a.txt"));
    EXPECT_TRUE(dir.exists("b.txt"));

    script.log.clear();
    EXPECT_EQ(rename_in(dir, "b.txt", "taken.txt", script.calls), SystemError(EEXIST));
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link"}));
    EXPECT_TRUE(dir.exists("b.txt"));
}

TEST(RenameWithoutReplacing, ReservesTheNewNameWhereLinksAreRefused)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("taken.txt");
    ScriptedCalls script;
    script.fail(script.calls.rename_no_replace, EINVAL, "rename_no_replace");
    script.fail(script.calls.link, EPERM, "link");

    EXPECT_EQ(rename_in(dir, "a.txt", "taken.txt", script.calls), SystemError(EEXIST));
    EXPECT_EQ(script.log, (std::vector<std::string>{"rename_no_replace", "link"}));
    EXPECT_TRUE(dir.exists("a.txt"));

    script.log.clear();
    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), NO_ERROR_AT_ALL);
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
    script.calls.unlink = [&](const FolderHandle& folder, const char* name) {
        script.log.push_back("unlink");
        if (first_unlink) {
            first_unlink = false;
            return SystemError(EBUSY);
        }
        return real.unlink(folder, name);
    };
    EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), SystemError(EBUSY));
    EXPECT_TRUE(dir.exists("a.txt"));
    EXPECT_FALSE(dir.exists("b.txt"));
}

// What exists at the destination is never replaced, whatever it reports
// about itself.
TEST(RenameWithoutReplacing, NeverRenamesOntoAnExistingEntry)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    for (const int refused_flag : {0, EINVAL}) {
        ScriptedCalls script;
        if (refused_flag != 0) {
            script.fail(script.calls.rename_no_replace, refused_flag, "rename_no_replace");
            script.fail(script.calls.link, EPERM, "link");
        }
        EXPECT_EQ(rename_in(dir, "a.txt", "b.txt", script.calls), SystemError(EEXIST));
        EXPECT_EQ(std::count(script.log.begin(), script.log.end(), "rename"), 0);
        EXPECT_EQ(names_in(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
    }
}

// On a volume that tells case apart the direct rename does it.
TEST(ChangeSpelling, RenamesDirectlyWhereThatChangesTheSpelling)
{
    TempDir dir;
    dir.file("photo.JPG");
    ScriptedCalls script;
    EXPECT_EQ(change_spelling_in(dir, "photo.JPG", "photo.jpg", script.calls), NO_ERROR_AT_ALL);
    EXPECT_EQ(script.log, std::vector<std::string>{"rename_no_replace"});
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"photo.jpg"});
}
#endif

// On Windows the new spelling finds the file itself, and the change of case
// is made (directly, or through a temporary name where the direct rename
// keeps the old spelling, as Wine's does).
TEST(ChangeSpelling, ChangesTheSpellingOfTheFileItself)
{
    TempDir dir;
    dir.file("photo.JPG");
    dir.file("other.jpg");
    EXPECT_EQ(change_spelling_in(dir, "photo.JPG", "photo.jpg"), NO_ERROR_AT_ALL);
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"other.jpg", "photo.jpg"}));
}

// Where the direct rename finds the file itself (EEXIST) or leaves the
// spelling as it was, the file goes through a temporary name; when the
// second step fails, the first is undone.
TEST(ChangeSpelling, GoesThroughATemporaryNameWhereTheDirectRenameDoesNot)
{
    const struct {
        const char* what;
        std::map<int, SystemError> answers;  // by call, from 1; the others rename for real
        SystemError result;
        int calls;
        std::vector<std::string> names;
    } cases[] = {
        {"the direct rename finds the file itself",
         {{1, ENTRY_EXISTS_ERROR}},
         {},
         3,
         {"photo.jpg"}},
        {"the direct rename leaves the spelling", {{1, {}}}, {}, 3, {"photo.jpg"}},
        {"the second step fails",
         {{1, ENTRY_EXISTS_ERROR}, {3, ACCESS_DENIED}},
         ACCESS_DENIED,
         4,
         {"photo.JPG"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.file("photo.JPG");
        RenameCalls calls = system_rename_calls();
        const RenameCalls real = system_rename_calls();
        int made = 0;
        calls.rename_no_replace = [&](const FolderHandle& folder, const char* from,
                                      const char* to) {
            const auto answer = c.answers.find(++made);
            return answer != c.answers.end() ? answer->second
                                             : real.rename_no_replace(folder, from, to);
        };
        EXPECT_EQ(change_spelling_in(dir, "photo.JPG", "photo.jpg", calls), c.result) << c.what;
        EXPECT_EQ(made, c.calls) << c.what;
        EXPECT_EQ(names_in(dir), c.names) << c.what;
    }
}

// Where the way back fails too, the file stays under its temporary name,
// which is visible and begins with the file's own name (or, for a name too
// long to take the ending, with its first characters).
TEST(ChangeSpelling, LeavesAFileWhoseWayBackFailsUnderAVisibleNameOfItsOwn)
{
    std::vector<std::string> names{"photo.JPG"};
#ifndef _WIN32
    names.push_back(std::string(240, 'a') + "é.JPG");
#endif
    for (const std::string& name : names) {
        TempDir dir;
        dir.file(name);
        RenameCalls calls = system_rename_calls();
        calls.rename_no_replace = [&](const FolderHandle& folder, const char* from,
                                      const char* to) {
            // The direct rename finds the file itself, the first step
            // renames, the second step and the way back are refused.
            const bool temporary_from = is_temporary_name(from, process_id());
            if (!temporary_from && !is_temporary_name(to, process_id())) {
                return ENTRY_EXISTS_ERROR;
            }
            return temporary_from ? ACCESS_DENIED
                                  : system_rename_calls().rename_no_replace(folder, from, to);
        };
        std::string lower = name;
        lower.replace(lower.size() - 3, 3, "jpg");
        EXPECT_EQ(change_spelling_in(dir, name, lower, calls), ACCESS_DENIED);
        const std::vector<std::string> left = names_in(dir);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(is_temporary_name_of(left[0], name, process_id())) << left[0];
        EXPECT_FALSE(is_temporary_name_of(left[0], "other.JPG", process_id())) << left[0];
        EXPECT_NE(left[0][0], '.');
        EXPECT_TRUE(left[0].starts_with(name.substr(0, 20))) << left[0];
    }
}

}  // namespace
}  // namespace quorvane
