// Every message that names files shows each name with its marks: a line
// feed in a name cannot add a line of the name's choosing to the program's
// message, a direction control cannot turn the text around it, and a byte
// that is not UTF-8 is named instead of lost.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/apply_changes.hpp"
#include "core/check_plan.hpp"
#include "core/journal.hpp"
#include "core/messages.hpp"
#include "core/rename_plan.hpp"
#include "core/undo.hpp"
#include "core/unfinished_batch.hpp"
#include "platform/system_error.hpp"
#include "posix_paths.hpp"
#include "system_errors.hpp"

namespace quorvane {
namespace {

using testing::at;
using testing::REFUSED;
using testing::REFUSED_TEXT;

const std::string NAME =
    "a\nOK \xE2\x80\xAE"
    "fdp.exe\xE9";
const std::string SHOWN = "a<U+000A>OK <U+202E>fdp.exe<0xE9>";

TEST(Messages, ListNamesWithTheirMarks)
{
    const std::string path = at("/p/") + NAME;
    const std::string shown = at("/p/") + SHOWN;
    const std::string other = at("/p/x\xE2\x80\x8By");
    const std::string other_shown = at("/p/x<U+200B>y");
    const Text new_name = U"new\u2066name\u2069";

    const struct {
        std::string message;
        std::string expected;
    } cases[] = {
        {messages::conflicts({decode_name(path), decode_name(other)}),
         "Rename cancelled: destination name conflict detected.\n\n" + shown + "\n" + other_shown},
        {messages::invalid_names({preview_row({FilePath(path), new_name})}),
         "Rename cancelled: invalid new name.\n\n" + SHOWN + "  ->  new<U+2066>name<U+2069>"},
        {messages::cannot_check({failed_lookup_line(path, SystemError(REFUSED))}),
         "Rename cancelled: cannot check the new name.\n\n" + shown + ": " + REFUSED_TEXT},
        {messages::stopped(1, rename_error(SystemError(REFUSED), path, other)),
         "Rename stopped after 1 file(s).\n\n" + REFUSED_TEXT + " (error " +
             std::to_string(REFUSED) + "): '" + shown + "' -> '" + other_shown + "'"},
        {messages::undo_cancelled({decode_name(path)}),
         messages::undo_cancelled({}) + "\n" + shown},
        {messages::unfinished(4, path, 2),
         "A batch of 4 renames in " + shown +
             " did not finish: 2 file(s) have their new name.\n\nRename them back now?"},
        {messages::unfinished_taking_back(4, path, 1),
         "Taking back a batch of 4 renames in " + shown +
             " did not finish: 1 file(s) are back at their old name.\n\nFinish taking it back "
             "now?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, c.expected);
    }
}

}  // namespace
}  // namespace quorvane
