// A batch killed at any moment: a real process (batch_driver) runs the
// batch as APPLY does, with its record, and is killed with SIGKILL; the
// next start's recovery, taking the batch back or keeping it, leaves every
// file at exactly its old name or its new one, contents intact, and no
// temporary name.
//
// QUORVANE_KILL_ROUNDS sets the number of random kills (5 by default).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/journal.hpp"
#include "core/undo.hpp"
#include "crashed_batch.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::names_in;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

constexpr int FILES = 10'000;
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

class KillTest : public ::testing::Test {
protected:
    KillTest()
    {
        std::filesystem::create_directories(folder());
        for (int i = 0; i < FILES; ++i) {
            write_bytes(folder() + "/" + file_name('f', i), "file " + std::to_string(i));
        }
    }

    std::string state() const { return dir / "state"; }
    std::string folder() const { return dir / "files"; }

    // Every file once, at a name with one of `firsts` as first letter, its
    // contents its own; nothing else in the folder.
    void expect_intact(const std::string& firsts)
    {
        const std::vector<std::string> names = names_in(folder());
        ASSERT_EQ(names.size(), static_cast<std::size_t>(FILES));
        std::set<int> seen;
        for (const std::string& name : names) {
            ASSERT_EQ(name.size(), 10u) << name;
            ASSERT_NE(firsts.find(name[0]), std::string::npos) << name;
            const int index = std::stoi(name.substr(1, 5));
            ASSERT_EQ(file_name(name[0], index), name);
            ASSERT_EQ(read_bytes(folder() + "/" + name), "file " + std::to_string(index)) << name;
            seen.insert(index);
        }
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(FILES));
    }

    // The next start: no record while `live` (a running batch holds it),
    // then the one record found, taken back or kept. Gives the number of
    // files the record said had their new name.
    std::size_t recover(bool back, const std::vector<std::string>& before)
    {
        FoundRecords found = find_unfinished(state(), fs);
        EXPECT_TRUE(found.unreadable.empty());
        if (found.unfinished.empty()) {
            return 0;
        }
        EXPECT_EQ(found.unfinished.size(), 1u);
        UnfinishedBatch& batch = found.unfinished[0];
        const BatchOnDisk on_disk = read_back(batch.record, fs);
        if (back) {
            const UndoCheck check = check_undo(take_back(batch.record, on_disk, fs), fs);
            EXPECT_TRUE(check.ready || on_disk.renamed == 0);
            EXPECT_EQ(apply_changes(check.changes, fs).done, on_disk.renamed);
            EXPECT_EQ(names_in(folder()), before) << "taken back to where it started";
        } else {
            EXPECT_FALSE(keep_as_is(batch.record, on_disk, fs));
        }
        forget(batch);
        EXPECT_TRUE(names_in(state()).empty());
        return on_disk.renamed;
    }

    TempDir dir;
    SystemFileSystem fs;
};

TEST_F(KillTest, EveryFileEndsAtItsOldNameOrItsNewOne)
{
    // Between the two steps of a change of case: the first file under its
    // temporary name; while the driver lives its record is not reported.
    for (const bool back : {true, false}) {
        SCOPED_TRACE(back ? "change of case, taken back" : "change of case, kept");
        const std::vector<std::string> before = names_in(folder());
        Driver driver(state(), folder(), "respell");
        ASSERT_TRUE(driver.stopped());
        const FoundRecords live = find_unfinished(state(), fs);
        EXPECT_TRUE(live.unfinished.empty() && live.unreadable.empty());
        EXPECT_TRUE(driver.kill());
        bool temporary = false;
        for (const std::string& name : names_in(folder())) {
            temporary = temporary || name.starts_with(".quorvane-");
        }
        EXPECT_TRUE(temporary) << "killed between the two steps";
        EXPECT_EQ(recover(back, before), 1u);
        expect_intact(back ? "f" : "fF");
        if (!back) {
            EXPECT_EQ(
                ::rename((folder() + "/F00000.txt").c_str(), (folder() + "/f00000.txt").c_str()),
                0);
        }
    }

    // A whole batch, unkilled: nothing left behind. The time of its
    // renames sets the range of the random kills.
    std::chrono::steady_clock::duration whole{};
    {
        Driver driver(state(), folder(), "");
        EXPECT_TRUE(driver.recorded());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver.wait(), 0);
        whole = std::chrono::steady_clock::now() - start;
    }
    EXPECT_TRUE(names_in(state()).empty());
    expect_intact("g");

    // After the last rename, before the record is removed.
    {
        Driver driver(state(), folder(), "pause-at-end");
        ASSERT_TRUE(driver.stopped());
        EXPECT_TRUE(find_unfinished(state(), fs).unfinished.empty());
        EXPECT_TRUE(driver.kill());
        EXPECT_EQ(recover(false, {}), static_cast<std::size_t>(FILES));
        expect_intact("f");
    }

    const char* rounds_text = std::getenv("QUORVANE_KILL_ROUNDS");
    const int rounds = rounds_text != nullptr ? std::atoi(rounds_text) : 5;
    std::mt19937 random(std::random_device{}());
    // Within the first two thirds of the renames, as their pace varies.
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 2 / 3);
    for (int round = 0; round < rounds; ++round) {
        const bool back = round % 2 == 0;
        const long long after = moment(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed " + std::to_string(after) +
                     " us after its record, " + (back ? "taken back" : "kept"));
        const std::vector<std::string> before = names_in(folder());
        Driver driver(state(), folder(), "");
        ASSERT_TRUE(driver.recorded());
        std::this_thread::sleep_for(std::chrono::microseconds(after));
        driver.kill();
        recover(back, before);
        expect_intact("fg");
        if (HasFailure()) {
            return;
        }
    }
}

}  // namespace
}  // namespace quorvane
