// The rename plan over the platform's own path rules: destinations in the
// platform's form, compared by its path equality (without regard to case on
// Windows), against a real folder.

#include <gtest/gtest.h>

#include <cstdio>

#include "core/check_plan.hpp"
#include "core/messages.hpp"
#include "core/rename_plan.hpp"
#include "temp_dir.hpp"
#include "wine.hpp"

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

constexpr bool ON_WINDOWS = NATIVE_PATH_STYLE == PathStyle::Windows;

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
        {"onto another file under another case",
         plan_in(dir, {{"a.txt", U"B.TXT"}}),
         {},
         {decode_name(dir / "B.TXT")}},
    };
    for (const auto& c : cases) {
        SystemFileSystem fs;
        const PlanCheck check = check_plan(c.plan, fs);
        EXPECT_EQ(check.listed, IGNORES_CASE ? c.windows : c.posix) << c.what;
    }
}

// The longest name a real folder takes, counted as its volume counts: in
// UTF-16 units on Windows (255 on its volumes, a character beyond the BMP
// counting two), in bytes on POSIX. A name one past the limit is refused
// before any rename; one at the limit is not.
TEST(PlanPaths, NamesAreMeasuredInTheVolumesUnits)
{
    TempDir dir;
    dir.file("a.txt");
    SystemFileSystem fs;
    const NameLimit limit = fs.name_limit(dir.path());
#ifdef _WIN32
    ASSERT_EQ(limit.unit, NameUnit::Utf16Units);
    const std::size_t camera_size = 2;
#else
    ASSERT_EQ(limit.unit, NameUnit::Bytes);
    const std::size_t camera_size = 4;
#endif
    ASSERT_EQ(limit.length, 255u);
    const Text camera = U"\U0001F4F7";
    const struct {
        Text name;
        bool too_long;
    } cases[] = {
        {Text(255, U'a'), false},
        {Text(256, U'a'), true},
        {Text(255 - camera_size, U'a') + camera, false},
        {Text(256 - camera_size, U'a') + camera, true},
        // 255 code points, more units than that.
        {Text(254, U'a') + camera, true},
    };
    // A name within the limit goes on to the checks that compare names
    // without regard to case, which call ICU; a name past it is refused
    // before them, so that part runs everywhere.
    const bool whole_check = testing::case_mapping_available();
    if (!whole_check) {
        std::printf("No ICU here: only the names past the limit are checked\n");
    }
    for (const auto& c : cases) {
        if (!c.too_long && !whole_check) {
            continue;
        }
        const PlanCheck check = check_plan(plan_in(dir, {{"a.txt", c.name}}), fs);
        EXPECT_EQ(check.verdict == PlanCheck::Verdict::InvalidNames, c.too_long)
            << c.name.size() << " code points";
    }
}

// Names that Windows refuses are refused before the first rename, with the
// check's verdict for invalid new names, wherever the program runs on
// Windows; elsewhere they are names like any other.
TEST(PlanPaths, NamesWindowsRefusesAreInvalidThere)
{
    TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    SystemFileSystem fs;
    for (const Text name :
         {U"con.txt", U"NUL .txt", U"Lpt\u00B9", U"ends in a dot.", U"space ", U"what?"}) {
        const PlanCheck check =
            check_plan(plan_in(dir, {{"a.txt", name}, {"b.txt", U"fine.txt"}}), fs);
        EXPECT_EQ(check.verdict == PlanCheck::Verdict::InvalidNames, ON_WINDOWS)
            << to_display_utf8(name);
        if (ON_WINDOWS) {
            // The row the user sees is the file's name and its new name.
            ASSERT_EQ(check.listed.size(), 1u) << to_display_utf8(name);
            EXPECT_EQ(messages::invalid_names(check.listed),
                      "Rename cancelled: invalid new name.\n\na.txt  ->  " + to_display_utf8(name));
        }
    }
    EXPECT_TRUE(dir.exists("a.txt"));
    EXPECT_TRUE(dir.exists("b.txt"));

    // A file that already has such a name (made by its long-path form, or on
    // another system) and keeps it does not stop the batch. The check goes
    // on to compare names without regard to case, which calls ICU.
    if (!testing::case_mapping_available()) {
        std::printf("No ICU here: a kept name that Windows refuses is not checked\n");
        return;
    }
    dir.file("kept.");
    const PlanCheck kept = check_plan(plan_in(dir, {{"kept.", U"kept."}, {"a.txt", U"c.txt"}}), fs);
    EXPECT_EQ(kept.verdict, PlanCheck::Verdict::Ready);
    EXPECT_EQ(kept.changes.size(), 1u);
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
