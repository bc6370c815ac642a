/*
 * Turns selected row ranges into positions in the working list, and positions into a vector of
 * their paths. files_at checks no position itself, so it needs ones made for the same list.
 */
#include "core/selection.hpp"

#include <numeric>

#include "base/memory.hpp"
#include "core/errors.hpp"
#include "core/messages.hpp"

namespace quorvane {

Result<std::vector<std::size_t>> selected_indices(std::size_t file_count,
                                                  std::span<const std::pair<int, int>> ranges)
{
    std::vector<std::size_t> selected;
    if (ranges.empty()) {
        reserve_in_huge_pages(selected, file_count);
        selected.resize(file_count);
        std::iota(selected.begin(), selected.end(), std::size_t{0});
        return selected;
    }
    std::size_t count = 0;
    for (const auto& [first, last] : ranges) {
        // The first two tests leave `last` at zero or more, so the cast keeps its value.
        if (first < 0 || last < first || static_cast<std::size_t>(last) >= file_count) {
            return Error{LIST_OUT_OF_STEP, messages::LIST_OUT_OF_STEP_TEXT};
        }
        // Both ends count: with 10 files, (2, 4) and (7, 7) give 3 + 1 = 4 rows, while (8, 10)
        // fails above.
        count += static_cast<std::size_t>(last - first) + 1;
    }
    reserve_in_huge_pages(selected, count);
    for (const auto& [first, last] : ranges) {
        for (auto row = static_cast<std::size_t>(first); row <= static_cast<std::size_t>(last);
             ++row) {
            selected.push_back(row);
        }
    }
    return selected;
}

std::vector<FilePath> files_at(const PathList& files, const std::vector<std::size_t>& positions)
{
    std::vector<FilePath> picked;
    picked.reserve(positions.size());
    for (const std::size_t i : positions) {
        picked.push_back(files[i]);
    }
    return picked;
}

}  // namespace quorvane
