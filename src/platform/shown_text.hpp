#pragma once

// What a person is shown of a name or of a typed text. A character that
// shows nothing, shows something other than itself or rearranges what is
// around it would let a name hide what it is: an executable that reads as a
// PDF, two different names that look alike, a line feed that adds a line of
// the name's own choosing to a message. Such characters are shown as marks
// that name them instead:
//
// - control characters (C0, C1 and DEL): "<U+000A>";
// - every default-ignorable code point, the direction controls among them
//   (zero-width spaces and joiners, the soft hyphen, the tag characters,
//   variation selectors that stand alone), and the line and paragraph
//   separators U+2028 and U+2029, all by ICU's character properties;
// - a byte that is no part of a UTF-8 sequence: "<0xE9>". On Windows, where
//   names are UTF-16, an unpaired surrogate: "<U+D800>".
//
// What is meant stays: a joiner inside an emoji sequence and a variation
// selector that chooses an emoji's presentation keep the emoji whole.
// Combining marks, letters of every script, spaces and punctuation show as
// they are. Only the shown text changes; names and typed texts keep their
// code points everywhere else.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace quorvane {

// Shown text in UTF-8, with where its marks stand, so that a view can draw
// them apart from the text around them.
struct ShownText {
    struct Span {
        std::size_t begin;  // bytes of utf8
        std::size_t end;
        friend bool operator==(const Span&, const Span&) = default;
    };
    std::string utf8;
    std::vector<Span> marks;  // in order, none overlapping

    void clear()
    {
        utf8.clear();
        marks.clear();
    }
};

// Appends `text` as shown. `style` tells how a name's undecodable parts are
// named: on Posix each escaped byte is a byte mark; on Windows the escaped
// bytes of an encoded surrogate (how a path text carries an unpaired one)
// name the surrogate.
void append_shown(ShownText& out, TextView text, PathStyle style = NATIVE_PATH_STYLE);

// Appends a name or path given as its bytes: what append_shown gives for
// decode_name(bytes). Printable ASCII, the common case, is copied after one
// pass over it.
void append_shown_name(ShownText& out, std::string_view bytes, PathStyle style = NATIVE_PATH_STYLE);

// Appends the program's own text (UTF-8) as it is, without marks.
inline void append_plain(ShownText& out, std::string_view utf8) { out.utf8 += utf8; }

}  // namespace quorvane
