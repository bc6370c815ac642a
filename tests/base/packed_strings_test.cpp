// Strings in one buffer: each string reads back as written, the empty ones
// and the first included, after the list is narrowed, grown past a huge
// page or written in parts, and strings in fixed room stay where they are.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/packed_strings.hpp"

namespace quorvane {
namespace {

template <class Strings>
std::vector<std::string> all_of(const Strings& strings)
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < strings.size(); ++i) {
        out.emplace_back(strings[i]);
    }
    return out;
}

template <class End>
void check_edits()
{
    // Empty strings first, between others and last; a NUL is a byte.
    const std::vector<std::string> written{"", "a", "", "", "long name.pdf", std::string("x\0y", 3),
                                           ""};
    PackedStrings<End> strings;
    for (const std::string& string : written) {
        strings.push_back(string);
    }
    EXPECT_EQ(all_of(strings), written);

    // A string written in parts, and one written and dropped, which leaves
    // an empty string.
    strings.write("sub/");
    strings.write_with(5, [](std::string& text) { text += "f.txt"; });
    EXPECT_EQ(strings.written(), "sub/f.txt");
    strings.end_string();
    strings.write("dropped");
    strings.unwrite();
    strings.end_string();
    EXPECT_EQ(strings[7], "sub/f.txt");
    EXPECT_EQ(strings[8], "");

    // The first string kept and others moved up over dropped ones.
    strings.keep({1, 0, 1, 0, 1, 1, 0, 1, 1});
    const std::vector<std::string> kept{"",          "", "long name.pdf", std::string("x\0y", 3),
                                        "sub/f.txt", ""};
    EXPECT_EQ(all_of(strings), kept);
    EXPECT_EQ(strings.text().size(), 9u + 3u + 13u);

    strings.pop_back();
    strings.pop_back();
    PackedStrings<End> more;
    more.push_back("");
    more.push_back("g");
    strings.append(more);
    EXPECT_EQ(all_of(strings),
              (std::vector<std::string>{"", "", "long name.pdf", std::string("x\0y", 3), "", "g"}));
    strings.keep(std::vector<char>(strings.size(), 0));
    EXPECT_TRUE(strings.empty());
    EXPECT_TRUE(strings.text().empty());
}

TEST(PackedStrings, ReadBackAsWrittenThroughEveryEdit)
{
    check_edits<std::size_t>();
    check_edits<std::uint32_t>();
}

// The text of string i: its number and a length that varies with it.
std::string numbered(std::size_t i)
{
    return std::to_string(i) + std::string(i % 37, 'a' + i % 26);
}

TEST(PackedStrings, KeepEveryStringAsTheBufferGrowsPastAHugePage)
{
    // Reserved room too small, and strings past 4 MB: the text moves at
    // least once to room in huge pages.
    PackedStrings<> strings;
    strings.reserve(10, 100);
    std::size_t count = 0;
    while (strings.text().size() < (std::size_t{4} << 20)) {
        strings.push_back(numbered(count++));
    }
    ASSERT_EQ(strings.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(strings[i], numbered(i)) << i;
    }
}

TEST(PackedStrings, InFixedRoomStayWhereTheyAreWritten)
{
    PackedStrings<std::uint32_t, BlockText> strings{BlockText(64 * 1024)};
    const std::size_t room = strings.room();
    ASSERT_GE(room, 64u * 1024);
    strings.push_back("first");
    const char* const first = strings[0].data();
    std::size_t count = 1;
    while (strings.room() >= numbered(count).size()) {
        strings.push_back(numbered(count++));
    }
    EXPECT_LT(strings.room(), numbered(count).size());
    EXPECT_EQ(strings.text().size() + strings.room(), room);
    EXPECT_EQ(strings[0].data(), first);
    EXPECT_EQ(strings[0], "first");
    for (std::size_t i = 1; i < count; ++i) {
        ASSERT_EQ(strings[i], numbered(i)) << i;
    }
}

}  // namespace
}  // namespace quorvane
