// The scan when the system cannot start the helper thread that sorts half of
// a large listing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/working_list.hpp"
#include "file_vectors.hpp"
#include "temp_dir.hpp"
#include "thread_start_fault.hpp"

namespace quorvane {
namespace {

using testing::scan_files;
using testing::TempDir;

std::vector<std::string> relative_names(const std::vector<FilePath>& files,
                                        const std::string& folder)
{
    std::vector<std::string> names;
    for (const FilePath& file : files) {
        names.push_back(file.native().substr(folder.size() + 1));
    }
    return names;
}

TEST(Scan, SortsALargeListingOnOneThreadWhenNoThreadCanStart)
{
    // Large enough that the sort splits the listing between two threads.
    TempDir dir;
    constexpr int FILES = 25'000;
    std::vector<std::string> expected;
    for (int i = FILES; i-- > 0;) {
        const std::string name = "f" + std::to_string(100'000 + i) + (i % 2 ? ".TXT" : ".txt");
        const int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());

    Result<std::vector<FilePath>> files = std::vector<FilePath>{};
    {
        const testing::FailingThreadStarts failing;
        files = scan_files(decode_name(dir.path()), Walk::Flat, U"");
        EXPECT_GT(failing.refused(), 0);
    }
    ASSERT_TRUE(files.ok());
    EXPECT_EQ(relative_names(*files, dir.path()), expected);
}

}  // namespace
}  // namespace quorvane
