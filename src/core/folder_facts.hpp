#pragma once

// What the check of a plan learns about each folder the plan renames in:
// the longest name it takes, whether it tells letter case apart, and its
// entries where they must be read.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/work_progress.hpp"
#include "platform/file_system.hpp"
#include "platform/paths.hpp"
#include "platform/rename.hpp"
#include "platform/text.hpp"

namespace quorvane {

// What the check learns about one folder of the plan. The facts of all
// folders are asked of the file system together, many at once where the
// volume makes lookups wait (RenameFileSystem::run_each), before they are
// needed: each folder's name limit and letter case before the names are
// checked, and the entries of those folders where a destination was found
// before the destinations are judged.
class FolderFacts {
public:
    explicit FolderFacts(std::string folder)
        : folder_(std::move(folder)), prefix_(join_path(folder_, ""))
    {
    }

    // What join_path puts in front of a name in this folder.
    const std::string& prefix() const { return prefix_; }

    // Notes that the plan's entry at `position` is the file `name` of this
    // folder. The folder's letter case is learnt from the first name that
    // has letters with another case.
    void note_file(std::size_t position, std::string_view name);

    // Asks `fs` for the longest name the folder takes and for its letter
    // case.
    void learn(RenameFileSystem& fs)
    {
        name_limit_ = fs.name_limit(folder_);
        if (learnt_at_ != NOT_LEARNT) {
            learn_case(fs);
        }
    }

    NameLimit name_limit() const { return name_limit_; }

    // Whether names that differ only in case may be one entry here, as far
    // as the check has come at the plan's entry at `position`. Until the
    // folder has shown that it tells case apart, they are taken to be, so
    // that such names are refused rather than left to fail halfway through
    // the batch; it shows that at the first file whose name has letters with
    // another case.
    bool may_ignore_case(std::size_t position) const
    {
        return position < learnt_at_ || letter_case_ != LetterCase::Told;
    }

    // Whether something found at `to` might be the file `from` itself, so
    // that the folder's entries must tell (both names in this folder).
    static bool may_be_the_file_itself(std::string_view from, std::string_view to)
    {
        return fold_case(decode_name(to)) == fold_case(decode_name(from));
    }

    // Whether the entry at `to` is the file `from` itself, given that both
    // names are in this folder and something exists at `to`.
    bool is_the_file_itself(RenameFileSystem& fs, std::string_view from, std::string_view to);

    // Whether the folder's entries are still to be read and no one has said
    // so yet; true once.
    bool take_entries_to_read() { return !entries_read_ && !std::exchange(entries_wanted_, true); }

    // Reads the folder's entries, unless they have been read.
    bool read_entries(RenameFileSystem& fs);

private:
    // Learns whether the folder finds a name under another spelling, by
    // looking up the probe, another spelling of an entry of the folder.
    // Nothing found there proves that the folder tells case apart.
    // Something found is the file itself unless the folder's entries hold
    // that spelling too. A lookup that fails proves nothing: the folder
    // stays one that may ignore case. Whatever made it fail, the
    // destinations' own lookups meet it too, or pass.
    void learn_case(RenameFileSystem& fs);

    static constexpr std::size_t NOT_LEARNT = static_cast<std::size_t>(-1);

    std::string folder_;
    std::string prefix_;
    NameLimit name_limit_;
    // Unproven: the probe's lookup failed.
    enum class LetterCase { Unknown, Told, Ignored, Unproven };
    LetterCase letter_case_ = LetterCase::Unknown;
    // The position of the file the letter case is learnt from, and the
    // spelling of its name that is looked up.
    std::size_t learnt_at_ = NOT_LEARNT;
    std::string probe_;
    bool entries_read_ = false;
    bool entries_wanted_ = false;
    bool readable_ = false;
    std::unordered_set<std::string> exact_;
    std::unordered_multimap<std::string, std::string> folded_;
};

// The facts of every folder of one plan; plans mostly hold one folder, or
// runs of files of one folder, so the last one is kept at hand.
class PlanFolders {
public:
    FolderFacts& of(std::string_view folder)
    {
        if (last_ == nullptr || folder != last_folder_) {
            last_folder_ = folder;
            const auto [at, added] = folders_.try_emplace(std::string(folder), std::string(folder));
            last_ = &at->second;
            if (added) {
                in_order_.push_back(last_);
            }
        }
        return *last_;
    }

    // Each folder, in the order of its first file in the plan.
    const std::vector<FolderFacts*>& in_order() const { return in_order_; }

private:
    std::unordered_map<std::string, FolderFacts> folders_;
    std::vector<FolderFacts*> in_order_;
    std::string last_folder_;
    FolderFacts* last_ = nullptr;
};

// Asks `fs` for the facts of each of `folders` with learn(fs, folder), many
// folders at once where lookups wait, until `progress` asks to stop.
template <class Learn>
void learn_each(RenameFileSystem& fs, const std::vector<FolderFacts*>& folders,
                const WorkProgress* progress, Learn learn)
{
    fs.run_each(
        folders.size(), [&](RenameFileSystem& own, std::size_t i) { learn(own, *folders[i]); },
        progress);
}

}  // namespace quorvane
