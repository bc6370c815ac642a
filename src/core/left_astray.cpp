/*
 * Finds out under which name a file really lies when that may not be the one a rename asked for,
 * and words it for the user. where_left looks at a single change and picks its test by the
 * change's kind; spelled_otherwise goes through the changes done, folder by folder, against each
 * folder's entries. Both only ask the file system and rename nothing. What cannot be listed yields
 * no line.
 */
#include "core/left_astray.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/check_plan.hpp"
#include "core/messages.hpp"
#include "platform/rename_steps.hpp"
#include "platform/text.hpp"

namespace quorvane {
namespace {

std::optional<std::string> left_under_temporary(const Change& change, RenameFileSystem& fs)
{
    const std::string folder(change.from.folder());
    const Result<std::vector<std::string>> names = fs.entries(folder);
    if (!names) {
        return std::nullopt;
    }
    const auto spelled = [&](std::string_view name) {
        return std::find(names->begin(), names->end(), name) != names->end();
    };
    // The listed names are compared byte for byte, because a lookup in a folder that ignores case
    // would find the file under either spelling. If one of the two is listed, the file is not
    // astray.
    if (spelled(change.from.name()) || spelled(change.to.name())) {
        return std::nullopt;
    }
    const std::uint64_t process = process_id();
    for (const std::string& name : *names) {
        // Both names are tried, as the temporary name may have been formed from either; the
        // process id limits the match to this process's own.
        if (is_temporary_name_of(name, change.from.name(), process) ||
            is_temporary_name_of(name, change.to.name(), process)) {
            const std::string path = change.from.native().substr(0, change.from.native().size() -
                                                                        change.from.name().size()) +
                                     name;
            return messages::now_named(change.from.native(), path);
        }
    }
    return std::nullopt;
}

// Compares what the file system finds at the old and the new name, and gives a line only if that
// is one file under both.
std::optional<std::string> left_under_both_names(const Change& change, RenameFileSystem& fs)
{
    const FileIdentity old_name = fs.identity(change.from.native());
    const FileIdentity new_name = fs.identity(change.to.native());
    if (!one_file_under_both(old_name, new_name)) {
        return std::nullopt;
    }
    return messages::now_also_named(change.from.native(), change.to.native());
}

}  // namespace

std::vector<std::string> spelled_otherwise(const std::vector<Change>& changes, std::size_t done,
                                           RenameFileSystem& fs)
{
    // The renames of each folder, in the order their folders come.
    std::vector<std::string_view> folders;
    // The map has no order of its own, so `folders` keeps it. The keys are views, so `changes`
    // must stay as it is while they are in use.
    std::unordered_map<std::string_view, std::vector<std::size_t>> in_folder;
    for (std::size_t i = 0; i < done && i < changes.size(); ++i) {
        const std::string_view folder = changes[i].to.folder();
        auto [at, added] = in_folder.try_emplace(folder);
        if (added) {
            folders.push_back(folder);
        }
        at->second.push_back(i);
    }
    std::vector<std::string> lines;
    for (const std::string_view folder : folders) {
        const std::string path(folder);
        const NameLimit names = fs.name_limit(path);
        // Folders that neither count names in UTF-16 units nor take Unicode only are passed over
        // without the cost of listing them.
        if (names.unit != NameUnit::Utf16Units && !names.unicode_only) {
            continue;
        }
        const Result<std::vector<std::string>> entries = fs.entries(path);
        if (!entries) {
            continue;  // what cannot be listed proves nothing either way
        }
        // This set and by_folded hold views into `entries`, which must therefore outlive them.
        const std::unordered_set<std::string_view> spelled(entries->begin(), entries->end());
        std::unordered_map<Text, std::string_view> by_folded;
        for (const std::size_t i : in_folder[folder]) {
            const Change& change = changes[i];
            if (spelled.contains(change.to.name())) {
                continue;
            }
            // Built at the folder's first name that is not listed as asked, then reused, so a
            // folder where all names are right never pays for it. Of entries that fold alike, the
            // first listed is kept.
            if (by_folded.empty()) {
                for (const std::string& entry : *entries) {
                    by_folded.emplace(fold_case(decode_name(entry)), entry);
                }
            }
            // A name asked as B.txt and listed as b.txt is found here; one with no match gives no
            // line. The limit counts the lines of all folders together.
            const auto found = by_folded.find(fold_case(decode_name(change.to.name())));
            if (found != by_folded.end() && lines.size() < MAX_LISTED) {
                lines.push_back(messages::spelled_as(
                    change.to.native(), change.to.native().substr(0, change.to.native().size() -
                                                                         change.to.name().size()) +
                                            std::string(found->second)));
            }
        }
    }
    return lines;
}

// A respelling needs its own test: where case is ignored, its old and new names both lead to the
// one file even when all went well, so comparing identities would tell nothing.
std::optional<std::string> where_left(const Change& change, RenameFileSystem& fs)
{
    return change.kind == Change::Kind::Respelling ? left_under_temporary(change, fs)
                                                   : left_under_both_names(change, fs);
}

}  // namespace quorvane
