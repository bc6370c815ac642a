// The sequence of a batch without a window: APPLY's, an undo's and the
// recovery at start, over real folders, with the questions answered and the
// messages kept by a host that a test drives.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/batch.hpp"
#include "core/journal.hpp"
#include "core/recovery.hpp"
#include "crashed_batch.hpp"
#include "platform/rename_steps.hpp"
#include "system_forwarding.hpp"
#include "temp_dir.hpp"

#ifdef __linux__
#include "fuse_volume.hpp"
#endif

namespace quorvane {
namespace {

using testing::crashed_batch;
using testing::names_in;
using testing::TempDir;

struct Told {
    MessageKind kind;
    std::string text;
    friend bool operator==(const Told&, const Told&) = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told)
{
    return out << (told.kind == MessageKind::Error ? "error: " : "information: ") << told.text;
}

// Runs the work on the test's thread, answers every question from the
// answers given, keeps what it is told, and stops the work at the step of
// a test's choosing.
class TestHost final : public BatchHost {
public:
    TestHost() { reset(); }
    // The pacer knows this host by its address.
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // As new, for the next batch.
    void reset()
    {
        answers.clear();
        stop_in.clear();
        lines.clear();
        asked.clear();
        told.clear();
        rescans = 0;
        close_instead = false;
        closed_ = false;
        pace_ = [this](const WorkProgress& progress) {
            if (running_ != nullptr && !stop_in.empty() && lines.back().starts_with(stop_in) &&
                progress.done() >= stop_after) {
                closed_ = close_instead;
                running_->request_stop();
            }
        };
    }

    WorkEnd run(WorkProgress& progress, const ProgressLine& line,
                const std::function<void()>& work) override
    {
        lines.push_back(line ? line(progress) : std::string());
        running_ = &progress;
        work();
        running_ = nullptr;
        if (closed_) {
            return WorkEnd::Closed;
        }
        return progress.stop_requested() ? WorkEnd::Stopped : WorkEnd::Done;
    }
    bool ask(const std::string& question) override
    {
        asked.push_back(question);
        return answers.empty() || next_answer() == Answer::Yes;
    }
    Answer ask_or_cancel(const std::string& question) override
    {
        asked.push_back(question);
        return answers.empty() ? Answer::Cancel : next_answer();
    }
    void tell(MessageKind kind, const std::string& text) override { told.push_back({kind, text}); }
    std::optional<Error> rescan() override
    {
        ++rescans;
        return std::nullopt;
    }
    bool closing() const override { return closed_; }
    WorkProgress::Pacer pacer() const override { return pace_; }

    std::deque<Answer> answers;  // none left: Yes to yes/no, Cancel to the rest
    // The user stops the work whose progress line begins with `stop_in`
    // once it has done `stop_after` steps.
    std::string stop_in;
    std::uint64_t stop_after = 1;
    // The window closes there instead, as the program ends.
    bool close_instead = false;
    std::vector<std::string> lines;
    std::vector<std::string> asked;
    std::vector<Told> told;
    int rescans = 0;

private:
    Answer next_answer()
    {
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    WorkProgress* running_ = nullptr;
    WorkProgress::Pacer pace_;
    bool closed_ = false;

public:
    // Replaces the pacer until the next reset.
    void pace_with(WorkProgress::Pacer pacer) { pace_ = std::move(pacer); }
};

// A rule that puts `to` where the name has `from`.
NameRule replacing(std::string from, std::string to)
{
    return [from = std::move(from), to = std::move(to)](std::string_view name,
                                                        std::uint64_t) -> Result<Text> {
        std::string renamed(name);
        if (const std::size_t at = renamed.find(from); at != std::string::npos) {
            renamed.replace(at, from.size(), to);
        }
        return decode_name(renamed);
    };
}

class BatchTest : public ::testing::Test {
protected:
    BatchTest()
    {
        for (const char* name : {"a1.txt", "a2.txt", "a3.txt"}) {
            dir.file(name);
        }
    }

    std::string state() const { return state_home / "quorvane"; }

    // APPLY of `rule` to every file of the folder, in name order.
    BatchEnd apply(const NameRule& rule)
    {
        PathList files;
        for (const std::string& name : names_in(dir.path())) {
            files.push_back(dir / name);
        }
        std::vector<std::size_t> rows(files.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            rows[i] = i;
        }
        return run_batch(apply_steps(files, rows, rule, dir.path()), host,
                         BatchPlace{fs, state(), dir.path()}, last_batch);
    }

    BatchEnd undo()
    {
        return run_batch(undo_steps(), host, BatchPlace{fs, state(), dir.path()}, last_batch);
    }

    TempDir dir;
    TempDir state_home;
    SystemFileSystem fs;
    TestHost host;
    BatchRenames last_batch;
};

TEST_F(BatchTest, ApplyRefusesOrRenamesAsTheCheckAndTheAnswerSay)
{
    dir.file("b2.txt");
    struct Case {
        const char* name;
        NameRule rule;
        std::optional<Answer> answer;
        BatchEnd end;
        std::vector<Told> told;
        std::vector<std::string> asked;
    };
    const std::string b2 = dir / "b2.txt";
    const Case cases[] = {
        {"a destination taken",
         replacing("a", "b"),
         std::nullopt,
         BatchEnd::Refused,
         {{MessageKind::Error,
           "Rename cancelled: destination name conflict detected.\n\n" + b2 + "\n" + b2}},
         {}},
        {"no change",
         replacing("q", "y"),
         std::nullopt,
         BatchEnd::Refused,
         {{MessageKind::Information, "No filename changes were generated."}},
         {}},
        {"an invalid name",
         replacing("a1", "a/1"),
         std::nullopt,
         BatchEnd::Refused,
         {{MessageKind::Error, "Rename cancelled: invalid new name.\n\na1.txt  ->  a/1.txt"}},
         {}},
        {"answered No",
         replacing("1", "9"),
         Answer::No,
         BatchEnd::NotRun,
         {},
         {"Rename 1 file(s)?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.reset();
        if (c.answer) {
            host.answers.push_back(*c.answer);
        }
        EXPECT_EQ(apply(c.rule), c.end);
        EXPECT_EQ(host.told, c.told);
        EXPECT_EQ(host.asked, c.asked);
        EXPECT_EQ(names_in(dir.path()),
                  (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt", "b2.txt"}));
        EXPECT_TRUE(last_batch.empty());
        EXPECT_EQ(host.rescans, 0);
    }
}

TEST_F(BatchTest, ApplyRenamesRescansAndTellsThenTheUndoTakesItBack)
{
    EXPECT_EQ(apply(replacing("a", "c")), BatchEnd::Done);
    EXPECT_EQ(host.asked, std::vector<std::string>{"Rename 3 file(s)?"});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Renamed 3 file(s)."}}));
    EXPECT_EQ(host.rescans, 1);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"c1.txt", "c2.txt", "c3.txt"}));
    EXPECT_EQ(last_batch.changes.size(), 3u);
    EXPECT_EQ(last_batch.folder, dir.path());
    EXPECT_TRUE(names_in(state()).empty()) << "a batch that ended leaves no record";

    host.reset();
    EXPECT_EQ(undo(), BatchEnd::Done);
    EXPECT_EQ(host.asked, std::vector<std::string>{"Undo the last batch: rename 3 file(s) back?"});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 3 file(s)."}}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(last_batch.empty());
}

TEST_F(BatchTest, ABatchStopsAtTheFirstFailureOrAtStopAndKeepsWhatItDid)
{
    // Another program takes the second file's new name after the check.
    EXPECT_EQ(apply(replacing("a", "c")), BatchEnd::Done);
    ASSERT_EQ(undo(), BatchEnd::Done);
    host.reset();
    host.pace_with([this, taken = false](const WorkProgress&) mutable {
        if (!host.asked.empty() && !std::exchange(taken, true)) {
            dir.file("c2.txt");
        }
    });
    EXPECT_EQ(apply(replacing("a", "c")), BatchEnd::Stopped);
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_EQ(host.told[0].kind, MessageKind::Error);
    EXPECT_TRUE(host.told[0].text.starts_with("Rename stopped after 1 file(s).\n\n"))
        << host.told[0].text;
    EXPECT_NE(host.told[0].text.find("'" + dir / "a2.txt" + "' -> '" + dir / "c2.txt" + "'"),
              std::string::npos)
        << host.told[0].text;
    EXPECT_EQ(host.rescans, 0) << "a stopped batch is not scanned again";
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"a2.txt", "a3.txt", "c1.txt", "c2.txt"}));
    EXPECT_EQ(last_batch.changes.size(), 1u) << "the rename done can be undone";
    EXPECT_TRUE(names_in(state()).empty());

    // Stopped by the user after the first of the two renames left.
    host.reset();
    host.stop_in = "Renaming…";
    EXPECT_EQ(apply(replacing("a", "d")), BatchEnd::Stopped);
    EXPECT_EQ(host.told,
              (std::vector<Told>{{MessageKind::Error,
                                  "Rename stopped after 1 file(s).\n\nStopped by the user."}}));
    EXPECT_EQ(host.rescans, 1) << "stopped by the user, the folder is listed again";
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"a3.txt", "c1.txt", "c2.txt", "d2.txt"}));
}

TEST_F(BatchTest, ABatchCutShortAsTheProgramEndsKeepsItsRecordForTheNextStart)
{
    host.stop_in = "Renaming…";
    host.close_instead = true;
    EXPECT_EQ(apply(replacing("a", "c")), BatchEnd::Closed);
    EXPECT_TRUE(host.told.empty());
    EXPECT_EQ(host.rescans, 0);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a2.txt", "a3.txt", "c1.txt"}));
    ASSERT_EQ(names_in(state()).size(), 1u);

    host.reset();
    host.answers = {Answer::Yes};
    recover_unfinished(host, fs, state());
    EXPECT_EQ(host.asked, std::vector<std::string>{
                              "A batch of 3 renames in " + dir.path() +
                              " did not finish: 1 file(s) have their new name.\n\nRename them "
                              "back now?"});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 1 file(s)."}}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());

    // Closed after its last rename, the batch has come to its end.
    host.reset();
    host.stop_in = "Renaming…";
    host.stop_after = 3;
    host.close_instead = true;
    EXPECT_EQ(apply(replacing("a", "c")), BatchEnd::Closed);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"c1.txt", "c2.txt", "c3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());
}

// An undo, or a take-back at start, cut short is finished at the next start,
// never turned forward again: Yes at every question ends with every file at
// its old name.
TEST_F(BatchTest, ATakingBackCutShortIsFinishedAtTheNextStart)
{
    const std::vector<std::string> before{"a1.txt", "a2.txt", "a3.txt"};
    ASSERT_EQ(apply(replacing("a", "c")), BatchEnd::Done);
    host.reset();
    host.stop_in = "Renaming back…";
    host.close_instead = true;
    EXPECT_EQ(undo(), BatchEnd::Closed);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a3.txt", "c1.txt", "c2.txt"}));
    ASSERT_EQ(names_in(state()).size(), 1u);

    host.reset();
    host.answers = {Answer::Yes};
    recover_unfinished(host, fs, state());
    EXPECT_EQ(host.asked,
              std::vector<std::string>{"Taking back a batch of 3 renames in " + dir.path() +
                                       " did not finish: 1 file(s) are back at their old "
                                       "name.\n\nFinish taking it back now?"});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 2 file(s)."}}));
    EXPECT_EQ(names_in(dir.path()), before);
    EXPECT_TRUE(names_in(state()).empty());

    // Yes at start, itself cut short once or twice: the batch's record and
    // each take-back's stay. Every later start asks one question, about the
    // batch, saying that its taking back did not finish; Yes ends with every
    // file at its old name, No keeps the files where they are, and either
    // way no record is left and the start after asks nothing.
    const std::string crashed_record =
        state() + PATH_SEPARATOR + "batch-00000000000000000001-1" + ".journal";
    std::vector<Change> changes;
    for (const char* n : {"1", "2", "3"}) {
        changes.push_back({FilePath(dir / ("a" + std::string(n) + ".txt")),
                           FilePath(dir / ("c" + std::string(n) + ".txt"))});
    }
    const auto taking_back = [&](int back) {
        return "Taking back a batch of 3 renames in " + dir.path() +
               " did not finish: " + std::to_string(back) +
               " file(s) are back at their old name.\n\nFinish taking it "
               "back now?";
    };
    struct Case {
        int cut_short;  // starts whose Yes is cut short after one rename back
        Answer last;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {1, Answer::Yes, before},
        {1, Answer::No, {"a3.txt", "c1.txt", "c2.txt"}},
        {2, Answer::Yes, before},
        {2, Answer::No, {"a2.txt", "a3.txt", "c1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cut_short) + " cut short, then " +
                     (c.last == Answer::Yes ? "Yes" : "No"));
        for (const Change& change : changes) {
            if (std::filesystem::exists(change.from.native())) {
                std::filesystem::rename(change.from.native(), change.to.native());
            }
        }
        testing::write_bytes(crashed_record, encode_journal({1,
                                                             3,
                                                             dir.path(),
                                                             changes,
                                                             Direction::Forward,
                                                             0,
                                                             testing::files_before(changes),
                                                             {}}));
        for (int start = 0; start < c.cut_short; ++start) {
            host.reset();
            host.answers = {Answer::Yes};
            host.stop_in = "Renaming back…";
            host.close_instead = true;
            recover_unfinished(host, fs, state());
            EXPECT_EQ(host.asked, std::vector<std::string>{
                                      start == 0 ? "A batch of 3 renames in " + dir.path() +
                                                       " did not finish: 3 file(s) have their new "
                                                       "name.\n\nRename them back now?"
                                                 : taking_back(1)});
            EXPECT_EQ(names_in(state()).size(), static_cast<std::size_t>(start + 2));
        }
        host.reset();
        host.answers = {c.last, c.last};
        recover_unfinished(host, fs, state());
        EXPECT_EQ(host.asked, std::vector<std::string>{taking_back(c.cut_short)});
        EXPECT_EQ(names_in(dir.path()), c.after);
        EXPECT_TRUE(names_in(state()).empty());
        host.reset();
        recover_unfinished(host, fs, state());
        EXPECT_TRUE(host.asked.empty());
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(BatchTest, ABatchThatCannotBeRecordedRenamesNothing)
{
    dir.file("plain");
    const BatchEnd end = run_batch(
        apply_steps(PathList{FilePath(dir / "a1.txt")}, {0}, replacing("a", "c"), dir.path()), host,
        BatchPlace{fs, dir / "plain/quorvane", dir.path()}, last_batch);
    EXPECT_EQ(end, BatchEnd::NotRun);
    ASSERT_EQ(host.told.size(), 1u);
    EXPECT_TRUE(
        host.told[0].text.starts_with("Rename cancelled: the batch could not be recorded.\n\n"))
        << host.told[0].text;
    EXPECT_TRUE(dir.exists("a1.txt"));
    EXPECT_TRUE(last_batch.empty());
}

class RecoveryAtStart : public BatchTest {
protected:
    // The batch a1 -> b1, a2 -> b2, a3 -> b3 cut short after `done`.
    std::string crashed(std::size_t done)
    {
        std::vector<Change> changes;
        for (const char* n : {"1", "2", "3"}) {
            changes.push_back({FilePath(dir / ("a" + std::string(n) + ".txt")),
                               FilePath(dir / ("b" + std::string(n) + ".txt"))});
        }
        return crashed_batch(state(), dir.path(), changes, done);
    }

    void recover() { recover_unfinished(host, fs, state()); }

    std::string question(std::size_t renamed) const
    {
        return "A batch of 3 renames in " + dir.path() +
               " did not finish: " + std::to_string(renamed) +
               " file(s) have their new name.\n\nRename them back now?";
    }
};

TEST_F(RecoveryAtStart, EachAnswerAndAStopWhileReadingBack)
{
    crashed(2);
    const std::vector<std::string> two_renamed{"a3.txt", "b1.txt", "b2.txt"};

    // Stopped while the disk is read back: nothing asked, the record stays.
    host.stop_in = "Looking for the files";
    recover();
    EXPECT_TRUE(host.asked.empty());
    EXPECT_TRUE(host.told.empty());
    EXPECT_EQ(names_in(state()).size(), 1u);

    host.reset();
    host.answers = {Answer::Cancel};
    recover();
    EXPECT_EQ(host.asked, std::vector<std::string>{question(2)});
    EXPECT_EQ(names_in(dir.path()), two_renamed);
    EXPECT_EQ(names_in(state()).size(), 1u);

    host.reset();
    host.answers = {Answer::Yes};
    recover();
    EXPECT_EQ(host.asked, std::vector<std::string>{question(2)});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 2 file(s)."}}));
    EXPECT_EQ(host.rescans, 0);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());

    crashed(1);
    host.reset();
    host.answers = {Answer::No};
    recover();
    EXPECT_EQ(host.asked, std::vector<std::string>{question(1)});
    EXPECT_TRUE(host.told.empty());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a2.txt", "a3.txt", "b1.txt"}));
    EXPECT_TRUE(names_in(state()).empty());
}

#ifdef __linux__
// A file that nothing may rename while it lives (the immutable attribute of
// ext4 and other Linux volumes), to make a rename fail on a real folder.
class Immutable {
public:
    explicit Immutable(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), set_(set_flag(true))
    {
    }
    ~Immutable()
    {
        if (set_) {
            set_flag(false);
        }
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;

    bool set() const { return set_; }

private:
    bool set_flag(bool on)
    {
        int flags = 0;
        if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) {
            return false;
        }
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        return ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
    }

    int fd_;
    bool set_;
};

TEST_F(RecoveryAtStart, ATakeBackOrAKeepThatFailsKeepsTheRecordAndNamesTheFile)
{
    crashed(2);
    {
        // The take-back's first rename, of b2.txt, fails: the record stays,
        // and the next start asks again.
        const Immutable stuck(dir / "b2.txt");
        if (!stuck.set()) {
            GTEST_SKIP() << "this volume has no immutable files";
        }
        host.answers = {Answer::Yes};
        recover();
        ASSERT_EQ(host.told.size(), 1u);
        EXPECT_EQ(host.told[0].kind, MessageKind::Error);
        EXPECT_TRUE(host.told[0].text.starts_with("Undo stopped after 0 file(s).\n\n"))
            << host.told[0].text;
        EXPECT_NE(host.told[0].text.find("'" + dir / "b2.txt" + "' -> '" + dir / "a2.txt" + "'"),
                  std::string::npos)
            << host.told[0].text;
        EXPECT_EQ(names_in(state()).size(), 1u);
    }
    host.reset();
    host.answers = {Answer::Yes};
    recover();
    EXPECT_EQ(host.asked.size(), 1u);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());

    // A change of case cut short with its file under a temporary name,
    // which cannot be given its new name: kept as is, the batch keeps its
    // record and says where the file is.
    const std::string temporary = temporary_name("a2.txt", process_id(), 7);
    crashed_batch(state(), dir.path(),
                  {{FilePath(dir / "a1.txt"), FilePath(dir / "A1.txt"), Change::Kind::Respelling},
                   {FilePath(dir / "a2.txt"), FilePath(dir / "A2.txt"), Change::Kind::Respelling}},
                  1);
    std::filesystem::rename(dir / "a2.txt", dir / temporary);
    {
        const Immutable stuck(dir / temporary);
        ASSERT_TRUE(stuck.set());
        host.reset();
        host.answers = {Answer::No};
        recover();
        ASSERT_EQ(host.told.size(), 1u);
        EXPECT_EQ(host.told[0].kind, MessageKind::Error);
        EXPECT_TRUE(host.told[0].text.starts_with("The batch in " + dir.path() +
                                                  " could not be kept as it is.\n\n"))
            << host.told[0].text;
        EXPECT_NE(host.told[0].text.find("'" + dir / temporary + "' -> '" + dir / "A2.txt" + "'"),
                  std::string::npos)
            << host.told[0].text;
        EXPECT_TRUE(host.told[0].text.ends_with(
            "\n\nIts record stays, and the next start asks about it again."));
        EXPECT_EQ(names_in(state()).size(), 1u);
    }
    host.reset();
    host.answers = {Answer::No};
    recover();
    EXPECT_TRUE(host.told.empty());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"A1.txt", "A2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());
}

// The file system of this machine, as on a volume with hard links but no
// rename that refuses to replace, where the old name cannot be removed and
// neither can the new one: the first rename leaves its file under both.
class StuckLink final : public testing::SystemForwarding {
public:
    SystemError rename(const std::string& from, const std::string& to) override
    {
        OpenFolder folder;
        const OpenFolder::Located at = folder.locate(from);
        RenameCalls calls = system_rename_calls();
        calls.rename_no_replace = [](const FolderHandle&, const char*, const char*) {
            return SystemError(EINVAL);
        };
        calls.unlink = [](const FolderHandle&, const char*) { return SystemError(EACCES); };
        return rename_without_replacing(at.folder, at.name,
                                        std::string(FilePath(to).name()).c_str(), calls);
    }
};

TEST_F(BatchTest, ARenameThatLeavesItsFileUnderBothNamesKeepsTheRecordAndSaysSo)
{
    StuckLink stuck;
    PathList files;
    for (const std::string& name : names_in(dir.path())) {
        files.push_back(dir / name);
    }
    EXPECT_EQ(run_batch(apply_steps(files, {0, 1, 2}, replacing("a", "c"), dir.path()), host,
                        BatchPlace{stuck, state(), dir.path()}, last_batch),
              BatchEnd::Stopped);
    EXPECT_EQ(
        host.told,
        (std::vector<Told>{{MessageKind::Error,
                            "Rename stopped after 0 file(s).\n\n" + SystemError(EACCES).describe() +
                                " (error " + std::to_string(EACCES) + "): '" + dir / "a1.txt" +
                                "' -> '" + dir / "c1.txt" + "'\n\n'" + dir / "a1.txt" +
                                "' is now also named '" + dir / "c1.txt" +
                                "': both names lead to the one file.\n\nThe batch's record "
                                "stays, and the next start asks about it."}}));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt", "c1.txt"}));
    ASSERT_EQ(names_in(state()).size(), 1u);

    host.reset();
    host.answers = {Answer::Yes};
    recover_unfinished(host, fs, state());
    EXPECT_EQ(host.asked, std::vector<std::string>{
                              "A batch of 3 renames in " + dir.path() +
                              " did not finish: 1 file(s) have their new name.\n\nRename them "
                              "back now?"});
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 1 file(s)."}}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state()).empty());
}

// The file system of this machine, where another program makes a file at
// the new spelling of a change of case while the file is under its
// temporary name: on a volume that ignores case, that name takes both ways
// out, and the file stays under the temporary name. The direct rename finds
// the file under its new spelling, as on volumes whose lookups ignore case
// (the FUSE ones here rename directly).
class RacedRespelling final : public testing::SystemForwarding {
public:
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        OpenFolder folder;
        const OpenFolder::Located at = folder.locate(from);
        RenameCalls calls = system_rename_calls();
        calls.rename_no_replace = [&](const FolderHandle& handle, const char* a, const char* b) {
            if (!is_temporary_name(a, process_id()) && !is_temporary_name(b, process_id())) {
                return ENTRY_EXISTS_ERROR;
            }
            if (is_temporary_name(a, process_id()) && !std::exchange(raced_, true)) {
                // Another spelling than the new one, which the kernel may
                // still know as the file's own; created as a program that
                // makes sure to replace nothing does (the FUSE volumes here
                // refuse to truncate a file they have just made).
                const std::string other = std::string(folder_of(to)) + "/ALPHA.TXT";
                const int made = ::open(other.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                EXPECT_GE(made, 0) << "another program could not take the name";
                EXPECT_EQ(::write(made, "other", 5), 5);
                ::close(made);
            }
            return system_rename_calls().rename_no_replace(handle, a, b);
        };
        return quorvane::change_spelling(at.folder, at.name,
                                         std::string(FilePath(to).name()).c_str(), calls);
    }

private:
    bool raced_ = false;
};

// On FAT, whose renames reserve their new name with a placeholder, an empty
// file at the new name of the rename in progress may be a placeholder cut
// short before its text, or another program's file: nothing tells them
// apart, so it is left where it is, whichever the answer, and told of.
TEST(EmptyFileAfterACrash, IsLeftWhereItIsAndTold)
{
    const testing::FuseVolume volume{testing::FuseVolume::FatImage{}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::string folder = volume / "files";
    std::filesystem::create_directory(folder);
    TempDir state_home;
    const std::string state = state_home / "quorvane";
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        SCOPED_TRACE(answer == Answer::Yes ? "taken back" : "kept");
        std::vector<Change> changes;
        for (const char* n : {"1", "2", "3"}) {
            const std::string name = "a" + std::string(n) + ".txt";
            // Created as a program that replaces nothing does: the FUSE
            // volume refuses to truncate a file it has just made.
            const int made =
                ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(made, 0) << name;
            EXPECT_EQ(::write(made, n, 1), 1);
            ::close(made);
            changes.push_back(
                {FilePath(folder + "/" + name), FilePath(folder + "/b" + std::string(n) + ".txt")});
        }
        crashed_batch(state, folder, changes, 2);
        ::close(::open((folder + "/b3.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644));

        TestHost host;
        host.answers = {answer};
        SystemFileSystem fs;
        recover_unfinished(host, fs, state);
        std::vector<Told> told{
            {MessageKind::Information,
             "'" + folder +
                 "/b3.txt' is an empty file, which the rename in progress may have left to hold "
                 "that name, or another program may have made. Quorvane has left it where it is."}};
        if (answer == Answer::Yes) {
            told.insert(told.begin(), {MessageKind::Information, "Restored 2 file(s)."});
        }
        EXPECT_EQ(host.told, told);
        EXPECT_EQ(names_in(folder),
                  answer == Answer::Yes
                      ? (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt", "b3.txt"})
                      : (std::vector<std::string>{"a3.txt", "b1.txt", "b2.txt", "b3.txt"}));
        EXPECT_EQ(testing::read_bytes(folder + "/b3.txt"), "");
        EXPECT_TRUE(names_in(state).empty());
        for (const std::string& name : names_in(folder)) {
            std::filesystem::remove(folder + "/" + name);
        }
    }
}

// A FAT volume mounted again after a crash gives its files new numbers, so
// the next start knows each renamed file by its size and time: the renames,
// through placeholders there, kept the files' own times, and the batch goes
// back.
TEST(CrashOnFat, IsTakenBackAfterTheVolumeIsMountedAgain)
{
    testing::FuseVolume volume{testing::FuseVolume::FatImage{}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::string folder = volume / "files";
    std::filesystem::create_directory(folder);
    TempDir state_home;
    const std::string state = state_home / "quorvane";
    std::vector<Change> changes;
    for (const char* n : {"1", "2", "3"}) {
        const std::string path = folder + "/a" + std::string(n) + ".txt";
        testing::write_bytes(path, n);
        // Long before the batch, so that a time its rename gave a file shows.
        const timespec long_ago[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), long_ago, 0), 0) << path;
        changes.push_back({FilePath(path), FilePath(folder + "/b" + std::string(n) + ".txt")});
    }
    crashed_batch(state, folder, changes, 2);
    const auto number = [&](const char* name) {
        return SystemFileSystem().identity(folder + "/" + name).index;
    };
    const std::uint64_t numbered = number("b1.txt");
    ASSERT_TRUE(volume.remount_with_new_numbers()) << volume.why_not();
    ASSERT_NE(number("b1.txt"), numbered) << "the volume mounted again kept the file's number";

    TestHost host;
    host.answers = {Answer::Yes};
    SystemFileSystem fs;
    recover_unfinished(host, fs, state);
    EXPECT_EQ(host.told, (std::vector<Told>{{MessageKind::Information, "Restored 2 file(s)."}}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"a1.txt", "a2.txt", "a3.txt"}));
    EXPECT_TRUE(names_in(state).empty());
}

TEST(RacedChangeOfCase, LeavesTheFileAtAVisibleNameThatTheMessageAndTheRecordName)
{
    for (const bool fat : {true, false}) {
        SCOPED_TRACE(fat ? "FAT" : "exFAT");
        const testing::FuseVolume volume =
            fat ? testing::FuseVolume{testing::FuseVolume::FatImage{}}
                : testing::FuseVolume{testing::FuseVolume::ExfatImage{}};
        if (!volume.mounted()) {
            GTEST_SKIP() << "Skipped: " << volume.why_not();
        }
        const std::string folder = volume / "files";
        std::filesystem::create_directory(folder);
        for (const char* name : {"alpha.txt", "beta.txt"}) {
            std::ofstream(folder + "/" + name) << name;
        }
        TempDir state_home;
        const std::string state = state_home / "quorvane";
        TestHost host;
        RacedRespelling fs;
        BatchRenames last_batch;
        PathList files;
        files.push_back(folder + "/alpha.txt");
        files.push_back(folder + "/beta.txt");
        EXPECT_EQ(run_batch(apply_steps(files, {0, 1}, replacing("a", "A"), folder), host,
                            BatchPlace{fs, state, folder}, last_batch),
                  BatchEnd::Stopped);

        const std::vector<std::string> names = names_in(folder);
        ASSERT_EQ(names.size(), 3u);
        const std::string temporary = names[1];
        EXPECT_EQ(names, (std::vector<std::string>{"ALPHA.TXT", temporary, "beta.txt"}));
        EXPECT_TRUE(is_temporary_name_of(temporary, "alpha.txt", process_id())) << temporary;
        EXPECT_EQ(host.told,
                  (std::vector<Told>{
                      {MessageKind::Error,
                       "Rename stopped after 0 file(s).\n\n" + ENTRY_EXISTS_ERROR.describe() +
                           " (error " + std::to_string(ENTRY_EXISTS_ERROR.code()) + "): '" +
                           folder + "/alpha.txt' -> '" + folder + "/Alpha.txt'\n\n'" + folder +
                           "/alpha.txt' is now named '" + folder + "/" + temporary +
                           "'.\n\nThe batch's record stays, and the next start asks about it."}}));
        ASSERT_EQ(names_in(state).size(), 1u);

        // Once the other program's file is gone, the next start finds the
        // file and takes the batch back.
        std::filesystem::remove(folder + "/ALPHA.TXT");
        // The kernel may still know the old name as the other file's for
        // the second that a FUSE volume's lookups are kept; the next start
        // comes later than that.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::filesystem::exists(folder + "/alpha.txt") &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(std::filesystem::exists(folder + "/alpha.txt")) << "the name stays taken";
        host.reset();
        host.answers = {Answer::Yes};
        recover_unfinished(host, fs, state);
        EXPECT_EQ(host.asked, std::vector<std::string>{
                                  "A batch of 2 renames in " + folder +
                                  " did not finish: 1 file(s) have their new name.\n\nRename "
                                  "them back now?"});
        EXPECT_EQ(host.told,
                  (std::vector<Told>{{MessageKind::Information, "Restored 1 file(s)."}}));
        EXPECT_EQ(names_in(folder), (std::vector<std::string>{"alpha.txt", "beta.txt"}));
        std::ifstream in(folder + "/alpha.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "alpha.txt");
        EXPECT_TRUE(names_in(state).empty());
    }
}

// A volume that stores every new name in lower case: the batch reads the
// names back and says which differ from what was asked for.
TEST(LowerCaseVolume, ReportsNewNamesThatTheVolumeSpellsOtherwise)
{
    const testing::FuseVolume ntfs{testing::FuseVolume::LowerCaseNtfsImage{}};
    if (!ntfs.mounted()) {
        GTEST_SKIP() << "Skipped: " << ntfs.why_not();
    }
    const std::string folder = ntfs / "photos";
    std::filesystem::create_directory(folder);
    for (const char* name : {"photo.jpg", "zebra.jpg"}) {
        std::ofstream(folder + "/" + name) << name;
    }
    TempDir state_home;
    TestHost host;
    SystemFileSystem fs;
    BatchRenames last_batch;
    PathList files;
    files.push_back(folder + "/photo.jpg");
    files.push_back(folder + "/zebra.jpg");
    EXPECT_EQ(run_batch(apply_steps(files, {0, 1}, replacing("o", "-Holiday"), folder), host,
                        BatchPlace{fs, state_home / "quorvane", folder}, last_batch),
              BatchEnd::Done);
    EXPECT_EQ(
        host.told,
        (std::vector<Told>{{MessageKind::Error,
                            "Renamed 1 file(s).\n\nThe volume keeps another spelling of these "
                            "new names:\n'" +
                                folder + "/ph-Holidayto.jpg' is named '" + folder +
                                "/ph-holidayto.jpg'."}}));
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"ph-holidayto.jpg", "zebra.jpg"}));
}
#endif

}  // namespace
}  // namespace quorvane
