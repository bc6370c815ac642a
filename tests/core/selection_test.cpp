#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/selection.hpp"
#include "temp_dir.hpp"

namespace quorvane {
namespace {

using testing::natives;

// The files of the selected rows, as the window picks them from its list:
// those rows alone, or every file when none is selected.
TEST(Selection, SelectedRowsOrEveryFile)
{
    PathList files("/d/");
    for (const char* path : {"/d/a", "/d/b", "/d/c", "/d/sub/d", "/d/e"}) {
        files.push_back(path);
    }
    const struct {
        std::vector<std::pair<int, int>> rows;
        std::vector<std::string> paths;
    } cases[] = {
        {{{1, 1}, {4, 4}}, {"/d/b", "/d/e"}},
        {{{0, 2}}, {"/d/a", "/d/b", "/d/c"}},
        {{}, {"/d/a", "/d/b", "/d/c", "/d/sub/d", "/d/e"}},
    };
    for (const auto& c : cases) {
        const Result<std::vector<std::size_t>> selected = selected_indices(files.size(), c.rows);
        ASSERT_TRUE(selected.ok());
        EXPECT_EQ(natives(files_at(files, *selected)), c.paths);
    }
    EXPECT_TRUE(selected_indices(0, std::span<const std::pair<int, int>>{}).value().empty());
}

// Rows given as ranges, first and last: each row of each range, and a range
// reaching past the list an error.
TEST(Selection, RangesOfRowsAreEachOfTheirRows)
{
    const std::pair<int, int> ranges[] = {{0, 1}, {3, 3}, {5, 7}};
    EXPECT_EQ(selected_indices(8, ranges).value(), (std::vector<std::size_t>{0, 1, 3, 5, 6, 7}));
    EXPECT_EQ(selected_indices(3, std::span<const std::pair<int, int>>{}).value(),
              (std::vector<std::size_t>{0, 1, 2}));
    for (const std::pair<int, int>& wrong : {std::pair{6, 8}, std::pair{-1, 0}, std::pair{4, 3}}) {
        const std::pair<int, int> with_wrong[] = {{0, 1}, wrong};
        const Result<std::vector<std::size_t>> out_of_step = selected_indices(8, with_wrong);
        ASSERT_FALSE(out_of_step.ok());
        EXPECT_EQ(out_of_step.error().kind, LIST_OUT_OF_STEP);
    }
}

TEST(Selection, FilesAtPositionsAreThoseEntries)
{
    PathList files("/d/");
    for (const char* path : {"/d/a", "/d/sub/b", "/d/c"}) {
        files.push_back(path);
    }
    const struct {
        std::vector<std::size_t> positions;
        std::vector<std::string> paths;
    } cases[] = {
        {{0, 1, 2}, {"/d/a", "/d/sub/b", "/d/c"}},
        {{1, 2}, {"/d/sub/b", "/d/c"}},
        {{0}, {"/d/a"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(natives(files_at(files, c.positions)), c.paths);
    }
}

}  // namespace
}  // namespace quorvane
