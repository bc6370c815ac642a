#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include <algorithm>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"
#include "core/long_work.hpp"
#include "core/messages.hpp"
#include "core/name_rules.hpp"
#include "core/rename_plan.hpp"
#include "posix_paths.hpp"
#include "system_errors.hpp"
#include "system_forwarding.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::at;
using testing::at_each;
using testing::EXISTS_TEXT;
using testing::IO_FAILED;
using testing::IO_FAILED_TEXT;
using testing::NO_SUCH_ENTRY;
using testing::REFUSED;
using testing::REFUSED_TEXT;
using testing::TempDir;

// The line of a failed lookup of `posix_path` (in the platform's form)
// with `reason`.
Text lookup_line(std::u32string_view posix_path, const std::string& reason)
{
    return at(posix_path) + U": " + from_utf8(reason);
}

// --- Plan, check and batch over a file system in memory ------------------

// A folder in memory: a set of paths in the platform's form, optionally one
// that ignores case, with lookups of chosen paths that fail, and a rename
// that can be made to fail at the k-th call or find its destination taken.
class FakeFileSystem : public RenameFileSystem {
public:
    enum class Case { Sensitive, Ignored };
    explicit FakeFileSystem(std::set<std::string> entries, Case letter_case = Case::Sensitive)
        : entries_(std::move(entries)), ignores_case_(letter_case == Case::Ignored)
    {
    }

    Lookup exists(const std::string& path) override
    {
        const auto refused = failing.find(path);
        if (refused != failing.end()) {
            return Lookup::of_error(SystemError(refused->second));
        }
        return find(path) != entries_.end() ? Lookup::present() : Lookup::absent();
    }
    Result<std::vector<std::string>> entries(const std::string& folder) override
    {
        ++entries_read;
        std::vector<std::string> names;
        for (const std::string& path : entries_) {
            if (folder_of(path) == folder) {
                names.emplace_back(FilePath(path).name());
            }
        }
        return names;
    }
    NameLimit name_limit(const std::string&) override { return limit; }
    SystemError rename(const std::string& from, const std::string& to) override
    {
        ++renames;
        if (renames == fail_at) {
            return SystemError(REFUSED);
        }
        if (appears_before_rename == renames) {
            entries_.insert(to);
        }
        if (find(to) != entries_.end()) {
            return ENTRY_EXISTS_ERROR;
        }
        entries_.erase(find(from));
        entries_.insert(to);
        return {};
    }
    SystemError change_spelling(const std::string& from, const std::string& to) override
    {
        ++renames;
        if (find(from) == entries_.end() || find(from) != find(to)) {
            return ENTRY_EXISTS_ERROR;
        }
        entries_.erase(find(from));
        entries_.insert(to);
        return {};
    }

    // A file, or nothing: what the batch's check needs of this folder.
    FileIdentity identity(const std::string& path) override
    {
        return exists(path).found() ? FileIdentity{.kind = FileIdentity::Kind::File}
                                    : FileIdentity{};
    }

    const std::set<std::string>& entries() const { return entries_; }
    int renames = 0;
    int fail_at = 0;
    int appears_before_rename = 0;
    int entries_read = 0;
    NameLimit limit{255};
    // Paths whose lookup fails, each with its error number.
    std::map<std::string, int> failing;

private:
    std::set<std::string>::iterator find(const std::string& path)
    {
        if (!ignores_case_) {
            return entries_.find(path);
        }
        const Text folded = fold_case(decode_name(path));
        return std::find_if(entries_.begin(), entries_.end(), [&](const std::string& e) {
            return fold_case(decode_name(e)) == folded;
        });
    }

    std::set<std::string> entries_;
    bool ignores_case_;
};

// A plan of files given by POSIX path texts, each in the platform's form.
RenamePlan plan_of(std::initializer_list<std::pair<const char*, Text>> entries)
{
    RenamePlan plan;
    for (const auto& [path, name] : entries) {
        plan.push_back({FilePath(at(path)), name});
    }
    return plan;
}

std::vector<Text> texts(std::initializer_list<const char32_t*> items)
{
    return std::vector<Text>(items.begin(), items.end());
}

TEST(CheckPlan, FindsConflictsInPlanOrder)
{
    const std::set<std::string> folder =
        at_each({"/p/a.txt", "/p/b.txt", "/p/c.txt", "/p/sub", "/p/hidden.txt"});
    const struct {
        const char* what;
        RenamePlan plan;
        std::vector<Text> conflicts;
    } cases[] = {
        {"two entries share a new name", plan_of({{"/p/a.txt", U"x.txt"}, {"/p/b.txt", U"x.txt"}}),
         at_each({U"/p/x.txt"})},
        {"swap", plan_of({{"/p/a.txt", U"b.txt"}, {"/p/b.txt", U"a.txt"}}),
         at_each({U"/p/b.txt", U"/p/a.txt"})},
        {"chain", plan_of({{"/p/a.txt", U"b.txt"}, {"/p/b.txt", U"free.txt"}}),
         at_each({U"/p/b.txt"})},
        {"onto a name that is kept later",
         plan_of({{"/p/a.txt", U"c.txt"}, {"/p/c.txt", U"c.txt"}}),
         at_each({U"/p/c.txt", U"/p/c.txt"})},
        {"onto a name that was kept earlier",
         plan_of({{"/p/c.txt", U"c.txt"}, {"/p/a.txt", U"c.txt"}}), at_each({U"/p/c.txt"})},
        {"a subfolder", plan_of({{"/p/a.txt", U"sub"}}), at_each({U"/p/sub"})},
        {"a file not in the plan", plan_of({{"/p/a.txt", U"hidden.txt"}}),
         at_each({U"/p/hidden.txt"})},
#ifndef _WIN32
        // On Windows ".." is no file name, as no name may end in a dot:
        // refused with the invalid names below.
        {"the parent folder", plan_of({{"/p/a.txt", U".."}}), at_each({U"/p/.."})},
#endif
        {"a change of case alone", plan_of({{"/p/a.txt", U"A.txt"}}), {}},
    };
    for (const auto& c : cases) {
        std::set<std::string> entries = folder;
        entries.insert(at("/p/.."));
        FakeFileSystem fs(entries);
        const PlanCheck check = check_plan(c.plan, fs);
        EXPECT_EQ(check.listed, c.conflicts) << c.what;
        EXPECT_EQ(check.verdict,
                  c.conflicts.empty() ? PlanCheck::Verdict::Ready : PlanCheck::Verdict::Conflicts)
            << c.what;
    }
}

TEST(CheckPlan, ListsTheFirstTenConflictsOnly)
{
    RenamePlan plan;
    std::set<std::string> entries;
    for (int i = 0; i < 14; ++i) {
        const std::string path = at("/p/f" + std::to_string(i));
        entries.insert(path);
        plan.push_back({FilePath(path), U"same"});
    }
    FakeFileSystem fs(entries);
    const PlanCheck check = check_plan(plan, fs);
    EXPECT_EQ(check.verdict, PlanCheck::Verdict::Conflicts);
    EXPECT_EQ(check.listed, std::vector<Text>(10, at(U"/p/same")));
}

TEST(CheckPlan, FindsARepeatFarBehindInALongPlan)
{
    // Enough destinations that the sets of the check grow several times;
    // the last one repeats the 8th only in letter case.
    RenamePlan plan;
    std::set<std::string> entries;
    for (int i = 0; i < 300; ++i) {
        const std::string path = at("/p/f" + std::to_string(i));
        entries.insert(path);
        plan.push_back({FilePath(path), decode_name("n" + std::to_string(i))});
    }
    entries.insert(at("/p/g"));
    plan.push_back({FilePath(at("/p/g")), U"N7"});
    using Case = FakeFileSystem::Case;
    for (const Case letter_case : {Case::Sensitive, Case::Ignored}) {
        FakeFileSystem fs(entries, letter_case);
        const PlanCheck check = check_plan(plan, fs);
        // Windows compares paths without regard to case whatever the
        // volume does: there the two are one path on every volume.
        if (letter_case == Case::Sensitive && NATIVE_PATH_STYLE == PathStyle::Posix) {
            EXPECT_EQ(check.verdict, PlanCheck::Verdict::Ready);
            EXPECT_EQ(check.changes.size(), plan.size());
        } else {
            EXPECT_EQ(check.verdict, PlanCheck::Verdict::Conflicts);
            EXPECT_EQ(check.listed, std::vector<Text>{at(U"/p/N7")});
        }
    }
}

TEST(CheckPlan, RefusesNamesThatCannotBeFileNamesBeforeAnythingElse)
{
    FakeFileSystem fs(at_each({"/p/a.txt", "/p/b.txt", "/p/README"}));
    RenamePlan plan = plan_of({{"/p/a.txt", U"b.txt"},
                               {"/p/b.txt", U"x/y.txt"},
                               {"/p/README", U""},
                               {"/p/a.txt", U"."},
                               {"/p/b.txt", Text(U"nul\0.txt", 8)}});
    std::vector<Text> invalid{U"b.txt  ->  x/y.txt", U"README  ->  ", U"a.txt  ->  .",
                              Text(U"b.txt  ->  nul\0.txt", 19)};
    if constexpr (NATIVE_PATH_STYLE == PathStyle::Windows) {
        // A name that ends in a dot, which Windows would drop.
        plan.push_back({FilePath(at("/p/a.txt")), U".."});
        invalid.push_back(U"a.txt  ->  ..");
    }
    const PlanCheck check = check_plan(plan, fs);
    EXPECT_EQ(check.verdict, PlanCheck::Verdict::InvalidNames);
    EXPECT_EQ(check.listed, invalid);
}

TEST(CheckPlan, ChangesAreTheEntriesWhoseNameDiffers)
{
    FakeFileSystem fs(at_each({"/p/a", "/p/b", "/p/c", "/p/d", "/p/e"}));
    const PlanCheck check = check_plan(
        plan_of({{"/p/a", U"a"}, {"/p/b", U"B"}, {"/p/c", U"c"}, {"/p/d", U"x"}, {"/p/e", U"y"}}),
        fs);
    ASSERT_EQ(check.verdict, PlanCheck::Verdict::Ready);
    ASSERT_EQ(check.changes.size(), 3u);
    EXPECT_EQ(check.changes[0].to.native(), at("/p/B"));
    EXPECT_EQ(check.changes[2].to.native(), at("/p/y"));
    EXPECT_EQ(messages::confirm(check.changes.size()), "Rename 3 file(s)?");

    const PlanCheck unchanged = check_plan(plan_of({{"/p/a", U"a"}, {"/p/b", U"b"}}), fs);
    EXPECT_EQ(unchanged.verdict, PlanCheck::Verdict::NoChanges);
}

TEST(CheckPlan, ChangeOfCaseOnACaseBlindFileSystemIsNoConflict)
{
    FakeFileSystem fs(at_each({"/p/photo.JPG", "/p/other.jpg"}), FakeFileSystem::Case::Ignored);
    const PlanCheck check =
        check_plan(plan_of({{"/p/photo.JPG", U"photo.jpg"}, {"/p/other.jpg", U"Photo.jpg"}}), fs);
    // The first entry finds only itself; the second finds the first file.
    EXPECT_EQ(check.listed, at_each({U"/p/Photo.jpg"}));
}

// Whether what exists at a destination is the file itself is decided by the
// folder's entries alone, read once per folder and only where a lookup
// found something under a name that differs in case alone.
// The check's progress counts the entries of the plan: when it is done the
// count is the number of entries, whether an entry was looked up on disk or
// needed no lookup, and a folder's case probe counts for none.
TEST(CheckPlan, CountsOneStepPerEntry)
{
    const struct {
        const char* what;
        RenamePlan plan;
    } cases[] = {
        {"every destination looked up",
         plan_of({{"/p/a.txt", U"x.txt"}, {"/p/b.txt", U"y.txt"}, {"/p/c.txt", U"z.txt"}})},
        {"one name kept and one destination repeated",
         plan_of({{"/p/a.txt", U"a.txt"}, {"/p/b.txt", U"y.txt"}, {"/p/c.txt", U"y.txt"}})},
        {"two folders, each probed", plan_of({{"/p/a.txt", U"x.txt"}, {"/q/b.txt", U"y.txt"}})},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs(at_each({"/p/a.txt", "/p/b.txt", "/p/c.txt", "/q/b.txt"}));
        WorkProgress progress;
        progress.start(c.plan.size());
        CountedFileSystem counted(fs, progress);
        const std::size_t entries = c.plan.size();
        check_plan(c.plan, counted, &progress);
        EXPECT_EQ(progress.done(), entries) << c.what;
    }
}

TEST(CheckPlan, TakesADestinationForTheFileItselfOnlyWhenTheEntriesProveIt)
{
    using Case = FakeFileSystem::Case;
    const struct {
        const char* what;
        Case letter_case;
        std::set<std::string> entries;
        RenamePlan plan;
        std::vector<Text> conflicts;
        int entries_read;
    } cases[] = {
        {"a change of case alone where the volume ignores case",
         Case::Ignored,
         {"/p/alpha.txt", "/p/beta.txt"},
         plan_of({{"/p/alpha.txt", U"Alpha.txt"}, {"/p/beta.txt", U"BETA.TXT"}}),
         {},
         1},
        {"another file that the volume finds under the new name",
         Case::Ignored,
         {"/p/a.txt", "/p/b.txt"},
         plan_of({{"/p/a.txt", U"B.txt"}}),
         at_each({U"/p/B.txt"}),
         1},
#ifdef _WIN32
        // Windows compares paths without regard to case, on every volume: a
        // new name that differs from the file's own in case alone is the
        // file's own path, whatever else the folder holds, and another entry
        // of that exact spelling is not looked for.
        {"two entries equal to the new name ignoring case",
         Case::Ignored,
         {"/p/photo.JPG", "/p/PHOTO.jpg"},
         plan_of({{"/p/photo.JPG", U"Photo.jpg"}}),
         {},
         1},
#else
        {"the exact spelling is another entry",
         Case::Sensitive,
         {"/p/photo.JPG", "/p/photo.jpg"},
         plan_of({{"/p/photo.JPG", U"photo.jpg"}}),
         at_each({U"/p/photo.jpg"}),
         1},
        {"two entries equal to the new name ignoring case",
         Case::Ignored,
         {"/p/photo.JPG", "/p/PHOTO.jpg"},
         plan_of({{"/p/photo.JPG", U"Photo.jpg"}}),
         at_each({U"/p/Photo.jpg"}),
         1},
#endif
        {"free names",
         Case::Ignored,
         {"/p/a.txt", "/p/b.txt"},
         plan_of({{"/p/a.txt", U"x.txt"}, {"/p/b.txt", U"y.txt"}}),
         {},
         1},
        {"free names where the volume tells case apart",
         Case::Sensitive,
         {"/p/a.txt", "/p/b.txt"},
         plan_of({{"/p/a.txt", U"x.txt"}, {"/p/b.txt", U"y.txt"}}),
         {},
         0},
        // Destinations that differ only in case are one file where the
        // volume ignores case, found before anything is renamed.
        {"new names that differ only in case, the volume ignoring case",
         Case::Ignored,
         {"/p/1.txt", "/p/2.txt"},
         plan_of({{"/p/1.txt", U"X.txt"}, {"/p/2.txt", U"x.txt"}}),
         at_each({U"/p/x.txt"}),
         1},
        // Windows takes them for one path even there.
        {"new names that differ only in case, the volume telling case",
         Case::Sensitive,
         {"/p/1.txt", "/p/2.txt"},
         plan_of({{"/p/1.txt", U"X.txt"}, {"/p/2.txt", U"x.txt"}}),
         NATIVE_PATH_STYLE == PathStyle::Windows ? at_each({U"/p/x.txt"}) : std::vector<Text>{},
         0},
        {"non-ASCII letters that differ only in case",
         Case::Ignored,
         {"/p/1.txt", "/p/2.txt"},
         plan_of({{"/p/1.txt", U"\u00C9t\u00E9.txt"}, {"/p/2.txt", U"\u00E9T\u00C9.txt"}}),
         at_each({U"/p/\u00E9T\u00C9.txt"}),
         1},
    };
    for (const auto& c : cases) {
        std::set<std::string> entries;
        for (const std::string& path : c.entries) {
            entries.insert(at(path));
        }
        FakeFileSystem fs(entries, c.letter_case);
        const PlanCheck check = check_plan(c.plan, fs);
        EXPECT_EQ(check.listed, c.conflicts) << c.what;
        EXPECT_EQ(fs.entries_read, c.entries_read) << c.what;
        if (!c.conflicts.empty()) {
            EXPECT_EQ(check.verdict, PlanCheck::Verdict::Conflicts) << c.what;
            continue;
        }
        ASSERT_EQ(check.verdict, PlanCheck::Verdict::Ready) << c.what;
        const BatchResult batch = apply_changes(check.changes, fs);
        EXPECT_FALSE(batch.error) << c.what;
        EXPECT_EQ(batch.done, c.plan.size()) << c.what;
    }
}

// A destination whose lookup fails may be taken: it cancels the plan with
// the path and the system's reason, after invalid names and before
// conflicts, in plan order. "No such entry" alone proves a name free.
TEST(CheckPlan, CancelsWhereALookupFails)
{
    using Verdict = PlanCheck::Verdict;
    RenamePlan twelve;
    std::map<std::string, int> twelve_failing;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "f" + std::to_string(i);
        twelve.push_back({FilePath(at("/p/" + name)), decode_name("n" + std::to_string(i))});
        twelve_failing["/p/n" + std::to_string(i)] = IO_FAILED;
    }
    std::vector<Text> first_ten;
    for (int i = 0; i < 10; ++i) {
        first_ten.push_back(lookup_line(decode_name("/p/n" + std::to_string(i)), IO_FAILED_TEXT));
    }
    const struct {
        const char* what;
        RenamePlan plan;
        std::map<std::string, int> failing;
        Verdict verdict;
        std::vector<Text> listed;
    } cases[] = {
        {"failed lookups beside a free name",
         plan_of({{"/p/a", U"x"}, {"/p/b", U"y"}, {"/p/c", U"z"}}),
         {{"/p/z", IO_FAILED}, {"/p/x", REFUSED}},
         Verdict::CannotCheck,
         {lookup_line(U"/p/x", REFUSED_TEXT), lookup_line(U"/p/z", IO_FAILED_TEXT)}},
        {"a failed lookup and a taken name",
         plan_of({{"/p/a", U"b"}, {"/p/c", U"y"}}),
         {{"/p/y", REFUSED}},
         Verdict::CannotCheck,
         {lookup_line(U"/p/y", REFUSED_TEXT)}},
        {"a failed lookup and an invalid name",
         plan_of({{"/p/a", U""}, {"/p/b", U"y"}}),
         {{"/p/y", REFUSED}},
         Verdict::InvalidNames,
         texts({U"a  ->  "})},
        {"no such entry", plan_of({{"/p/a", U"y"}}), {{"/p/y", NO_SUCH_ENTRY}}, Verdict::Ready, {}},
        {"ten listed at most", twelve, twelve_failing, Verdict::CannotCheck, first_ten},
        // The probe of the folder's case looks up "1.TXT". Where it fails,
        // the folder may still ignore case, and names that differ only in
        // case stay refused; it is not tried again with "2.TXT", which
        // would show the folder telling case apart.
        {"a failed probe of the folder's case",
         plan_of({{"/p/1.txt", U"X.txt"}, {"/p/2.txt", U"x.txt"}}),
         {{"/p/1.TXT", IO_FAILED}},
         Verdict::Conflicts,
         at_each({U"/p/x.txt"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeFileSystem fs(at_each({"/p/a", "/p/b", "/p/c", "/p/1.txt", "/p/2.txt", "/p/f0", "/p/f1",
                                   "/p/f2", "/p/f3", "/p/f4", "/p/f5", "/p/f6", "/p/f7", "/p/f8",
                                   "/p/f9", "/p/f10", "/p/f11"}));
        for (const auto& [path, error] : c.failing) {
            fs.failing[at(path)] = error;
        }
        const PlanCheck check = check_plan(c.plan, fs);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.listed, c.listed);
        EXPECT_EQ(check.changes.size(), c.verdict == Verdict::Ready ? c.plan.size() : 0u);
    }
}

TEST(CheckPlan, RefusesNamesLongerThanTheFolderTakes)
{
    const Text accents(128, U'\u00E9');    // 256 bytes in UTF-8, 128 UTF-16 units
    const Text emoji(128, U'\U0001F600');  // 512 bytes, 256 units
    constexpr NameLimit BYTES{255, NameUnit::Bytes};
    constexpr NameLimit UNITS{255, NameUnit::Utf16Units};
    const struct {
        Text new_name;
        NameLimit limit;
        bool invalid;
    } cases[] = {
        {Text(255, U'x'), BYTES, false},
        {Text(256, U'x'), BYTES, true},
        {Text(127, U'\u00E9'), BYTES, false},
        {accents, BYTES, true},
        {Text(NAME_BOUND + 1, U'x'), BYTES, true},
        // Volumes that count UTF-16 units take names of many more bytes.
        {Text(255, U'x'), UNITS, false},
        {Text(256, U'x'), UNITS, true},
        {Text(255, U'\u00E9'), UNITS, false},
        {Text(255, U'\u4E2D'), UNITS, false},  // 765 bytes
        {Text(127, U'\U0001F600'), UNITS, false},
        {emoji, UNITS, true},
        {Text(NAME_BOUND + 1, U'x'), UNITS, true},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs(at_each({"/p/a.txt", "/p/b.txt"}));
        fs.limit = c.limit;
        const PlanCheck check =
            check_plan(plan_of({{"/p/a.txt", U"ok.txt"}, {"/p/b.txt", c.new_name}}), fs);
        EXPECT_EQ(check.verdict,
                  c.invalid ? PlanCheck::Verdict::InvalidNames : PlanCheck::Verdict::Ready)
            << c.new_name.size() << " code points, limit in "
            << (c.limit.unit == NameUnit::Bytes ? "bytes" : "UTF-16 units");
        if (c.invalid) {
            EXPECT_EQ(check.listed,
                      std::vector<Text>{preview_row({FilePath(at("/p/b.txt")), c.new_name})});
        }
    }
    // The limit is the folder's own.
    FakeFileSystem fs(at_each({"/p/a.txt"}));
    fs.limit = {8};
    EXPECT_EQ(check_plan(plan_of({{"/p/a.txt", U"123456789"}}), fs).verdict,
              PlanCheck::Verdict::InvalidNames);
    EXPECT_EQ(fs.renames, 0);
}

TEST(PreviewRow, CutsANamePastTheBoundWithAMarker)
{
    const Text long_name = Text(NAME_BOUND, U'x') + U"y";
    const Text row = preview_row({FilePath(at("/p/a.txt")), long_name});
    EXPECT_EQ(row, U"a.txt  ->  " + Text(PREVIEW_CUT, U'x') + TOO_LONG_MARKER);
    // Up to the bound a name is shown whole.
    const Text at_bound(NAME_BOUND, U'x');
    EXPECT_EQ(preview_row({FilePath(at("/p/a.txt")), at_bound}), U"a.txt  ->  " + at_bound);
}

TEST(PreviewRow, ShownRowIsTheDisplayTextOfTheRowWithItsMarks)
{
    // The preview makes its rows from the name's bytes straight away; they
    // must be the rows as code points, shown, and their marks must stand
    // where the marks of the text are.
    const std::string names[] = {
        "a.txt",
        "\xC4\xB0stanbul.txt",
        "\xCE\x91\xCE\xA3",
        "stra\xC3\x9F"
        "e",
        "r\xE9sum\xE9.txt",
        "\xF0\x9F\x93\xB7.png",
        "\xED\xA0\x80x",
        "\xFF",
        "invoice\xE2\x80\xAE"
        "fdp.exe",
        "line\nbreak",
        "",
    };
    const Text new_names[] = {
        U"b.txt",
        U"",
        U"\u0130\u03C2\u00DF",
        U"\U0001F600",
        Text{U'a', 0xDCE9, U'b'},
        U"zero\u200Bwidth\tx",
        Text(NAME_BOUND, U'x'),
        Text(NAME_BOUND, U'\u00E9') + U"y",
        Text(NAME_BOUND + 1, U'x'),
        Text(PREVIEW_CUT - 1, U'x') + U"\u202E\u202E" + Text(NAME_BOUND, U'x'),
    };
    for (const std::string& name : names) {
        for (const Text& new_name : new_names) {
            ShownText row{"before|", {}};
            append_shown_preview_row(row, name, new_name);
            const Text whole = preview_row({FilePath(at("/p/" + name)), new_name});
            ShownText expected{"before|", {}};
            append_shown(expected, whole);
            EXPECT_EQ(row.utf8, expected.utf8) << to_display_utf8(decode_name(name));
            EXPECT_EQ(row.marks, expected.marks) << to_display_utf8(decode_name(name));
            EXPECT_EQ(row.utf8, "before|" + to_display_utf8(whole));
        }
    }
    // A mark past the cut is cut with the name.
    ShownText row;
    append_shown_preview_row(
        row, "a", Text(PREVIEW_CUT - 1, U'x') + U"\u202E\u202E" + Text(NAME_BOUND, U'x'));
    EXPECT_EQ(row.utf8,
              "a  ->  " + std::string(PREVIEW_CUT - 1, 'x') + "<U+202E>\u2026 [name too long]");
    EXPECT_EQ(row.marks.size(), 1u);
}

TEST(ApplyChanges, StopsAtTheFirstFailureWithTheCount)
{
    const std::vector<Change> changes{{FilePath(at("/p/a")), FilePath(at("/p/1"))},
                                      {FilePath(at("/p/b")), FilePath(at("/p/2"))},
                                      {FilePath(at("/p/c")), FilePath(at("/p/3"))},
                                      {FilePath(at("/p/d")), FilePath(at("/p/4"))}};
    {
        FakeFileSystem fs(at_each({"/p/a", "/p/b", "/p/c", "/p/d"}));
        fs.fail_at = 3;
        const BatchResult result = apply_changes(changes, fs);
        EXPECT_EQ(result.done, 2u);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->kind, RENAME_FAILED);
        EXPECT_EQ(messages::stopped(result.done, *result.error),
                  "Rename stopped after 2 file(s).\n\n" + REFUSED_TEXT + " (error " +
                      std::to_string(REFUSED) + "): '" + at("/p/c") + "' -> '" + at("/p/3") + "'");
        EXPECT_EQ(fs.entries(), at_each({"/p/1", "/p/2", "/p/c", "/p/d"}));
    }
    {
        // Someone else takes a destination between the check and the rename.
        FakeFileSystem fs(at_each({"/p/a", "/p/b", "/p/c", "/p/d"}));
        fs.appears_before_rename = 2;
        const BatchResult result = apply_changes(changes, fs);
        EXPECT_EQ(result.done, 1u);
        EXPECT_EQ(result.error->message, EXISTS_TEXT + " (error " +
                                             std::to_string(ENTRY_EXISTS_ERROR.code()) + "): '" +
                                             at("/p/b") + "' -> '" + at("/p/2") + "'");
        EXPECT_EQ(fs.entries(), at_each({"/p/1", "/p/2", "/p/b", "/p/c", "/p/d"}));
    }
    FakeFileSystem fs(at_each({"/p/a", "/p/b", "/p/c", "/p/d"}));
    const BatchResult result = apply_changes(changes, fs);
    EXPECT_EQ(result.done, 4u);
    EXPECT_FALSE(result.error.has_value());
}

// The files of a real folder, renamed through the system's file system with
// the k-th rename refused, and every seventh identity unreadable beside the
// renames (as where the folder cannot be opened a second time).
class ReadBesideFileSystem final : public testing::SystemForwarding {
public:
    SystemError rename(const std::string& from, const std::string& to) override
    {
        renaming = std::this_thread::get_id();
        return ++renames == fail_at ? SystemError(REFUSED) : system_.rename(from, to);
    }
    bool reads_beside_renames() const override { return true; }
    std::optional<FileIdentity> identity_beside(const std::string& path) override
    {
        reading = std::this_thread::get_id();
        if (++beside % 7 == 0) {
            return std::nullopt;
        }
        return system_.identity_beside(path);
    }

    int fail_at = 0;
    int renames = 0;
    int beside = 0;
    std::thread::id renaming;
    std::thread::id reading;
};

TEST(ApplyChanges, ReadsEachRenamedFilesIdentityBesideTheRenames)
{
    constexpr int FILES = 3000;
    for (const int fail_at : {0, 1, 1700}) {
        SCOPED_TRACE("rename refused: " + std::to_string(fail_at));
        TempDir dir;
        std::vector<Change> changes;
        for (int i = 0; i < FILES; ++i) {
            const std::string name = std::to_string(i) + "-σοφός";
            dir.file(name);
            changes.push_back({FilePath(dir / name), FilePath(dir / ("n" + name))});
        }
        ReadBesideFileSystem fs;
        fs.fail_at = fail_at;
        // What the list held before the batch stays in front.
        std::vector<FileIdentity> files{FileIdentity{.size = 42}};
        const BatchResult result = apply_changes(changes, fs, &files);
        const std::size_t done = fail_at == 0 ? FILES : static_cast<std::size_t>(fail_at - 1);
        EXPECT_EQ(result.done, done);
        ASSERT_EQ(files.size(), done + 1);
        EXPECT_EQ(files[0].size, 42u);
        SystemFileSystem system;
        std::set<std::uint64_t> numbers;
        for (std::size_t i = 0; i < done; ++i) {
            const FileIdentity& read = files[i + 1];
            ASSERT_EQ(read, system.identity(changes[i].to.native())) << i;
            EXPECT_EQ(read.kind, FileIdentity::Kind::File);
            numbers.insert(read.index);
        }
        EXPECT_EQ(numbers.size(), done) << "each file read at its own new name";
        if (done > 0) {
            EXPECT_NE(fs.reading, fs.renaming) << "read on a thread of its own";
        }
    }
}

TEST(BuildPlan, NumbersByPositionAndStopsAtAFailingName)
{
    const std::vector<FilePath> files{FilePath(at("/p/b")), FilePath(at("/p/e"))};
    const auto numbered = [](std::string_view name, std::uint64_t sequence) -> Result<Text> {
        return decode_name(name) + sequence_text(sequence);
    };
    const Result<RenamePlan> plan = build_plan(files, numbered);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ((*plan)[0].new_name, U"b001");
    EXPECT_EQ((*plan)[1].new_name, U"e002");
    EXPECT_EQ(preview_row((*plan)[1]), U"e  ->  e002");

    const auto failing = [](std::string_view, std::uint64_t) -> Result<Text> {
        return Error{COUNT_NOT_A_NUMBER, "Mid chars is not a number: \"abc\""};
    };
    EXPECT_EQ(build_plan(files, failing).error().message, "Mid chars is not a number: \"abc\"");
}

}  // namespace
}  // namespace quorvane
