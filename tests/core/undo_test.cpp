#include <gtest/gtest.h>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"
#include "core/long_work.hpp"
#include "core/messages.hpp"
#include "core/undo.hpp"
#include "platform/paths.hpp"
#include "posix_paths.hpp"
#include "system_errors.hpp"
#ifndef _WIN32
#include "fuse_volume.hpp"
#include "temp_dir.hpp"
#endif

namespace quorvane {
namespace {

using testing::at;
using testing::at_each;
using testing::IO_FAILED;
using testing::IO_FAILED_TEXT;
using testing::REFUSED;
using testing::REFUSED_TEXT;

// A folder in memory, of paths in the platform's form, that finds names
// without regard to ASCII case, as a volume that ignores case does, and
// fails the lookups of chosen paths.
class CaseBlindFolder final : public RenameFileSystem {
public:
    explicit CaseBlindFolder(std::set<std::string> names) : names_(std::move(names)) {}

    Lookup exists(const std::string& path) override
    {
        const auto refused = failing.find(path);
        if (refused != failing.end()) {
            return Lookup::of_error(SystemError(refused->second));
        }
        return find(path) != names_.end() ? Lookup::present() : Lookup::absent();
    }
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
    NameLimit name_limit(const std::string&) override { return {255}; }
    SystemError rename(const std::string& from, const std::string& to) override
    {
        if (find(to) != names_.end()) {
            return ENTRY_EXISTS_ERROR;
        }
        return change_spelling(from, to);
    }
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        names_.erase(find(from));
        names_.insert(to);
        return {};
    }
    // Every file reads alike here: the check of the names is what these
    // tests are about.
    FileIdentity identity(const std::string& path) override
    {
        return exists(path).found() ? ANY_FILE : FileIdentity{};
    }
    static constexpr FileIdentity ANY_FILE{.kind = FileIdentity::Kind::File};
    const std::set<std::string>& names() const { return names_; }
    // Paths whose lookup fails, each with its error number.
    std::map<std::string, int> failing;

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
    return {FilePath(at("/f/" + from)), FilePath(at("/f/" + to))};
}

// The renames as a batch in a CaseBlindFolder remembers them.
BatchRenames remembered_batch(std::vector<Change> changes)
{
    std::vector<FileIdentity> files(changes.size(), CaseBlindFolder::ANY_FILE);
    return {std::move(changes), std::move(files)};
}

TEST(CheckUndo, ChecksTheWholeWayBackAndListsWhatIsInTheWay)
{
    const BatchRenames batch = remembered_batch(
        {rename("a.txt", "b.txt"), rename("Photo.JPG", "photo.jpg"), rename("c.txt", "d.txt")});
    const struct Case {
        const char* what;
        std::set<std::string> on_disk;
        bool ready;
        std::vector<Text> listed;
    } cases[] = {
        {"as the batch left it; the change of case alone finds its old name free",
         {"/f/b.txt", "/f/photo.jpg", "/f/d.txt"},
         true,
         {}},
        {"a renamed file gone, and an old name taken",
         {"/f/b.txt", "/f/A.TXT", "/f/photo.jpg"},
         false,
         at_each({U"/f/d.txt", U"/f/a.txt"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::set<std::string> on_disk;
        for (const std::string& path : c.on_disk) {
            on_disk.insert(at(path));
        }
        CaseBlindFolder folder(on_disk);
        const UndoCheck check = check_undo(batch, folder);
        EXPECT_EQ(check.ready, c.ready);
        EXPECT_EQ(check.listed, c.listed);
        if (c.ready) {
            ASSERT_EQ(check.changes.size(), 3u);
            // Last rename first, each from its new name to its old one.
            EXPECT_EQ(check.changes[0].from.native(), at("/f/d.txt"));
            EXPECT_EQ(check.changes[0].to.native(), at("/f/c.txt"));
            EXPECT_EQ(check.changes[2].to.native(), at("/f/a.txt"));
            const BatchResult undone = apply_changes(check.changes, folder);
            EXPECT_EQ(undone.done, 3u);
            EXPECT_EQ(folder.names(), at_each({"/f/a.txt", "/f/Photo.JPG", "/f/c.txt"}));
        } else {
            EXPECT_TRUE(check.changes.empty());
        }
    }
}

// A lookup that fails, of a renamed file's new name or of an old name,
// proves neither: the undo is cancelled listing those paths with the
// system's reasons, ahead of the file that is gone.
TEST(CheckUndo, CancelsWhereALookupFails)
{
    const BatchRenames batch = remembered_batch(
        {rename("a.txt", "b.txt"), rename("c.txt", "d.txt"), rename("e.txt", "f.txt")});
    CaseBlindFolder folder(at_each({"/f/b.txt", "/f/d.txt"}));
    folder.failing = {{at("/f/b.txt"), IO_FAILED}, {at("/f/c.txt"), REFUSED}};
    const UndoCheck check = check_undo(batch, folder);
    EXPECT_FALSE(check.ready);
    EXPECT_TRUE(check.lookups_failed);
    EXPECT_TRUE(check.changes.empty());
    const std::string b = at("/f/b.txt") + ": " + IO_FAILED_TEXT;
    const std::string c = at("/f/c.txt") + ": " + REFUSED_TEXT;
    EXPECT_EQ(check.listed, (std::vector<Text>{from_utf8(b), from_utf8(c)}));
    EXPECT_EQ(messages::undo_cannot_check(check.listed),
              "Undo cancelled: cannot check the names.\n\n" + b + "\n" + c);

    // Without the failures, the file that is gone stands in the way.
    folder.failing.clear();
    const UndoCheck changed = check_undo(batch, folder);
    EXPECT_FALSE(changed.lookups_failed);
    EXPECT_EQ(changed.listed, std::vector<Text>{at(U"/f/f.txt")});
}

TEST(CheckUndo, ListsTenAtMost)
{
    std::vector<Change> changes;
    std::set<std::string> on_disk;
    for (int i = 0; i < 12; ++i) {
        changes.push_back(rename("a" + std::to_string(i), "b" + std::to_string(i)));
    }
    CaseBlindFolder folder(on_disk);
    EXPECT_EQ(check_undo(remembered_batch(std::move(changes)), folder).listed.size(), MAX_LISTED);
}

TEST(UndoMemory, KeepsWhatIsLeftToUndo)
{
    const std::vector<Change> changes{rename("a", "b"), rename("c", "d"), rename("e", "f")};
    // A batch that stopped after two renames read the identities of two files.
    const std::vector<FileIdentity> files{{.index = 1, .kind = FileIdentity::Kind::File},
                                          {.index = 2, .kind = FileIdentity::Kind::File}};
    BatchResult two_done;
    two_done.done = 2;
    BatchRenames remembered = renames_done(changes, files, two_done);
    ASSERT_EQ(remembered.changes.size(), 2u);
    EXPECT_EQ(remembered.changes[1].to.native(), at("/f/d"));
    EXPECT_EQ(remembered.files, files);
    // An undo that took one rename back (the last) leaves the first.
    drop_undone(remembered, 1);
    ASSERT_EQ(remembered.changes.size(), 1u);
    EXPECT_EQ(remembered.changes[0].from.native(), at("/f/a"));
    EXPECT_EQ(remembered.files, std::vector<FileIdentity>{files[0]});
    drop_undone(remembered, 5);
    EXPECT_TRUE(remembered.empty());
    EXPECT_TRUE(remembered.files.empty());
}

// A batch through CountedFileSystem: each rename is a step, and a stop asked
// for during one lets it finish and refuses the next.
TEST(CountedWork, StopsABatchAfterTheRenameInProgress)
{
    CaseBlindFolder folder(at_each({"/f/a", "/f/c", "/f/e"}));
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
    EXPECT_EQ(folder.names(), at_each({"/f/b", "/f/d", "/f/e"}));

    // A name rule stops the plan the same way.
    const Result<RenamePlan> plan = build_plan(
        {FilePath(at("/f/x"))},
        counted_rule([](std::string_view, std::uint64_t) { return Result<Text>(U"y"); }, progress));
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().kind, WORK_STOPPED);
}

// --- Undo on real folders, after another program changed files ---------
// On POSIX volumes: symbolic links, times to the nanosecond, and a volume
// through FUSE that gives every file one inode number.
#ifndef _WIN32

using testing::FuseVolume;
using testing::TempDir;

struct MadeFile {
    std::string name;
    std::string contents;
    std::int64_t modified;  // seconds since 1970
};

void set_modified(const std::string& path, timespec when)
{
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

timespec modified(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// A folder's entries by name: a file as what it holds, a folder as "/", a
// symbolic link as "-> " and its target.
std::map<std::string, std::string> entries_of(const std::string& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            found[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            found[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            found[name].assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    return found;
}

// What another program does to the folder (as the files are made there)
// between the batch and the undo, and which paths below the folder the undo
// then lists; none when it goes ahead.
struct Meddling {
    const char* what;
    std::vector<MadeFile> files;
    std::function<void(const std::string& folder)> act;
    std::vector<Text> listed;
};

// The renames of `files` to their names with "b" for the first letter, as
// APPLY RENAMES makes them: the plan checked, then carried out with the
// identities read; then the check of the undo, and the undo when it is
// ready.
void run_meddlings(const std::string& volume_root, const std::string& files_root,
                   const std::vector<Meddling>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Meddling& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string folder = "/case" + std::to_string(i);
        const std::string made_in = files_root + folder;
        const std::string renamed_in = volume_root + folder;
        ASSERT_EQ(::mkdir(made_in.c_str(), 0755), 0);
        RenamePlan plan;
        std::map<std::string, std::string> before;
        for (const MadeFile& file : c.files) {
            write_file(made_in + "/" + file.name, file.contents);
            set_modified(made_in + "/" + file.name, {file.modified, 0});
            before[file.name] = file.contents;
            plan.push_back(
                {FilePath(renamed_in + "/" + file.name), decode_name("b" + file.name.substr(1))});
        }

        BatchRenames batch;
        {
            SystemFileSystem fs;
            PlanCheck check = check_plan(std::move(plan), fs);
            ASSERT_EQ(check.verdict, PlanCheck::Verdict::Ready);
            std::vector<FileIdentity> files;
            const BatchResult done = apply_changes(check.changes, fs, &files);
            ASSERT_EQ(done.done, c.files.size());
            batch = renames_done(std::move(check.changes), std::move(files), done);
        }
        ASSERT_NO_FATAL_FAILURE(c.act(made_in));
        const std::map<std::string, std::string> meddled = entries_of(made_in);

        SystemFileSystem fs;
        const UndoCheck undo = check_undo(batch, fs);
        std::vector<Text> listed;
        for (const Text& path : undo.listed) {
            listed.push_back(path.substr(renamed_in.size() + 1));
        }
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(undo.ready, c.listed.empty());
        if (undo.ready) {
            const BatchResult undone = apply_changes(undo.changes, fs);
            EXPECT_EQ(undone.done, c.files.size());
            EXPECT_EQ(entries_of(made_in), before);
        } else {
            EXPECT_EQ(entries_of(made_in), meddled);
        }
    }
}

// Files of one size, modified at one time (2001-09-09), long before the
// batch: only their file numbers tell them apart.
constexpr std::int64_t LONG_AGO = 1'000'000'000;
const std::vector<MadeFile> ALIKE{
    {"a1.txt", "one", LONG_AGO}, {"a2.txt", "two", LONG_AGO}, {"a3.txt", "six", LONG_AGO}};

void swap_names(const std::string& folder, const std::string& one, const std::string& other)
{
    std::filesystem::rename(folder + "/" + one, folder + "/swapping");
    std::filesystem::rename(folder + "/" + other, folder + "/" + one);
    std::filesystem::rename(folder + "/swapping", folder + "/" + other);
}

TEST(UndoOnDisk, RefusesWhereAnotherFileOrAChangedOneIsAtANewName)
{
    TempDir dir;
    run_meddlings(dir.path(), dir.path(),
                  {
                      {"nothing touched", ALIKE, [](const std::string&) {}, {}},
                      {"a renamed file only read",
                       ALIKE,
                       [](const std::string& folder) { entries_of(folder); },
                       {}},
                      {"two renamed files swapped",
                       ALIKE,
                       [](const std::string& folder) { swap_names(folder, "b1.txt", "b2.txt"); },
                       {U"b2.txt", U"b1.txt"}},
                      {"a renamed file moved away, a folder made at its name",
                       ALIKE,
                       [](const std::string& folder) {
                           std::filesystem::rename(folder + "/b1.txt", folder + "/moved.txt");
                           std::filesystem::create_directory(folder + "/b1.txt");
                       },
                       {U"b1.txt"}},
                      {"a renamed file moved away, a link to it at its name",
                       ALIKE,
                       [](const std::string& folder) {
                           std::filesystem::rename(folder + "/b1.txt", folder + "/moved.txt");
                           std::filesystem::create_symlink("moved.txt", folder + "/b1.txt");
                       },
                       {U"b1.txt"}},
                      {"a renamed file replaced by a file of another size and the same time",
                       ALIKE,
                       [](const std::string& folder) {
                           std::filesystem::remove(folder + "/b2.txt");
                           write_file(folder + "/b2.txt", "longer");
                           set_modified(folder + "/b2.txt", {LONG_AGO, 0});
                       },
                       {U"b2.txt"}},
                      {"a renamed file replaced by another of its size and time",
                       ALIKE,
                       [](const std::string& folder) {
                           // The file number freed is often given to the
                           // next file made.
                           const timespec was = modified(folder + "/b2.txt");
                           std::ifstream in(folder + "/b2.txt", std::ios::binary);
                           const std::string bytes(std::istreambuf_iterator<char>(in), {});
                           in.close();
                           std::filesystem::remove(folder + "/b2.txt");
                           write_file(folder + "/b2.txt", bytes);
                           set_modified(folder + "/b2.txt", was);
                       },
                       {U"b2.txt"}},
                      {"a renamed file rewritten at its size",
                       ALIKE,
                       [](const std::string& folder) { write_file(folder + "/b3.txt", "ten"); },
                       {U"b3.txt"}},
                      {"a renamed file's time moved on by a nanosecond",
                       ALIKE,
                       [](const std::string& folder) {
                           timespec later = modified(folder + "/b3.txt");
                           ++later.tv_nsec;
                           set_modified(folder + "/b3.txt", later);
                       },
                       {U"b3.txt"}},
                      {"gone, changed and an old name taken: listed in that order",
                       ALIKE,
                       [](const std::string& folder) {
                           std::filesystem::rename(folder + "/b1.txt", folder + "/moved.txt");
                           write_file(folder + "/b2.txt", "owt");
                           write_file(folder + "/a3.txt", "new");
                       },
                       {U"b1.txt", U"b2.txt", U"a3.txt"}},
                  });
}

// Every file of this volume has inode number 42, so that only size and time
// tell the swapped files apart.
TEST(UndoOnDisk, TellsFilesApartByTheirSizeAndTimeWhereInodeNumbersAreEqual)
{
    TempDir backing;
    const FuseVolume volume{FuseVolume::FixedInodes{backing.path()}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const auto swap_first_two = [](const std::string& folder) {
        swap_names(folder, "b1.txt", "b2.txt");
    };
    run_meddlings(volume.path(), backing.path(),
                  {
                      {"nothing touched", ALIKE, [](const std::string&) {}, {}},
                      {"swapped files of two sizes",
                       {{"a1.txt", "one", LONG_AGO}, {"a2.txt", "three", LONG_AGO}},
                       swap_first_two,
                       {U"b2.txt", U"b1.txt"}},
                      {"swapped files of one size, modified at two times",
                       {{"a1.txt", "one", LONG_AGO}, {"a2.txt", "two", LONG_AGO + 1}},
                       swap_first_two,
                       {U"b2.txt", U"b1.txt"}},
                  });
}
#endif  // _WIN32

}  // namespace
}  // namespace quorvane
