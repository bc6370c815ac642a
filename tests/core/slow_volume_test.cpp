// The check of a batch on a volume that makes every lookup and listing wait
// (the tests' FUSE pass-through with latency, as on a network share), where
// the check keeps many lookups in flight: it finds what the same check finds
// with its lookups one after another, lists the same paths in the same
// order, stops soon after a stop is asked for, and still checks where no
// thread can start.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/waiting_work.hpp"
#include "core/check_plan.hpp"
#include "core/long_work.hpp"
#include "core/rename_plan.hpp"
#include "fuse_volume.hpp"
#include "system_forwarding.hpp"
#include "temp_dir.hpp"
#include "thread_start_fault.hpp"

namespace quorvane {
namespace {

using testing::FailingThreadStarts;
using testing::FuseVolume;
using testing::TempDir;
using Verdict = PlanCheck::Verdict;

constexpr std::chrono::milliseconds WAIT{1};

// This machine's file system with its lists looked up, and the facts of
// the plan's folders learnt, one item after another through exists(),
// entries() and name_limit(): the check without lookups in flight together.
class OneAtATime final : public testing::SystemForwarding {};

// File number `i`, its name in one of several scripts.
std::string name_of(int i)
{
    static const char* const words[] = {
        "photo",
        "Caf\xC3\xA9",                       // Café
        "\xCE\x9F\xCE\xB4\xCF\x8C\xCF\x82",  // Οδός
        "\xE6\x9D\xB1\xE4\xBA\xAC",          // 東京
        "\xF0\x9F\x98\x80",                  // 😀
        "Stra\xC3\x9F"
        "e",  // Straße
    };
    return words[i % std::size(words)] + ("_" + std::to_string(i)) + ".jpg";
}

// Files number 0 to count - 1, their names as name_of gives them.
std::vector<std::string> names_of(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(name_of(i));
    }
    return names;
}

void make_files(const std::string& folder, const std::vector<std::string>& names)
{
    std::filesystem::create_directories(folder);
    for (const std::string& name : names) {
        std::ofstream(folder + "/" + name) << name;
    }
}

// What a check found, the changes' paths and kinds included.
struct Checked {
    Verdict verdict;
    std::vector<Text> listed;
    std::vector<std::tuple<std::string, std::string, Change::Kind>> changes;
    bool operator==(const Checked&) const = default;
};

Checked check(const RenamePlan& plan, RenameFileSystem& fs)
{
    PlanCheck found = check_plan(plan, fs);
    Checked checked{found.verdict, std::move(found.listed), {}};
    for (const Change& change : found.changes) {
        checked.changes.emplace_back(change.from.native(), change.to.native(), change.kind);
    }
    return checked;
}

// What the check finds with many lookups in flight, which must be what it
// finds with one lookup after another.
Checked check_in_flight_as_one_at_a_time(const RenamePlan& plan)
{
    SystemFileSystem in_flight;
    OneAtATime one_at_a_time;
    Checked found = check(plan, in_flight);
    EXPECT_EQ(found, check(plan, one_at_a_time));
    return found;
}

// The plan that gives the file `name` of `folder` the name new_name(i) for
// each i below `count`.
template <class NewName>
RenamePlan plan_for(const std::string& folder, int count, NewName new_name)
{
    RenamePlan plan;
    for (int i = 0; i < count; ++i) {
        plan.push_back({FilePath(folder + "/" + name_of(i)), decode_name(new_name(i))});
    }
    return plan;
}

// Lookups in flight give the verdict, the listed paths in their order and
// the changes that lookups one at a time give: free names, names taken by
// other files and repeated within the plan, lookups that fail, and plans
// over several folders. Every lookup waits, so many run at once.
TEST(SlowVolume, ChecksAsLookupsOneAtATimeDo)
{
    TempDir backing;
    const std::vector<std::string> names = names_of(200);
    make_files(backing / "flat", names);
    for (const char* folder : {"tree/a", "tree/b/c", "tree/d"}) {
        make_files(backing / folder, {names.begin(), names.begin() + 30});
    }
    const FuseVolume volume{
        FuseVolume::WithLatency{backing.path(), WAIT, WAIT, {}, {{"broken", EIO}}}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::string flat = volume / "flat";
    const auto several_folders = [&](const auto& new_name) {
        RenamePlan plan;
        for (const char* folder : {"tree/a", "tree/b/c", "tree/d"}) {
            for (PlanEntry& entry : plan_for(volume / folder, 30, new_name)) {
                plan.push_back(std::move(entry));
            }
        }
        return plan;
    };
    const struct {
        const char* what;
        RenamePlan plan;
        Verdict verdict;
        std::size_t listed;
        Text first_listed;
    } cases[] = {
        {"every new name free",
         plan_for(flat, 200, [](int i) { return "new " + name_of(i); }),
         Verdict::Ready,
         0,
         {}},
        {"names of other files and names repeated in the plan among free ones",
         plan_for(flat, 200,
                  [](int i) {
                      return i % 10 == 3   ? name_of(i + 1)
                             : i % 10 == 7 ? std::string("same.jpg")
                                           : "new " + name_of(i);
                  }),
         Verdict::Conflicts, MAX_LISTED, decode_name(flat + "/" + name_of(4))},
        {"lookups that fail among taken and free names",
         plan_for(flat, 200,
                  [](int i) {
                      return i % 10 == 5   ? "broken " + name_of(i)
                             : i % 10 == 3 ? name_of(i + 1)
                                           : "new " + name_of(i);
                  }),
         Verdict::CannotCheck, MAX_LISTED,
         decode_name(flat + "/broken " + name_of(5) + ": ") +
             from_utf8(SystemError(EIO).describe())},
        {"several folders, all free",
         several_folders([](int i) { return "new " + name_of(i); }),
         Verdict::Ready,
         0,
         {}},
        {"several folders, names of other files",
         several_folders([](int i) { return i == 29 ? name_of(0) : "new " + name_of(i); }),
         Verdict::Conflicts, 3, decode_name(volume / "tree/a/" + name_of(0))},
        {"a plan that keeps every name",
         plan_for(flat, 200, [](int i) { return name_of(i); }),
         Verdict::NoChanges,
         0,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Checked found = check_in_flight_as_one_at_a_time(c.plan);
        EXPECT_EQ(found.verdict, c.verdict);
        ASSERT_EQ(found.listed.size(), c.listed);
        if (c.listed > 0) {
            EXPECT_EQ(found.listed.front(), c.first_listed);
        }
    }
}

// A folder that ignores case, seen through the pass-through: a FAT image,
// whose lookups find every spelling of a name. The probes of the folder's
// letter case and its listing wait too.
TEST(SlowVolume, ChecksAFolderThatIgnoresCaseAsLookupsOneAtATimeDo)
{
    const FuseVolume fat{FuseVolume::FatImage{}};
    if (!fat.mounted()) {
        GTEST_SKIP() << "Skipped: " << fat.why_not();
    }
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("photo " + std::to_string(i) + ".jpg");
    }
    make_files(fat / "p", names);
    const FuseVolume volume{FuseVolume::WithLatency{fat.path(), WAIT, WAIT}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::string folder = volume / "p";
    const auto plan = [&](const auto& new_name) {
        RenamePlan made;
        for (int i = 0; i < 40; ++i) {
            made.push_back({FilePath(folder + "/" + names[i]), decode_name(new_name(i))});
        }
        return made;
    };
    const struct {
        const char* what;
        RenamePlan plan;
        Verdict verdict;
        std::vector<Text> listed;
    } cases[] = {
        {"changes of case alone",
         plan([](int i) { return "PHOTO " + std::to_string(i) + ".JPG"; }),
         Verdict::Ready,
         {}},
        {"new names that differ only in case",
         plan([](int i) {
             return (i % 2 == 0 ? "Same " : "same ") + std::to_string(i / 2) + ".jpg";
         }),
         Verdict::Conflicts,
         {}},
        {"another file found under the new name's other spelling",
         plan([](int i) {
             return i == 39 ? std::string("PHOTO 0.JPG") : "new " + std::to_string(i) + ".jpg";
         }),
         Verdict::Conflicts,
         {decode_name(folder + "/PHOTO 0.JPG")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Checked found = check_in_flight_as_one_at_a_time(c.plan);
        EXPECT_EQ(found.verdict, c.verdict);
        if (c.verdict == Verdict::Ready) {
            ASSERT_EQ(found.changes.size(), c.plan.size());
            EXPECT_EQ(std::get<2>(found.changes.front()), Change::Kind::Respelling);
        } else if (!c.listed.empty()) {
            EXPECT_EQ(found.listed, c.listed);
        } else {
            EXPECT_EQ(found.listed.size(), MAX_LISTED);
        }
    }
}

// A stop asked for during a check whose lookups wait ends it once the
// lookups in flight are done: at most one more per thread.
TEST(SlowVolume, StopEndsTheCheckAfterTheLookupsInFlight)
{
    TempDir backing;
    const FuseVolume volume{FuseVolume::WithLatency{backing.path(), WAIT, WAIT}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const std::vector<std::string> names = names_of(2000);
    make_files(backing / "p", names);
    constexpr std::uint64_t STOP_AT = 40;
    WorkProgress* stopping = nullptr;
    WorkProgress progress([&stopping](const WorkProgress& at) {
        if (at.done() >= STOP_AT) {
            stopping->request_stop();
        }
    });
    stopping = &progress;
    const RenamePlan plan = plan_for(volume / "p", 2000, [](int i) { return "new " + name_of(i); });
    progress.start(plan.size());
    SystemFileSystem system;
    CountedFileSystem counted(system, progress);
    check_plan(plan, counted, &progress);
    EXPECT_TRUE(progress.stop_requested());
    EXPECT_LE(progress.done(), STOP_AT + MAX_WAITS_IN_FLIGHT);
}

// Where the system refuses every thread, the calling thread looks up
// everything, and the check finds what it finds with lookups one at a
// time.
TEST(SlowVolume, ChecksWhereNoThreadCanStart)
{
    TempDir backing;
    const std::vector<std::string> names = names_of(50);
    make_files(backing / "p", names);
    const FuseVolume volume{FuseVolume::WithLatency{backing.path(), WAIT, WAIT}};
    if (!volume.mounted()) {
        GTEST_SKIP() << "Skipped: " << volume.why_not();
    }
    const RenamePlan plan = plan_for(
        volume / "p", 50, [](int i) { return i % 7 == 3 ? name_of(i + 1) : "new " + name_of(i); });
    OneAtATime one_at_a_time;
    const Checked expected = check(plan, one_at_a_time);
    EXPECT_EQ(expected.verdict, Verdict::Conflicts);
    const FailingThreadStarts failing;
    SystemFileSystem in_flight;
    EXPECT_EQ(check(plan, in_flight), expected);
    EXPECT_GT(failing.refused(), 0);
}

}  // namespace
}  // namespace quorvane
