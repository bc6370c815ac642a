// A batch killed at any moment: a real process (batch_driver) runs the
// batch as APPLY does, with its record, and is killed with SIGKILL; the
// next start's recovery, taking the batch back or keeping it, leaves every
// file at exactly its old name or its new one, contents intact, and no
// temporary name. On the test's own folder with 10,000 files, and with a
// few dozen on a FAT volume through FUSE, where a change of case really
// goes through a temporary name.
//
// QUORVANE_KILL_ROUNDS sets the number of random kills on the test's own
// folder (5 by default). Each run of random kills prints the seed of its
// random moments, and a failure names it; QUORVANE_KILL_SEED=<seed> aims
// the kills of every run at the same moments again, for example
//   QUORVANE_KILL_SEED=1234567 build/tests/core_tests --gtest_filter='KillTest.*'
// (the moments are aimed at shares of the batch; where a kill lands within
// its share still depends on the machine's pace).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "answering_host.hpp"
#include "core/apply_changes.hpp"
#include "core/journal.hpp"
#include "core/recovery.hpp"
#include "core/undo.hpp"
#include "core/unfinished_batch.hpp"
#include "crashed_batch.hpp"
#include "fuse_volume.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::FuseVolume;
using testing::names_in;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

constexpr auto GUARD = std::chrono::seconds(60);

std::string file_name(char first, int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "%c%05d.txt", first, index);
    return name;
}

// The driver, started with its output on a pipe.
struct Driver {
    pid_t pid = -1;
    int output = -1;

    Driver(const std::string& state, const std::string& folder, const char* mode)
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid = ::fork();
        if (pid == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            ::execl(QUORVANE_BATCH_DRIVER, QUORVANE_BATCH_DRIVER, state.c_str(), folder.c_str(),
                    mode, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[1]);
        output = ends[0];
    }
    ~Driver()
    {
        if (pid > 0) {
            kill();
        }
        if (output >= 0) {
            ::close(output);
        }
    }

    // Waits for "recorded", or the end of the output.
    bool recorded()
    {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + GUARD;
        while (got.find('\n') == std::string::npos) {
            pollfd wait{output, POLLIN, 0};
            const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  until - std::chrono::steady_clock::now())
                                                  .count());
            if (left <= 0 || ::poll(&wait, 1, left) <= 0) {
                ADD_FAILURE() << "Gave up waiting for the driver's record";
                return false;
            }
            char buffer[64];
            const ssize_t read = ::read(output, buffer, sizeof buffer);
            if (read <= 0) {
                return false;
            }
            got.append(buffer, static_cast<std::size_t>(read));
        }
        return got == "recorded\n";
    }

    // Waits until the driver has stopped itself.
    bool stopped()
    {
        const auto until = std::chrono::steady_clock::now() + GUARD;
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            const pid_t changed = ::waitpid(pid, &status, WUNTRACED | WNOHANG);
            if (changed == pid) {
                if (WIFSTOPPED(status)) {
                    return true;
                }
                ADD_FAILURE() << "the driver ended without stopping, status " << status;
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ADD_FAILURE() << "Gave up waiting for the driver to stop";
        return false;
    }

    // Kills it and reaps it; gives whether it ended by the kill (it may
    // have finished first).
    bool kill()
    {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status);
    }

    // Waits for its normal end.
    int wait()
    {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

using Duration = std::chrono::steady_clock::duration;

double microseconds(Duration duration)
{
    return static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

std::string percent(double share)
{
    return std::to_string(static_cast<int>(share * 100 + 0.5)) + "%";
}

// Prints `seed`, the seed of a run of random kills, and how to replay it.
std::uint32_t announced(std::uint32_t seed)
{
    std::printf("Random kills with seed %" PRIu32 " (QUORVANE_KILL_SEED=%" PRIu32
                " replays them)\n",
                seed, seed);
    std::fflush(stdout);
    return seed;
}

// The seed of the random kills: QUORVANE_KILL_SEED's, to replay a run, or
// a new one; printed either way.
std::uint32_t kill_seed()
{
    if (const char* given = std::getenv("QUORVANE_KILL_SEED")) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long seed = std::strtoull(given, &end, 10);
        if (errno == 0 && end != given && *end == '\0' && seed <= UINT32_MAX) {
            return announced(static_cast<std::uint32_t>(seed));
        }
        ADD_FAILURE() << "QUORVANE_KILL_SEED is not a seed (a number up to " << UINT32_MAX << "): '"
                      << given << "'; a new one is drawn";
    }
    return announced(std::random_device{}());
}

class KillTest : public ::testing::Test {
protected:
    // Makes `count` files f00000.txt, f00001.txt... in `folder`, each
    // holding its own number: the files the batches rename.
    void fill(const std::string& folder, int count)
    {
        folder_ = folder;
        count_ = count;
        std::filesystem::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            write_bytes(folder + "/" + file_name('f', i), "file " + std::to_string(i));
        }
    }

    std::string state() const { return dir / "state"; }
    const std::string& folder() const { return folder_; }

    // Every file once, at a name with one of `firsts` as first letter, its
    // contents its own; nothing else in the folder.
    void expect_intact(const std::string& firsts)
    {
        const std::vector<std::string> names = names_in(folder());
        std::set<int> seen;
        for (const std::string& name : names) {
            const int index = name.size() == 10u ? std::atoi(name.c_str() + 1) : -1;
            if (firsts.find(name[0]) == std::string::npos || index < 0 ||
                file_name(name[0], index) != name) {
                ADD_FAILURE() << "an entry that is none of the files: " << name;
                continue;
            }
            EXPECT_EQ(read_bytes(folder() + "/" + name), "file " + std::to_string(index)) << name;
            seen.insert(index);
        }
        EXPECT_EQ(names.size(), static_cast<std::size_t>(count_));
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(count_));
    }

    // The next start, a program of its own: the one record found, taken
    // back or kept. Gives the number of files the record said had their
    // new name. An empty file found where the rename in progress would have
    // left its placeholder stays there; the user, told of it, removes it,
    // and where it stood in the way the next start then succeeds.
    std::size_t recover(bool back, const std::vector<std::string>& before)
    {
        SystemFileSystem fs;
        FoundRecords found = find_unfinished(state(), fs);
        EXPECT_TRUE(found.unreadable.empty());
        if (found.unfinished.empty()) {
            return 0;
        }
        EXPECT_EQ(found.unfinished.size(), 1u);
        UnfinishedBatch& batch = found.unfinished[0];
        BatchOnDisk on_disk = read_back(batch.record, fs);
        const std::size_t renamed = on_disk.renamed;
        const bool done = recovered(back, batch.record, on_disk, fs);
        for (const std::string& empty : on_disk.empty_left) {
            EXPECT_EQ(read_bytes(empty), "");
            std::filesystem::remove(empty);
            ++empties_told_;
        }
        if (!done) {
            EXPECT_FALSE(on_disk.empty_left.empty()) << "only an empty file in the way stops it";
            // The kernel may still find the removed name, in another
            // spelling, on a FUSE volume that ignores case, for about a
            // second.
            bool again = false;
            for (int tries = 0; !again && tries < 50; ++tries) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                on_disk = read_back(batch.record, fs);
                again = recovered(back, batch.record, on_disk, fs);
            }
            EXPECT_TRUE(again);
        }
        if (back) {
            EXPECT_EQ(names_in(folder()), before) << "taken back to where it started";
        }
        EXPECT_FALSE(forget(batch));
        EXPECT_TRUE(names_in(state()).empty());
        return renamed;
    }

    // Takes the batch of `record` back or keeps it, as the answer says;
    // false where that was refused or failed.
    static bool recovered(bool back, const JournalRecord& record, const BatchOnDisk& on_disk,
                          RenameFileSystem& fs)
    {
        if (!back) {
            return !keep_as_is(record, on_disk, fs);
        }
        // A file under both names goes back by losing its new one.
        std::size_t second_names = 0;
        const UndoCheck check = check_undo(take_back(record, on_disk, fs, &second_names), fs);
        if (!check.ready && on_disk.renamed != second_names) {
            return false;
        }
        EXPECT_EQ(apply_changes(check.changes, fs).done + second_names, on_disk.renamed);
        return true;
    }

    // Removes the empty files in the folder, none of which is one of the
    // batch's files, as the user told of them would. Gives their number.
    int remove_empty_files()
    {
        int removed = 0;
        for (const std::string& name : names_in(folder())) {
            if (read_bytes(folder() + "/" + name).empty()) {
                std::filesystem::remove(folder() + "/" + name);
                ++removed;
            }
        }
        return removed;
    }

    // What happens to the file under `temporary` between the kill and the
    // next start: nothing here.
    virtual void before_recovery(const std::string& temporary) { static_cast<void>(temporary); }

    // The driver in `mode` stopped between the two steps of its first
    // change of case, f00000.txt under a temporary name, then killed;
    // recovered both ways. While the driver lives its record is not
    // reported.
    void kill_between_the_two_steps(const char* mode)
    {
        for (const bool back : {true, false}) {
            SCOPED_TRACE(back ? "change of case, taken back" : "change of case, kept");
            const std::vector<std::string> before = names_in(folder());
            Driver driver(state(), folder(), mode);
            ASSERT_TRUE(driver.stopped());
            SystemFileSystem fs;
            const FoundRecords live = find_unfinished(state(), fs);
            EXPECT_TRUE(live.unfinished.empty() && live.unreadable.empty());
            EXPECT_TRUE(driver.kill());
            std::vector<std::string> temporary;
            for (const std::string& name : names_in(folder())) {
                if (name.find(".quorvane-renaming-") != std::string::npos) {
                    temporary.push_back(name);
                }
            }
            EXPECT_EQ(temporary.size(), 1u) << "killed between the two steps";
            if (temporary.size() == 1u) {
                ASSERT_NO_FATAL_FAILURE(before_recovery(folder() + "/" + temporary[0]));
            }
            EXPECT_EQ(recover(back, before), 1u);
            std::vector<std::string> kept = before;
            kept[0][0] = 'F';
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(names_in(folder()), back ? before : kept);
            expect_intact(back ? "f" : "fF");
            if (!back) {
                EXPECT_FALSE(
                    fs.change_spelling(folder() + "/F00000.txt", folder() + "/f00000.txt"));
            }
            if (HasFailure()) {
                return;
            }
        }
    }

    // A whole batch in `mode`, unkilled: nothing left behind, every file
    // renamed to a name whose first letter is `renamed`. Gives the time its
    // renames took.
    Duration run_unkilled(const char* mode, char renamed)
    {
        Driver driver(state(), folder(), mode);
        EXPECT_TRUE(driver.recorded());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver.wait(), 0);
        const Duration whole = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(names_in(state()).empty());
        expect_intact(std::string(1, renamed));
        return whole;
    }

    // `rounds` whole batches in `mode` (which toggles the first letter of
    // every name between the two of `firsts`), each killed at a random
    // moment and recovered, taken back and kept in turn. The moments spread
    // over the whole batch: the rounds aim at equal shares of its renames,
    // the first share to the last in a random order, each at a random point
    // of its share. The pace of the renames, at first that of the unkilled
    // batch that took `whole`, is corrected after each kill by what the
    // disk shows done, since it varies from batch to batch.
    void kill_at_random(int rounds, const char* mode, Duration whole, const std::string& firsts)
    {
        const std::uint32_t seed = kill_seed();
        SCOPED_TRACE("QUORVANE_KILL_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        std::vector<int> shares(static_cast<std::size_t>(rounds));
        std::iota(shares.begin(), shares.end(), 0);
        std::shuffle(shares.begin(), shares.end(), random);
        std::uniform_real_distribution<double> within(0.0, 1.0);
        double per_rename = microseconds(whole) / count_;
        std::string landed;
        for (int round = 0; round < rounds; ++round) {
            const bool back = round % 2 == 0;
            const double aim = (shares[static_cast<std::size_t>(round)] + within(random)) / rounds;
            const auto after =
                std::chrono::microseconds(static_cast<long long>(aim * count_ * per_rename));
            SCOPED_TRACE("round " + std::to_string(round) + ", aimed at " + percent(aim) +
                         " of the renames, " + std::to_string(after.count()) +
                         " us after its record, " + (back ? "taken back" : "kept"));
            const std::vector<std::string> before = names_in(folder());
            Driver driver(state(), folder(), mode);
            ASSERT_TRUE(driver.recorded());
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(after);
            const Duration waited = std::chrono::steady_clock::now() - start;
            const bool killed = driver.kill();
            const std::size_t renamed = recover(back, before);
            expect_intact(firsts);
            if (HasFailure()) {
                return;
            }
            // The renames done by the kill; a batch that ended before it
            // made all of them in less than the wait.
            const double done = killed ? static_cast<double>(renamed) : count_;
            if (done > 0) {
                per_rename = (per_rename + microseconds(waited) / done) / 2;
            }
            landed += " " + (killed ? percent(static_cast<double>(renamed) / count_) : "ended");
        }
        // Where the kills landed, as shares of the renames done ("ended":
        // the batch had ended before the kill).
        std::printf("%d kills landed at%s; %d empty file(s) left where a placeholder would be\n",
                    rounds, landed.c_str(), std::exchange(empties_told_, 0));
    }

    // `rounds` batches in `mode` (which toggles the first letter of every
    // name between the two of `firsts`), each killed at a random moment of
    // its renames, or with `undo` run to its end and killed in its undo.
    // Then `kills` starts in turn take back what is unfinished, answering
    // Yes, each killed at a random moment of its renames back; and a last
    // start answers Yes and No in turn. That start asks one question at
    // most, every file is intact, and after Yes every file is at the name
    // it had before the batch.
    void kill_taking_back_at_random(int rounds, int kills, bool undo, Duration whole,
                                    const std::string& firsts)
    {
        const std::uint32_t seed = kill_seed();
        SCOPED_TRACE("QUORVANE_KILL_SEED=" + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> share(0.0, 1.0);
        const auto kill_within = [&](Driver& driver, double from, double to) {
            const double aim = from + (to - from) * share(random);
            std::this_thread::sleep_for(
                std::chrono::microseconds(static_cast<long long>(aim * microseconds(whole))));
            driver.kill();
        };
        std::string questions;
        for (int round = 0; round < rounds; ++round) {
            const Answer last = round % 2 == 0 ? Answer::Yes : Answer::No;
            SCOPED_TRACE("round " + std::to_string(round) + ", " + (undo ? "an undo" : "a batch") +
                         " killed, " + std::to_string(kills) + " take-backs killed, then " +
                         (last == Answer::Yes ? "Yes" : "No"));
            const std::vector<std::string> before = names_in(folder());
            {
                Driver driver(state(), folder(), undo ? "undo" : "");
                ASSERT_TRUE(driver.recorded());
                kill_within(driver, undo ? 0.0 : 0.1, undo ? 1.0 : 0.9);
            }
            std::string records = std::to_string(names_in(state()).size());
            for (int kill = 0; kill < kills; ++kill) {
                Driver driver(state(), folder(), "take-back");
                if (!driver.recorded()) {
                    break;  // nothing left to take back
                }
                kill_within(driver, 0.0, 0.5);
                records += ">" + std::to_string(names_in(state()).size());
            }
            SystemFileSystem fs;
            testing::AnsweringHost host(last);
            recover_unfinished(host, fs, state());
            EXPECT_LE(host.asked.size(), 1u);
            // An empty file where a placeholder would have been stays and is
            // told of; the user removes it. Where it stood in the way, the
            // batch's record stayed, and the next start, asking again, ends it.
            const auto told_empty = [](const std::string& text) {
                return text.find("' is an empty file, which the rename in progress") !=
                       std::string::npos;
            };
            // (A start killed after it had told of one, or one that ended,
            // leaves it on disk with no record to find it by.)
            const auto empties = std::count_if(host.told.begin(), host.told.end(), told_empty);
            EXPECT_GE(remove_empty_files(), empties);
            const auto records_left = [&] {
                const std::vector<std::string> names = names_in(state());
                return std::count_if(names.begin(), names.end(), [](const std::string& name) {
                    return !name.ends_with(UNREADABLE_SUFFIX);
                });
            };
            std::vector<std::string> told = host.told;
            if (empties > 0 && records_left() > 0) {
                testing::AnsweringHost again(last);
                recover_unfinished(again, fs, state());
                EXPECT_EQ(again.asked.size(), 1u);
                told.insert(told.end(), again.told.begin(), again.told.end());
            }
            // A record that a kill cut short while it was written, before
            // any rename of its own, is set aside and told of; no other
            // record stays.
            for (const std::string& text : told) {
                EXPECT_TRUE(
                    text.starts_with("Restored ") ||
                    text.starts_with("A record of an unfinished batch could not be read: ") ||
                    told_empty(text) ||
                    (empties > 0 &&
                     (text.starts_with("Undo cancelled: ") || text.starts_with("The batch in "))))
                    << text;
            }
            EXPECT_EQ(records_left(), 0);
            for (const std::string& name : names_in(state())) {
                std::filesystem::remove(state() + "/" + name);
            }
            expect_intact(firsts);
            if (last == Answer::Yes && !host.asked.empty()) {
                EXPECT_EQ(names_in(folder()), before);
            }
            if (HasFailure()) {
                for (const std::string& text : host.asked) {
                    ADD_FAILURE() << "asked: " << text;
                }
                std::printf("records after each kill: %s\n", records.c_str());
                return;
            }
            questions += " " + records + (host.asked.empty() ? ":none" : ":one");
        }
        // Whether the last start had anything to ask about (none: the kills
        // came after the ends).
        std::printf("%d last starts asked:%s\n", rounds, questions.c_str());
    }

    TempDir dir;

    // Empty files that recoveries left where a placeholder would have been.
    int empties_told_ = 0;

private:
    std::string folder_;
    int count_ = 0;
};

TEST_F(KillTest, EveryFileEndsAtItsOldNameOrItsNewOne)
{
    constexpr int FILES = 10'000;
    fill(dir / "files", FILES);
    kill_between_the_two_steps("respell");

    // The time of the renames of a whole batch sets the first pace of the
    // random kills.
    const Duration whole = run_unkilled("", 'g');

    // After the last rename, before the record is removed.
    {
        Driver driver(state(), folder(), "pause-at-end");
        ASSERT_TRUE(driver.stopped());
        SystemFileSystem fs;
        EXPECT_TRUE(find_unfinished(state(), fs).unfinished.empty());
        EXPECT_TRUE(driver.kill());
        EXPECT_EQ(recover(false, {}), static_cast<std::size_t>(FILES));
        expect_intact("f");
    }

    const char* rounds = std::getenv("QUORVANE_KILL_ROUNDS");
    kill_at_random(rounds != nullptr ? std::atoi(rounds) : 5, "", whole, "fg");
}

// A batch or an undo killed, then its taking back at the following starts
// killed too: the last start asks about the batch once, and Yes brings
// every file back to its old name. On a tmpfs, whose renames cost the
// least, so that the kills land in renames packed closest together.
TEST_F(KillTest, ATakingBackKilledAgainStillEndsWithEveryFileBack)
{
    struct statfs volume {};
    if (::statfs("/dev/shm", &volume) != 0 || volume.f_type != TMPFS_MAGIC) {
        GTEST_SKIP() << "Skipped: /dev/shm is no tmpfs here";
    }
    const TempDir on_tmpfs(std::filesystem::path("/dev/shm"));
    fill(on_tmpfs / "files", 2'000);
    const Duration whole = run_unkilled("", 'g');
    for (const bool undo : {false, true}) {
        for (const int kills : {1, 2}) {
            kill_taking_back_at_random(2, kills, undo, whole, "fg");
            if (HasFailure()) {
                return;
            }
        }
    }
}

// On NTFS through ntfs-3g, which has hard links but no no-replace rename,
// each rename is a link of the new name and an unlink of the old: a kill
// between the two leaves the file under both names. The next start finds
// it there, and keeps only the name that its answer sends it to.
class NtfsKillTest : public KillTest {
protected:
    NtfsKillTest()
    {
        if (volume.mounted()) {
            fill(volume / "files", 24);
        }
    }

    const FuseVolume volume{FuseVolume::NtfsImage{}};
};

TEST_F(NtfsKillTest, ARenameKilledBetweenLinkAndUnlinkEndsAtEitherName)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "taken back" : "kept");
        const std::vector<std::string> before = names_in(folder());
        Driver driver(state(), folder(), "stop-after-link");
        ASSERT_TRUE(driver.stopped());
        EXPECT_TRUE(driver.kill());
        const FileIdentity old_name = SystemFileSystem().identity(folder() + "/f00000.txt");
        const FileIdentity new_name = SystemFileSystem().identity(folder() + "/g00000.txt");
        EXPECT_TRUE(one_file_under_both(old_name, new_name)) << "killed between link and unlink";
        EXPECT_EQ(recover(back, before), 1u);
        std::vector<std::string> kept = before;
        kept[0][0] = 'g';
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(names_in(folder()), back ? before : kept);
        expect_intact(back ? "f" : "fg");
        if (HasFailure()) {
            return;
        }
        if (!back) {
            std::filesystem::rename(folder() + "/g00000.txt", folder() + "/f00000.txt");
        }
    }
    kill_at_random(4, "", run_unkilled("", 'g'), "fg");
}

// On a FAT volume, which ignores case, every change of case goes through a
// temporary name. Changes of case through fusefat slow down faster than the
// number of files grows (a batch of 24 takes under a second, one of 100
// about twenty): a small batch.
class FatKillTest : public KillTest {
protected:
    FatKillTest()
    {
        if (volume.mounted()) {
            // Below the root, whose entries FAT limits.
            fill(volume / "files", 24);
        }
    }

    // The file under the temporary name has times other than its own, as
    // when the kill lands after the rename that put it there and before its
    // times are put back, and the volume is mounted again, which numbers
    // its files anew: its name alone says it is the batch's.
    void before_recovery(const std::string& temporary) override
    {
        const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), long_ago, 0), 0) << temporary;
        const std::uint64_t numbered = SystemFileSystem().identity(temporary).index;
        ASSERT_TRUE(volume.remount_with_new_numbers()) << volume.why_not();
        ASSERT_NE(SystemFileSystem().identity(temporary).index, numbered)
            << "the volume mounted again kept the file's number";
    }

    FuseVolume volume{FuseVolume::FatImage{}};
};

TEST_F(FatKillTest, AChangeOfCaseKilledBetweenItsStepsEndsAtEitherSpelling)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    kill_between_the_two_steps("respell-on-volume");
    run_unkilled("toggle-case", 'F');
}

// FAT has neither a no-replace rename nor hard links, so each rename there
// reserves its new name with a placeholder first: a kill between
// the two leaves the placeholder, which the recovery removes rather than
// take for a file.
TEST_F(FatKillTest, ChangesOfCaseKilledAtRandomEndAtEitherSpelling)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    kill_at_random(4, "toggle-case", run_unkilled("toggle-case", 'F'), "fF");
}

TEST_F(FatKillTest, RenamesKilledAtRandomEndAtEitherName)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    kill_at_random(6, "", run_unkilled("", 'g'), "fg");
}

TEST_F(FatKillTest, ATakingBackKilledAgainStillEndsWithEveryFileBack)
{
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const Duration whole = run_unkilled("", 'g');
    kill_taking_back_at_random(2, 2, false, whole, "fg");
    kill_taking_back_at_random(2, 1, true, whole, "fg");
}

}  // namespace
}  // namespace quorvane
