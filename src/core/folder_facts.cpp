/*
 * Works out how a folder treats letter case and whether a name found in it is a given file under
 * another spelling. A respelled file name serves as a probe: looking it up shows whether the
 * volume matches it. Both questions may need the folder's entries, which are listed once and kept
 * in an exact and a folded form.
 */
#include "core/folder_facts.hpp"

#include <iterator>

namespace quorvane {

namespace {

// The ASCII letters of `name` in their other case when it holds any, else
// every cased letter: a spelling that a volume ignoring case finds as
// `name`, even one that folds ASCII letters only.
std::string probe_spelling(const std::string& name)
{
    std::string probe = name;
    bool changed = false;
    for (char& c : probe) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            // ASCII cases differ in this one bit: 'a' 0x61 becomes 'A' 0x41, and back.
            c = static_cast<char>(c ^ 0x20);
            changed = true;
        }
    }
    return changed ? probe : encode_name(other_case(decode_name(name)));
}

}  // namespace

void FolderFacts::note_file(std::size_t position, std::string_view name)
{
    if (learnt_at_ != NOT_LEARNT) {
        return;
    }
    std::string probe = probe_spelling(std::string(name));
    // A name without cased letters, such as "123", proves nothing, so a later file gets its turn.
    if (probe != name) {
        learnt_at_ = position;
        probe_ = std::move(probe);
    }
}

bool FolderFacts::is_the_file_itself(RenameFileSystem& fs, std::string_view from,
                                     std::string_view to)
{
    const Text folded = fold_case(decode_name(to));
    // Names are compared first, so the folder is listed only when they match ignoring case.
    if (folded != fold_case(decode_name(from)) || !read_entries(fs) ||
        exact_.contains(std::string(to))) {
        return false;
    }
    const auto [first, last] = folded_.equal_range(encode_name(folded));
    // With both "a.txt" and "A.txt" present the range holds two entries, and neither is accepted.
    return std::distance(first, last) == 1 && first->second == from;
}

bool FolderFacts::read_entries(RenameFileSystem& fs)
{
    if (!entries_read_) {
        // Set before listing, so a failure is remembered and not retried.
        entries_read_ = true;
        Result<std::vector<std::string>> entries = fs.entries(folder_);
        readable_ = entries.ok();
        if (readable_) {
            for (std::string& name : std::move(entries).value()) {
                // Must copy the name before the next line moves it away.
                folded_.emplace(encode_name(fold_case(decode_name(name))), name);
                exact_.insert(std::move(name));
            }
        }
    }
    return readable_;
}

void FolderFacts::learn_case(RenameFileSystem& fs)
{
    const Lookup probed = fs.exists(join_path(folder_, probe_));
    if (probed.failed()) {
        letter_case_ = LetterCase::Unproven;
        return;
    }
    // A probe listed under its exact spelling is a separate file, so finding it does not show that
    // case is ignored.
    letter_case_ = probed.found() && !(read_entries(fs) && exact_.contains(probe_))
                       ? LetterCase::Ignored
                       : LetterCase::Told;
}

}  // namespace quorvane
