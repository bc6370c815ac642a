#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>

#include "platform/rename.hpp"
#include "platform/rename_steps.hpp"
#include "platform/system_error.hpp"

namespace quorvane {
namespace {

constexpr std::string_view TEMPORARY_MARK = ".quorvane-renaming-";
// The bytes of a name that the short form of its temporary name keeps, cut
// before a character that they would split.
constexpr std::size_t SHORT_FORM_BYTES = 32;

std::string_view short_form_of(std::string_view name)
{
    std::size_t end = std::min(name.size(), SHORT_FORM_BYTES);
    while (end > 0 && end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    return name.substr(0, end);
}

// Tries temporary names until one is free; gives no error with `name` set, or the
// error of the first rename that failed for another reason than a taken name.
// A name too long to take the ending is tried in the short form.
SystemError rename_to_temporary(const FolderHandle& folder, const char* from, std::string& name,
                                const RenameCalls& calls)
{
    static std::atomic<unsigned> counter{0};
    constexpr int ATTEMPTS = 100;
    SystemError error;
    bool short_form = false;
    for (int i = 0; i < ATTEMPTS; ++i) {
        name = temporary_name(from, process_id(), counter++, short_form);
        error = rename_without_replacing(folder, from, name.c_str(), calls);
        if (error == NAME_TOO_LONG_ERROR && !short_form) {
            short_form = true;
            continue;
        }
        if (!is_taken(error)) {
            break;
        }
    }
    return error;
}

// Gives `from` the name `to` through a temporary name; the file is back
// under `from` when the second step fails.
SystemError through_temporary(const FolderHandle& folder, const char* from, const char* to,
                              const RenameCalls& calls)
{
    std::string temporary;
    if (const SystemError error = rename_to_temporary(folder, from, temporary, calls)) {
        return error;
    }
    const SystemError error = rename_without_replacing(folder, temporary.c_str(), to, calls);
    if (error) {
        // Put the file back under its old name. Should that fail too, the
        // file keeps the temporary name, which holds its own: the batch
        // finds it there by that, says so and keeps its record.
        static_cast<void>(rename_without_replacing(folder, temporary.c_str(), from, calls));
    }
    return error;
}

}  // namespace

std::string temporary_name(std::string_view name, std::uint64_t process, unsigned number,
                           bool short_form)
{
    std::string made(short_form ? short_form_of(name) : name);
    made += TEMPORARY_MARK;
    made += std::to_string(process);
    made += '-';
    made += std::to_string(number);
    return made;
}

namespace {

// Whether `entry` is `start` followed by the ending of a temporary name of
// `process` (the mark, the process, "-" and a number).
bool temporary_after(std::string_view entry, std::size_t start, std::uint64_t process)
{
    const std::string ending = std::string(TEMPORARY_MARK) + std::to_string(process) + "-";
    if (entry.size() <= start + ending.size() || entry.substr(start, ending.size()) != ending) {
        return false;
    }
    const std::string_view number = entry.substr(start + ending.size());
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_temporary_name_of(std::string_view entry, std::string_view name, std::uint64_t process)
{
    for (const std::string_view start : {name, short_form_of(name)}) {
        if (entry.starts_with(start) && temporary_after(entry, start.size(), process)) {
            return true;
        }
    }
    return false;
}

bool is_temporary_name(std::string_view entry, std::uint64_t process)
{
    const std::size_t mark = entry.rfind(TEMPORARY_MARK);
    return mark != std::string_view::npos && temporary_after(entry, mark, process);
}

SystemError change_spelling(const FolderHandle& folder, const char* from, const char* to,
                            const RenameCalls& calls)
{
    // On a volume that ignores case the direct rename mostly fails, since
    // the new spelling finds the file; where it succeeds the system may
    // still have done nothing, taking both names for one entry (some file
    // systems, and Wine, report success and keep the old spelling).
    const SystemError direct = rename_without_replacing(folder, from, to, calls);
    if (!direct && spelled_so(folder, to)) {
        return {};
    }
    if (direct && !is_taken(direct)) {
        return direct;
    }
    if (const SystemError error = through_temporary(folder, from, to, calls)) {
        return error;
    }
    if (spelled_so(folder, to)) {
        return {};
    }
    // The volume spells the name its own way (some store every name in
    // lower case). The file is found under either spelling; it is given its
    // old one back unless the folder shows that already.
    if (!spelled_so(folder, from)) {
        // Either way the file is found under both spellings; a failure here
        // leaves it under the new one, which the error below reports.
        static_cast<void>(through_temporary(folder, to, from, calls));
    }
    return SPELLING_NOT_KEPT_ERROR;
}

}  // namespace quorvane
