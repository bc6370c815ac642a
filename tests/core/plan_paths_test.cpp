// The rename plan over the platform's own path rules: destinations in the
// platform's form, compared by its path equality (without regard to case on
// Windows), against a real folder.

#include <gtest/gtest.h>

#include "core/rename_plan.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::TempDir;

RenamePlan plan_in(const TempDir& dir, std::initializer_list<std::pair<const char*, Text>> entries)
{
    RenamePlan plan;
    for (const auto& [name, new_name] : entries) {
        plan.push_back({FilePath(dir / name), new_name});
    }
    return plan;
}

#ifdef _WIN32
constexpr bool IGNORES_CASE = true;
#else
constexpr bool IGNORES_CASE = false;
#endif

TEST(PlanPaths, DestinationsFollowThePlatformsPathRules)
{
    TempDir dir;
    for (const char* name : {"a.txt", "b.txt", "Report.txt"}) {
        dir.file(name);
    }
    const Text report = decode_name(dir / "report.txt");
    const Text taken = decode_name(dir / "REPORT.TXT");
    const struct {
        const char* what;
        RenamePlan plan;
        std::vector<Text> posix, windows;
    } cases[] = {
        {"two new names that differ in case only",
         plan_in(dir, {{"a.txt", U"report.txt"}, {"b.txt", U"REPORT.TXT"}}),
         {},
         // The first finds Report.txt, the second the first's destination.
         {report, taken}},
        {"a change of case alone", plan_in(dir, {{"Report.txt", U"report.txt"}}), {}, {}},
        {"onto another file under another case", plan_in(dir, {{"a.txt", U"B.TXT"}}),
         {},
         {decode_name(dir / "B.TXT")}},
    };
    for (const auto& c : cases) {
        SystemFileSystem fs;
        const PlanCheck check = check_plan(c.plan, fs);
        EXPECT_EQ(check.listed, IGNORES_CASE ? c.windows : c.posix) << c.what;
    }
}

// A plan long enough that its destinations are looked up on two threads:
// what is on disk and what the plan repeats are found, in plan order.
TEST(PlanPaths, ALongPlanFindsItsConflictsInPlanOrder)
{
    TempDir dir;
    RenamePlan plan;
    for (int i = 0; i < 1200; ++i) {
        const std::string number = std::to_string(i);
        dir.file("a" + number);
        plan.push_back({FilePath(dir / ("a" + number)), decode_name("b" + number)});
    }
    SystemFileSystem fs;
    const PlanCheck ready = check_plan(plan, fs);
    ASSERT_EQ(ready.verdict, PlanCheck::Verdict::Ready);
    ASSERT_EQ(ready.changes.size(), plan.size());
    EXPECT_EQ(ready.changes[1199].from.native(), dir / "a1199");
    EXPECT_EQ(ready.changes[1199].to.native(), dir / "b1199");

    dir.file("b1000");
    plan[1199].new_name = U"b10";
    plan[20].new_name = U"a20";
    const PlanCheck check = check_plan(plan, fs);
    EXPECT_EQ(check.verdict, PlanCheck::Verdict::Conflicts);
    EXPECT_EQ(check.listed,
              (std::vector<Text>{decode_name(dir / "b1000"), decode_name(dir / "b10")}));
}

}  // namespace
}  // namespace quorvane
