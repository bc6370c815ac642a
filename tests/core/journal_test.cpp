// The record of a running batch and what the next start makes of it, over
// real files, on Linux and on Windows.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/journal.hpp"
#include "core/messages.hpp"
#include "core/undo.hpp"
#include "core/unfinished_batch.hpp"
#include "crashed_batch.hpp"
#include "platform/rename_steps.hpp"
#include "platform/state_files.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::crashed_batch;
using testing::fs_path;
using testing::names_in;
using testing::placeholder_here;
using testing::read_bytes;
using testing::run_recorded;
using testing::TempDir;
using testing::write_bytes;

// Files that hold their own names, so that a renamed file tells which it was.
void make_files(const TempDir& dir, const std::vector<std::string>& names)
{
    // The content is the name as passed in, folder part included, so "files/a1.txt" holds the text
    // "files/a1.txt". Creating the parent folders first lets a caller name files in folders that
    // do not exist yet, and it does no harm when they already do.
    for (const std::string& name : names) {
        std::filesystem::create_directories(fs_path(dir / name).parent_path());
        write_bytes(dir / name, name);
    }
}

// The folder's files by name, each with what it holds.
std::map<std::string, std::string> contents(const TempDir& dir, const std::string& sub = "files")
{
    // The key is the name a file has now and the value is the name it was made with. Comparing two
    // such maps therefore checks both which names exist and which file sits under each: after a
    // rename of a1.txt the entry reads {"a1-b.txt", "files/a1.txt"}.
    std::map<std::string, std::string> out;
    for (const std::string& name : names_in(dir / sub)) {
        out[name] = read_bytes(dir / (sub + "/" + name));
    }
    return out;
}

// A path written with "/" in the platform's form, below a drive on Windows.
std::string native(std::string path)
{
    // The separators are replaced before the drive is put in front, so on Windows "/data/x"
    // becomes "C:\data\x". The length does not change for the other style, and a zero byte inside
    // the name passes through because the whole string is handled by its length.
    std::replace(path.begin(), path.end(), '/', PATH_SEPARATOR);
    return NATIVE_PATH_STYLE == PathStyle::Windows ? "C:" + path : path;
}

// A file as a volume gives it, its numbers up to their limits.
FileIdentity file_read(std::uint64_t size, std::int64_t modified)
{
    FileIdentity file;
    file.kind = FileIdentity::Kind::File;
    file.size = size;
    file.modified_seconds = modified;
    file.modified_nanoseconds = 999'999'999;
    // The birth time is one nanosecond short of a whole second, so a codec that rounded to seconds
    // would be noticed. The product fits a signed 64-bit integer: 1,765,000,000 seconds give
    // 1,764,999,999,999,999,999.
    file.born_ns = modified * 1'000'000'000 - 1;
    // Unsigned arithmetic may wrap here, and is meant to reach the ends of the range. A size of
    // UINT64_MAX gives volume 0 and, modulo 2^64, index 2^64 - 31; a size of 1 gives volume
    // UINT64_MAX - 1 and index 31.
    file.volume = UINT64_MAX - size;
    file.index = size * 31;
    return file;
}

// Encodes a record with awkward values in its fields and decodes it again in memory, without any
// file. The expected values are compared field by field, so a failure tells which field was lost.
TEST(Journal, RoundTripsNamesByteForByte)
{
#ifdef _WIN32
    // Names as Windows gives them, UTF-8 made from its UTF-16.
    const std::string odd[] = {"caf\xc3\xa9-folder", "a\xe2\x82\xac.txt", "b\xf0\x9f\x98\x80.txt",
                               "\xc3\xa9t\xc3\xa9"};
#else
    // Names that are not UTF-8 keep their bytes.
    const std::string odd[] = {"\xff\xfe-folder", "a\x80.txt", "b\xc3.txt", "\xe9t\xe9"};
#endif
    const std::string folder = native("/data/" + odd[0]);
    // The changes and the file identities are parallel lists, three of each, with entry i of one
    // belonging to entry i of the other. The second identity is left at its defaults, so a rename
    // without a known file must survive too. The explicit length in the last name keeps its zero
    // byte; without it the string would end at "n".
    const JournalRecord record{
        4242,
        3,
        folder,
        {{FilePath(native("/data/" + odd[0] + "/" + odd[1])),
          FilePath(native("/data/" + odd[0] + "/" + odd[2]))},
         {FilePath(native("/data/x/photo.JPG")), FilePath(native("/data/x/photo.jpg")),
          Change::Kind::Respelling},
         {FilePath(native("/data/x/" + odd[3])),
          FilePath(native(std::string("/data/x/n\0ul", 11)))}},
        Direction::Back,
        401'234'566,
        {file_read(1, 1'765'000'000), FileIdentity{}, file_read(UINT64_MAX, -86'400)},
        "batch-00000000001765000000-77.journal"};
    const Result<JournalRecord> read = decode_journal(encode_journal(record));
    // The assertion must come before the first use of read->, since a refused record has no value
    // to look at. The size assertions below guard the indexed loops in the same way.
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->process, 4242u);
    EXPECT_EQ(read->announced, 3u);
    EXPECT_EQ(read->folder, record.folder);
    EXPECT_EQ(read->direction, Direction::Back);
    EXPECT_EQ(read->placeholder_token, 401'234'566u);
    ASSERT_EQ(read->changes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read->changes[i].from.native(), record.changes[i].from.native());
        EXPECT_EQ(read->changes[i].to.native(), record.changes[i].to.native());
        EXPECT_EQ(read->changes[i].kind, record.changes[i].kind);
    }
    ASSERT_EQ(read->files.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const FileIdentity& file = read->files[i];
        EXPECT_TRUE(file == record.files[i]) << "file " << i;
        // The size is compared on its own as well, so that a size lost in the encoding fails here
        // whatever the equality operator looks at.
        EXPECT_EQ(file.size, record.files[i].size) << "file " << i;
    }
    EXPECT_EQ(read->takes_back, record.takes_back);
}

// A crash can cut a record off anywhere, so decoding must refuse each shorter prefix as well as
// any single changed byte, wherever it sits. A half-read record could otherwise lead to renames
// that the batch never made.
TEST(Journal, RefusesEveryTruncationAndDamage)
{
    const std::string bytes = encode_journal(
        {7, 2, "/f", {{FilePath("/f/a"), FilePath("/f/b")}, {FilePath("/f/c"), FilePath("/f/d")}}});
    // The loop starts at the empty prefix and stops one byte short of the whole, because the whole
    // record is valid.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(decode_journal(bytes.substr(0, size))) << "cut at " << size;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        // Flipping one bit guarantees that the byte differs from what it was, which writing a
        // fixed value would not.
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_FALSE(decode_journal(damaged)) << "byte " << at << " changed";
    }
    std::string newer = bytes;
    // Byte 8 carries the format number, as the 5 in the expected message shows. Nothing else is
    // adjusted to fit the new value, yet the answer has to be the message about a newer version
    // and not one about damage, so the version must be judged on its own.
    newer[8] = 5;
    const Result<JournalRecord> refused = decode_journal(newer);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message,
              "The record was written by a newer version of Quorvane (format 5).");
}

// An environment variable set (or removed, for nullptr) for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied into a string before set() runs, because the pointer from getenv
        // may no longer be valid once the environment changes.
        if (const char* was = std::getenv(name)) {
            saved_ = was;
        }
        set(value);
    }
    // A variable that did not exist before is removed again, not left behind empty.
    ~ScopedVariable() { set(saved_ ? saved_->c_str() : nullptr); }
    // A copy would restore the variable a second time, possibly after another object has set it,
    // so copying is ruled out. This also rules out moving, which is why the test below keeps these
    // objects behind pointers.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const char* value)
    {
#ifdef _WIN32
        // The program reads the wide environment; an empty value removes a
        // variable there. The names and values here are ASCII.
        const std::string text = value != nullptr ? value : "";
        _wputenv_s(std::wstring(name_.begin(), name_.end()).c_str(),
                   std::wstring(text.begin(), text.end()).c_str());
#else
        // The last argument of setenv makes it replace a value that is already there. Without that
        // an inherited HOME would stay in force and the test would depend on the machine it runs
        // on.
        if (value != nullptr) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
#endif
    }

    std::string name_;
    // Empty means that the variable was not set at all, which differs from being set to an empty
    // text.
    std::optional<std::string> saved_;
};

TEST(StateFolder, ComesFromTheEnvironmentOrIsNone)
{
    struct Case {
        const char* what;
        // A null value stands for a variable that must be absent during the case. Each variable
        // that the expected folder depends on is listed, so that nothing inherited from the
        // caller's environment leaks in.
        std::vector<std::pair<const char*, const char*>> variables;
        std::string folder;
    };
    const std::vector<Case> cases{
#ifdef _WIN32
        {"the local application data",
         {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}},
         "C:\\Users\\u\\AppData\\Local\\Quorvane"},
        {"no local application data", {{"LOCALAPPDATA", nullptr}}, ""},
#else
        {"the state home", {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, "/s/quorvane"},
        // The base directory specification ignores a relative path.
        {"a relative state home",
         {{"XDG_STATE_HOME", "s"}, {"HOME", "/h"}},
         "/h/.local/state/quorvane"},
        {"no state home",
         {{"XDG_STATE_HOME", nullptr}, {"HOME", "/h"}},
         "/h/.local/state/quorvane"},
        {"no home either", {{"XDG_STATE_HOME", nullptr}, {"HOME", nullptr}}, ""},
#endif
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The variables stay set until the end of the round, when the vector destroys its objects
        // and each restores its own. No case lists a variable twice, so the order of restoring
        // does not matter.
        std::vector<std::unique_ptr<ScopedVariable>> set;
        for (const auto& [name, value] : test.variables) {
            set.push_back(std::make_unique<ScopedVariable>(name, value));
        }
        EXPECT_EQ(state_folder(), test.folder);
    }

    // Without one no batch runs.
    bool ran = false;
    // The callback stands in for the renames. That it did not run shows that the refusal comes
    // before any file could be touched.
    const SystemError error = run_recorded("", "folder", {}, [&] { ran = true; });
    EXPECT_EQ(error, NO_STATE_FOLDER_ERROR);
    EXPECT_FALSE(ran);
    EXPECT_EQ(messages::not_recorded(error),
              "Rename cancelled: the batch could not be recorded.\n\nNo folder for the program's "
              "state is set (HOME, or LOCALAPPDATA on Windows)");
}

// Sets up four files, a planned rename for each, and a state folder next to the files. The two
// folders are separate so that records never appear in contents(). Each test makes its own crash
// from this start, then follows the path of a real start: find the record, compare it with the
// disk, and take the batch back or keep it.
class Recovery : public ::testing::Test {
protected:
    Recovery()
    {
        make_files(dir, {"files/a1.txt", "files/a2.txt", "files/a3.txt", "files/a4.txt"});
        // Only the planned changes are built here, such as a1.txt to a1-b.txt; no file is renamed
        // until a test runs or crashes a batch with them.
        for (const char* name : {"a1", "a2", "a3", "a4"}) {
            changes.push_back({FilePath(dir / ("files/" + std::string(name) + ".txt")),
                               FilePath(dir / ("files/" + std::string(name) + "-b.txt"))});
        }
    }

    // The constructor does not make this folder. It comes into being when a batch is first
    // recorded, so list its names only after that.
    std::string state() const { return dir / "state"; }
    std::string folder() const { return dir / "files"; }

    TempDir dir;
    std::vector<Change> changes;
    SystemFileSystem fs;
    // What contents() returns before any rename, and again after a complete take-back. The values
    // have the "files/" prefix because make_files writes the path it was given.
    const std::map<std::string, std::string> before{{"a1.txt", "files/a1.txt"},
                                                    {"a2.txt", "files/a2.txt"},
                                                    {"a3.txt", "files/a3.txt"},
                                                    {"a4.txt", "files/a4.txt"}};
};

TEST_F(Recovery, ALiveBatchIsLeftAloneAndAnEndedOneLeavesNothing)
{
    bool ran = false;
    const SystemError error = run_recorded(state(), folder(), changes, [&] {
        ran = true;
        // The search runs inside the callback, while the batch still holds its record. The one
        // name in the state folder proves that the record exists, so the empty result comes from
        // its lock and not from a missing file.
        const FoundRecords found = find_unfinished(state(), fs);
        EXPECT_TRUE(found.unfinished.empty()) << "a running batch's record is locked";
        EXPECT_TRUE(found.unreadable.empty());
        EXPECT_EQ(names_in(state()).size(), 1u);
    });
    EXPECT_FALSE(error);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(names_in(state()).empty());
}

TEST_F(Recovery, AStateFolderThatCannotBeMadeRunsNothing)
{
    // A plain file stands where a parent folder would be needed, so no folder can be made below
    // it. This fails for any user, whereas a test with permissions would pass for an
    // administrator.
    make_files(dir, {"plain"});
    bool ran = false;
    const SystemError error =
        run_recorded(dir / "plain/quorvane", folder(), changes, [&] { ran = true; });
#ifdef _WIN32
    // Windows finds no path through a file, or says that it is no folder.
    EXPECT_TRUE(error == SystemError(ERROR_PATH_NOT_FOUND) || error == SystemError(ERROR_DIRECTORY))
        << error.describe();
    EXPECT_EQ(messages::not_recorded(error),
              "Rename cancelled: the batch could not be recorded.\n\n" + error.describe());
#else
    EXPECT_EQ(error, SystemError(ENOTDIR));
    EXPECT_EQ(messages::not_recorded(error),
              "Rename cancelled: the batch could not be recorded.\n\nNot a directory");
#endif
    EXPECT_FALSE(ran);
}

TEST_F(Recovery, TakesBackOrKeepsWhatTheDiskShows)
{
    // The last argument is how many of the renames are done before the crash: a1 and a2 have their
    // new names, a3 and a4 their old ones. The returned path is that of the record left behind.
    const std::string record = crashed_batch(state(), folder(), changes, 2);
    FoundRecords found = find_unfinished(state(), fs);
    ASSERT_EQ(found.unfinished.size(), 1u);
    EXPECT_TRUE(found.unreadable.empty());
    UnfinishedBatch& batch = found.unfinished[0];
    EXPECT_EQ(batch.path, record);
    // The record tells how many renames were announced, here 4, and not how many were done. The
    // count of 2 comes from read_back, which looks at the files themselves.
    EXPECT_EQ(batch.record.announced, 4u);
    EXPECT_EQ(batch.record.folder, folder());
    const BatchOnDisk on_disk = read_back(batch.record, fs);
    EXPECT_EQ(on_disk.renamed, 2u);
    EXPECT_EQ(on_disk.states, (std::vector<EntryState>{EntryState::New, EntryState::New,
                                                       EntryState::Old, EntryState::Old}));
    EXPECT_EQ(messages::unfinished(4, folder(), 2),
              "A batch of 4 renames in " + folder() +
                  " did not finish: 2 file(s) have their new name.\n\nRename them back now?");

    // While this start holds it, another start does not see it.
    EXPECT_TRUE(find_unfinished(state(), fs).unfinished.empty());

    // The order matters: take_back turns the states on disk into renames, check_undo tests whether
    // they may be done, and only the changes it returns go to apply_changes. Two renames are done
    // because the last two files never moved.
    const BatchRenames back = take_back(batch.record, on_disk, fs);
    UndoCheck check = check_undo(back, fs);
    ASSERT_TRUE(check.ready);
    EXPECT_EQ(apply_changes(check.changes, fs).done, 2u);
    EXPECT_EQ(contents(dir), before);
    // The calls that return an error are checked with EXPECT_FALSE, so false means success.
    // Forgetting the batch removes its record; otherwise the next start would ask about it again.
    EXPECT_FALSE(forget(batch));
    EXPECT_TRUE(names_in(state()).empty());
}

// Another file put at a new name after the crash is not the batch's, and
// stays where it is: the take-back is refused with its name, as an undo
// refuses a file changed since the batch. So is a copy with the file's
// size and modification time, which its birth time tells apart.
TEST_F(Recovery, OnlyTheFilesTheRecordNamesGoBack)
{
    crashed_batch(state(), folder(), changes, 2);
    std::filesystem::remove(fs_path(dir / "files/a1-b.txt"));
    write_bytes(dir / "files/a1-b.txt", "another program's file");
    // A birth time of 0 means that the volume gives none. A copy with equal size and modification
    // time could then not be told apart by it, so that half of the test is left out there.
    const bool births_kept = fs.identity(dir / "files/a2-b.txt").born_ns != 0;
    if (births_kept) {
        const std::filesystem::path renamed = fs_path(dir / "files/a2-b.txt");
        // The copy is made while the original still exists, so it is surely a different file. Its
        // modification time is set by hand because copying need not keep it, and only then does it
        // take over the original's name.
        const std::filesystem::path copy = fs_path(dir / "files/copy");
        std::filesystem::copy_file(renamed, copy);
        std::filesystem::last_write_time(copy, std::filesystem::last_write_time(renamed));
        std::filesystem::remove(renamed);
        std::filesystem::rename(copy, renamed);
    }
    FoundRecords found = find_unfinished(state(), fs);
    ASSERT_EQ(found.unfinished.size(), 1u);
    const BatchOnDisk on_disk = read_back(found.unfinished[0].record, fs);
    const UndoCheck check = check_undo(take_back(found.unfinished[0].record, on_disk, fs), fs);
    EXPECT_FALSE(check.ready);
    std::vector<Text> listed{decode_name(dir / "files/a1-b.txt")};
    if (births_kept) {
        // The refused files are listed from the last rename to the first, so a2-b.txt stands
        // before a1-b.txt. The comparison is exact, in order as well as in content.
        listed.insert(listed.begin(), decode_name(dir / "files/a2-b.txt"));
    }
    EXPECT_EQ(check.listed, listed);
    EXPECT_EQ(read_bytes(dir / "files/a1-b.txt"), "another program's file");
    EXPECT_FALSE(forget(found.unfinished[0]));
}

TEST_F(Recovery, AFileUnderATemporaryNameGoesToEitherName)
{
    const std::string temporary = temporary_name("a2.txt", process_id(), 7);
    // These names differ only in case. Such a rename goes through a temporary name in two steps,
    // so a crash can leave a file under a name that is neither the old nor the new one.
    const std::vector<Change> respelled{
        {FilePath(dir / "files/a1.txt"), FilePath(dir / "files/A1.txt"), Change::Kind::Respelling},
        {FilePath(dir / "files/a2.txt"), FilePath(dir / "files/A2.txt"), Change::Kind::Respelling},
        {FilePath(dir / "files/a3.txt"), FilePath(dir / "files/A3.txt"), Change::Kind::Respelling}};
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "taken back" : "kept");
        // The first is done; the second was between its two steps.
        crashed_batch(state(), folder(), respelled, 1);
        std::filesystem::rename(fs_path(dir / "files/a2.txt"),
                                fs_path(dir / ("files/" + temporary)));
        FoundRecords found = find_unfinished(state(), fs);
        ASSERT_EQ(found.unfinished.size(), 1u);
        const BatchOnDisk on_disk = read_back(found.unfinished[0].record, fs);
        // A file under its temporary name counts as renamed, since it no longer has its old name:
        // one finished and one halfway make 2.
        EXPECT_EQ(on_disk.renamed, 2u);
        EXPECT_EQ(on_disk.states, (std::vector<EntryState>{EntryState::New, EntryState::Temporary,
                                                           EntryState::Old}));
        if (back) {
            const UndoCheck check =
                check_undo(take_back(found.unfinished[0].record, on_disk, fs), fs);
            ASSERT_TRUE(check.ready);
            EXPECT_EQ(apply_changes(check.changes, fs).done, 2u);
            EXPECT_EQ(contents(dir), before);
        } else {
            // Keeping the batch finishes the rename that was halfway, from the temporary name to
            // A2.txt, but does not start the third one, so a3.txt keeps its old name.
            EXPECT_FALSE(keep_as_is(found.unfinished[0].record, on_disk, fs));
            EXPECT_EQ(contents(dir),
                      (std::map<std::string, std::string>{{"A1.txt", "files/a1.txt"},
                                                          {"A2.txt", "files/a2.txt"},
                                                          {"a3.txt", "files/a3.txt"},
                                                          {"a4.txt", "files/a4.txt"}}));
            // Back to the start for the next round.
            ASSERT_FALSE(fs.change_spelling(dir / "files/A1.txt", dir / "files/a1.txt"));
            ASSERT_FALSE(fs.change_spelling(dir / "files/A2.txt", dir / "files/a2.txt"));
        }
        // The record must go before the next round, which expects to find exactly one.
        EXPECT_FALSE(forget(found.unfinished[0]));
        EXPECT_TRUE(names_in(state()).empty());
    }
}

// A record that cannot be used is reported once, set aside, and no file is
// touched.
#ifndef _WIN32
// Where a rename reserves its new name with a placeholder first (FAT through
// FUSE), a crash can leave that placeholder beside the file: at the new name
// of the rename in progress, or at the old name of a take-back in progress.
// Only a placeholder of the batch's process (one that holds its text) that
// one rename alone can have left is removed; an empty file is another
// program's on this volume. (Only the POSIX rename makes placeholders.)
TEST_F(Recovery, RemovesOnlyThePlaceholderOfTheRenameInProgress)
{
    using Files = std::map<std::string, std::string>;
    const Files kept_two{{"a1-b.txt", "files/a1.txt"},
                         {"a2-b.txt", "files/a2.txt"},
                         {"a3.txt", "files/a3.txt"},
                         {"a4.txt", "files/a4.txt"}};
    // The first argument is taken by value, so kept_two itself stays unchanged. Inserting does not
    // overwrite a name already present; the names added in these cases are all new to the map.
    const auto with = [](Files files, const Files& more) {
        files.insert(more.begin(), more.end());
        return files;
    };
    const std::string P = placeholder_here();
    const EntryState NEW = EntryState::New;
    const EntryState OLD = EntryState::Old;
    struct Case {
        const char* what;
        Files left;  // made after the first two renames
        std::vector<EntryState> states;
        const char* placeholder;
        // An empty map means that the check must refuse the take-back, and then the files are
        // compared with what was there before it.
        Files taken_back;  // after a take-back, when its check passes
        Files kept;
    };
    // A placeholder at a new name leaves its rename as Old, while other content there makes it
    // New, even though a3.txt still exists. New thus only says that something is at the new name;
    // whether it is the batch's file is settled by check_undo. With two placeholders, at most one
    // could belong to the rename in progress, so both count as ordinary files and the take-back is
    // refused.
    const std::vector<Case> cases{
        {"at the new name of the third",
         {{"a3-b.txt", P}},
         {NEW, NEW, OLD, OLD},
         "a3-b.txt",
         before,
         kept_two},
        {"at the old name of the second, taken back",
         {{"a2.txt", P}},
         {NEW, NEW, OLD, OLD},
         "a2.txt",
         before,
         kept_two},
        {"another program's file at a new name",
         {{"a3-b.txt", "other"}},
         {NEW, NEW, NEW, OLD},
         "",
         {},
         with(kept_two, {{"a3-b.txt", "other"}})},
        {"another program's empty file at a new name",
         {{"a3-b.txt", ""}},
         {NEW, NEW, NEW, OLD},
         "",
         {},
         with(kept_two, {{"a3-b.txt", ""}})},
        {"two placeholders: neither is taken for one",
         {{"a3-b.txt", P}, {"a4-b.txt", P}},
         {NEW, NEW, NEW, NEW},
         "",
         {},
         with(kept_two, {{"a3-b.txt", P}, {"a4-b.txt", P}})},
    };
    for (const Case& c : cases) {
        for (const bool back : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (back ? ", taken back" : ", kept"));
            crashed_batch(state(), folder(), changes, 2);
            for (const auto& [name, bytes] : c.left) {
                write_bytes(dir / ("files/" + name), bytes);
            }
            FoundRecords found = find_unfinished(state(), fs);
            ASSERT_EQ(found.unfinished.size(), 1u);
            const JournalRecord& record = found.unfinished[0].record;
            const BatchOnDisk on_disk = read_back(record, fs);
            EXPECT_EQ(on_disk.states, c.states);
            EXPECT_EQ(on_disk.placeholder,
                      *c.placeholder == '\0' ? "" : dir / ("files/" + std::string(c.placeholder)));
            if (back) {
                const UndoCheck check = check_undo(take_back(record, on_disk, fs), fs);
                EXPECT_EQ(check.ready, !c.taken_back.empty());
                if (check.ready) {
                    EXPECT_EQ(apply_changes(check.changes, fs).done, check.changes.size());
                    EXPECT_EQ(contents(dir), c.taken_back);
                } else {
                    // Refused: nothing touched.
                    EXPECT_EQ(contents(dir), with(kept_two, c.left));
                }
            } else {
                EXPECT_FALSE(keep_as_is(record, on_disk, fs));
                EXPECT_EQ(contents(dir), c.kept);
            }
            EXPECT_FALSE(forget(found.unfinished[0]));
            // Back to the start for the next round.
            for (const auto& [name, bytes] : contents(dir)) {
                std::filesystem::remove(fs_path(dir / ("files/" + name)));
            }
            make_files(dir, {"files/a1.txt", "files/a2.txt", "files/a3.txt", "files/a4.txt"});
        }
    }
}
#endif

#ifndef _WIN32
// Where a volume has hard links but no rename that refuses to replace, a
// rename is a link to the new name and the removal of the old one; a crash
// between the two leaves the file under both names. (Only the POSIX rename
// goes that way.)
TEST_F(Recovery, AFileUnderBothNamesLosesOnlyTheNameThatTheAnswerDoesNotKeep)
{
    using Files = std::map<std::string, std::string>;
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "taken back" : "kept");
        crashed_batch(state(), folder(), changes, 2);
        // A hard link gives the same file a second name, which is the state between the link and
        // the removal. The identity under both names is equal, and that is what separates this
        // case from the copy further down.
        std::filesystem::create_hard_link(fs_path(dir / "files/a3.txt"),
                                          fs_path(dir / "files/a3-b.txt"));
        FoundRecords found = find_unfinished(state(), fs);
        ASSERT_EQ(found.unfinished.size(), 1u);
        const JournalRecord& record = found.unfinished[0].record;
        const BatchOnDisk on_disk = read_back(record, fs);
        EXPECT_EQ(on_disk.states,
                  (std::vector<EntryState>{EntryState::New, EntryState::New, EntryState::BothNames,
                                           EntryState::Old}));
        // A file under both names counts as renamed, so the two finished ones and this one make 3.
        EXPECT_EQ(on_disk.renamed, 3u);
        if (back) {
            const UndoCheck check = check_undo(take_back(record, on_disk, fs), fs);
            ASSERT_TRUE(check.ready);
            // Only a1 and a2 need a rename. The third file already has its old name, and losing
            // the extra one is not counted, though the contents show that a3-b.txt is gone.
            EXPECT_EQ(apply_changes(check.changes, fs).done, 2u);
            EXPECT_EQ(contents(dir), before);
        } else {
            EXPECT_FALSE(keep_as_is(record, on_disk, fs));
            EXPECT_EQ(contents(dir), (Files{{"a1-b.txt", "files/a1.txt"},
                                            {"a2-b.txt", "files/a2.txt"},
                                            {"a3-b.txt", "files/a3.txt"},
                                            {"a4.txt", "files/a4.txt"}}));
        }
        EXPECT_FALSE(forget(found.unfinished[0]));
        for (const auto& [name, bytes] : contents(dir)) {
            std::filesystem::remove(fs_path(dir / ("files/" + name)));
        }
        make_files(dir, {"files/a1.txt", "files/a2.txt", "files/a3.txt", "files/a4.txt"});
    }

    // A copy at the new name is another file: neither name is removed, and
    // the take-back's check refuses with the old name.
    crashed_batch(state(), folder(), changes, 2);
    std::filesystem::copy_file(fs_path(dir / "files/a3.txt"), fs_path(dir / "files/a3-b.txt"));
    FoundRecords found = find_unfinished(state(), fs);
    ASSERT_EQ(found.unfinished.size(), 1u);
    const BatchOnDisk on_disk = read_back(found.unfinished[0].record, fs);
    // The copy has its own identity, so the state is New and not BothNames. Removing either name
    // here would destroy a file, so keeping the batch leaves all five: a1-b, a2-b, a3, a3-b and
    // a4.
    EXPECT_EQ(on_disk.states[2], EntryState::New);
    EXPECT_FALSE(check_undo(take_back(found.unfinished[0].record, on_disk, fs), fs).ready);
    EXPECT_TRUE(keep_as_is(found.unfinished[0].record, on_disk, fs) == std::nullopt);
    EXPECT_EQ(contents(dir).size(), 5u) << "both files stay";
    EXPECT_FALSE(forget(found.unfinished[0]));
}
#endif

TEST_F(Recovery, AnUnusableRecordIsSetAsideAndNothingIsTouched)
{
    // A genuine record supplies the bytes for the cases below. The record itself is then removed,
    // so that each round finds just the one file it writes, while the two finished renames stay on
    // disk as the state that must not change.
    const std::string whole = read_bytes(crashed_batch(state(), folder(), changes, 2));
    for (const std::string& name : names_in(state())) {
        ASSERT_FALSE(remove_file(state() + PATH_SEPARATOR + name));
    }
    const auto after_two = contents(dir);

    struct Case {
        const char* what;
        std::string bytes;
        std::string reason;  // empty: any
    };
    std::vector<Case> cases{
        {"garbage", "not a record at all", "The file is not a record of a batch."},
        {"newer", whole, "The record was written by a newer version of Quorvane (format 9)."},
    };
    cases[1].bytes[8] = 9;
    // Each possible cut is tried, from no bytes at all to one byte short. Their reason is left
    // open, because it may differ with the place of the cut.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        cases.push_back({"truncated", whole.substr(0, size), ""});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.what) + ", " + std::to_string(test.bytes.size()) + " bytes");
        const std::string path = dir / "state/batch-1.journal";
        write_bytes(path, test.bytes);
        const FoundRecords found = find_unfinished(state(), fs);
        EXPECT_TRUE(found.unfinished.empty());
        ASSERT_EQ(found.unreadable.size(), 1u);
        EXPECT_EQ(found.unreadable[0].path, path);
        if (!test.reason.empty()) {
            EXPECT_EQ(messages::unreadable(found.unreadable[0].path, found.unreadable[0].reason),
                      "A record of an unfinished batch could not be read: " + path + "\n\n" +
                          test.reason);
        }
        EXPECT_EQ(names_in(state()), std::vector<std::string>{"batch-1.journal.unreadable"});
        // The added suffix takes the file out of the search, so a second start does not report it
        // again, while its bytes remain for someone to look at.
        EXPECT_TRUE(find_unfinished(state(), fs).unreadable.empty()) << "reported once";
        EXPECT_EQ(contents(dir), after_two);
        // Without this the set-aside file of one round would still be there in the next, and the
        // exact list of names would not match.
        ASSERT_FALSE(remove_file(path + UNREADABLE_SUFFIX));
    }

    // A whole record of a folder that is gone.
    write_bytes(dir / "state/batch-2.journal", whole);
    // The record can be read in full this time, but it names a folder that no longer exists. It is
    // reported with a reason of its own, and the files in the moved folder stay as they were;
    // their contents still begin with "files/" because that is where they were made.
    std::filesystem::rename(fs_path(folder()), fs_path(dir / "moved"));
    const FoundRecords found = find_unfinished(state(), fs);
    EXPECT_TRUE(found.unfinished.empty());
    ASSERT_EQ(found.unreadable.size(), 1u);
    EXPECT_EQ(found.unreadable[0].reason, "The batch's folder is gone: " + folder());
    EXPECT_EQ(contents(dir, "moved"), after_two);
}

}  // namespace
}  // namespace quorvane
