#pragma once

// Many strings in one buffer: their characters one after the other, and
// where each of them ends. A million strings then take about the bytes of
// their text and one number each, not a string object and a heap block
// each, and a pass over them reads memory in order.

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory.hpp"

namespace quorvane {

// Room of a fixed size for text, in a LargeBlock: text written there never
// moves, for strings that are written into one block after another rather
// than copied to a larger buffer as they grow.
class BlockText {
public:
    BlockText() = default;
    // Room for at least `capacity` characters (whole huge pages for a large
    // block).
    explicit BlockText(std::size_t capacity) : capacity_(capacity), block_(capacity_) {}
    // Moved from, it holds no room.
    BlockText(BlockText&& other) noexcept
        : capacity_(std::exchange(other.capacity_, 0)),
          block_(std::move(other.block_)),
          size_(std::exchange(other.size_, 0))
    {
    }
    BlockText& operator=(BlockText&& other) noexcept
    {
        capacity_ = std::exchange(other.capacity_, 0);
        block_ = std::move(other.block_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    const char* data() const { return block_.get(); }
    char* data() { return block_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

    // Adds `count` characters; they must fit.
    void append(const char* chars, std::size_t count)
    {
        assert(count <= capacity_ - size_);
        std::memcpy(block_.get() + size_, chars, count);
        size_ += count;
    }
    // Drops the characters from `size` on.
    void resize(std::size_t size)
    {
        assert(size <= size_);
        size_ = size;
    }

private:
    std::size_t capacity_ = 0;  // before block_, which rounds it up
    LargeBlock block_;
    std::size_t size_ = 0;
};

// Strings of bytes in one buffer, string i ending where ends()[i] says.
// `End` is the type of those numbers: a list whose text stays below 4 GiB
// saves half their memory with std::uint32_t. `Text` holds the characters:
// a std::string grows as strings are added, moving to room in huge pages
// once it is that large (make_room_in_huge_pages); a BlockText has a fixed
// room, and the caller adds only what fits (room()).
template <class End = std::size_t, class Text = std::string>
class PackedStrings {
    static_assert(std::is_unsigned_v<End>);
    static constexpr bool GROWS = std::is_same_v<Text, std::string>;
    static_assert(GROWS || std::is_same_v<Text, BlockText>);

public:
    PackedStrings() = default;
    // Strings written into `text`, room of a fixed size.
    explicit PackedStrings(Text text) : text_(std::move(text)) {}

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }

    std::string_view operator[](std::size_t i) const
    {
        const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
        return {text_.data() + begin, ends_[i] - begin};
    }

    // The characters of every string one after the other, and where each
    // string ends in them.
    std::string_view text() const { return {text_.data(), text_.size()}; }
    std::span<const End> ends() const { return ends_; }

    // How many more characters fixed room takes.
    std::size_t room() const { return text_.capacity() - text_.size(); }

    void push_back(std::string_view string)
    {
        write(string);
        end_string();
    }

    // A string can be written in place, in parts: the characters written
    // follow those of the last string, and end_string makes them the next
    // string.
    void write(std::string_view part)
    {
        make_room_for_text(part.size());
        text_.append(part.data(), part.size());
    }
    // Has `append` write the next part: append(text) adds characters to
    // the end of `text`, a std::string, about `bound` of them (room for that
    // many is made first).
    template <class Append>
    void write_with(std::size_t bound, Append append)
    {
        make_room_for_text(bound);
        append(text_);
    }
    // What was written since the last string ended.
    std::string_view written() const { return text().substr(last_end()); }
    // Drops what was written since the last string ended.
    void unwrite() { text_.resize(last_end()); }
    void end_string()
    {
        make_room_in_huge_pages(ends_, 1);
        ends_.push_back(static_cast<End>(text_.size()));
    }

    // Adds the strings of `other`.
    void append(const PackedStrings& other)
    {
        make_room_in_huge_pages(ends_, other.size());
        make_room_for_text(other.text_.size());
        const std::size_t offset = text_.size();
        text_.append(other.text_.data(), other.text_.size());
        for (const End end : other.ends_) {
            ends_.push_back(static_cast<End>(offset + end));
        }
    }

    void pop_back()
    {
        ends_.pop_back();
        text_.resize(last_end());
    }

    // Room for `strings` strings of `chars` characters in all, in huge pages
    // where the room spans some. A fixed text has its room already.
    void reserve(std::size_t strings, std::size_t chars)
    {
        reserve_in_huge_pages(ends_, strings);
        if constexpr (GROWS) {
            reserve_in_huge_pages(text_, chars);
        }
    }

    // Keeps the strings whose flag in `kept` (one for each string) is set,
    // in order, moving their characters up in place.
    void keep(const std::vector<char>& kept)
    {
        char* const chars = text_.data();
        std::size_t write = 0;
        std::size_t begin = 0;
        std::size_t strings = 0;
        for (std::size_t i = 0; i < ends_.size(); ++i) {
            const std::size_t end = ends_[i];
            if (kept[i]) {
                if (write != begin) {
                    std::copy(chars + begin, chars + end, chars + write);
                }
                write += end - begin;
                ends_[strings++] = static_cast<End>(write);
            }
            begin = end;
        }
        text_.resize(write);
        ends_.resize(strings);
    }

private:
    std::size_t last_end() const { return ends_.empty() ? 0 : ends_.back(); }

    void make_room_for_text([[maybe_unused]] std::size_t chars)
    {
        if constexpr (GROWS) {
            make_room_in_huge_pages(text_, chars);
        } else {
            assert(chars <= room());
        }
    }

    Text text_;
    std::vector<End> ends_;
};

}  // namespace quorvane
