#include "core/unfinished_batch.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/apply_changes.hpp"
#include "core/messages.hpp"
#include "platform/paths.hpp"
#include "platform/rename_steps.hpp"

namespace quorvane {

namespace {

// What a file at a name where a rename may have reserved it holds.
enum class Held {
    Other,  // another program's file
    Ours,   // the placeholder text with the batch's token: its own, beyond doubt
    Empty,  // nothing, on a volume whose renames make placeholders: maybe one
            // cut short before its text, maybe another program's empty file
};

// Tells the placeholders of the batch of a record.
class Placeholders {
public:
    Placeholders(const JournalRecord& record, RenameFileSystem& fs)
        : token_(record.placeholder_token), fs_(fs)
    {
    }

    Held at(const std::string& path)
    {
        if (token_ != 0 && fs_.is_placeholder(path, token_)) {
            return Held::Ours;
        }
        const FileIdentity found = fs_.identity(path);
        if (found.kind != FileIdentity::Kind::File || found.size != 0) {
            return Held::Other;
        }
        const std::string_view folder = folder_of(path);
        auto known = through_placeholders_.find(folder);
        if (known == through_placeholders_.end()) {
            const std::string name(folder);
            known =
                through_placeholders_.emplace(name, fs_.renames_through_placeholders(name)).first;
        }
        return known->second ? Held::Empty : Held::Other;
    }

private:
    std::uint64_t token_;
    RenameFileSystem& fs_;
    std::map<std::string, bool, std::less<>> through_placeholders_;
};

// A leftover placeholder (or an empty file where one would be) and what it
// tells of its entry.
struct LeftPlaceholder {
    std::string path;
    std::size_t entry = 0;
    EntryState state = EntryState::Old;  // the entry's state with it removed
    std::string temporary;               // where the entry's file is, if under one
    Held held = Held::Ours;
};

// One folder's entries, as read_back lists them for its changes of case,
// and the temporary names of the batch's process among them.
struct FolderListing {
    std::set<std::string> names;
    std::vector<std::string> temporaries;
};

// The temporary name in `listing` that holds the file of `change`, or none.
const std::string* temporary_of(const FolderListing& listing, const Change& change,
                                std::uint64_t process)
{
    for (const std::string& name : listing.temporaries) {
        if (is_temporary_name_of(name, change.from.name(), process) ||
            is_temporary_name_of(name, change.to.name(), process)) {
            return &name;
        }
    }
    return nullptr;
}

}  // namespace

namespace {

// The folders of a batch's changes of case, each listed once: a change of
// case is told by the spelling among the folder's entries, since on a
// volume that ignores case both spellings find the file.
class FolderListings {
public:
    FolderListings(RenameFileSystem& fs, std::uint64_t process) : fs_(fs), process_(process) {}

    const FolderListing& of(std::string_view folder)
    {
        auto at = listed_.find(folder);
        if (at == listed_.end()) {
            FolderListing listing;
            if (Result<std::vector<std::string>> names = fs_.entries(std::string(folder))) {
                for (std::string& name : std::move(names).value()) {
                    if (is_temporary_name(name, process_)) {
                        listing.temporaries.push_back(name);
                    }
                    listing.names.insert(std::move(name));
                }
            }
            at = listed_.emplace(std::string(folder), std::move(listing)).first;
        }
        return at->second;
    }

private:
    RenameFileSystem& fs_;
    std::uint64_t process_;
    std::map<std::string, FolderListing, std::less<>> listed_;
};

// The entries found under both names (`at_both_names`): one file under
// both, a rename through a hard link cut short, or a file and a
// placeholder of the rename in progress, which goes to `placeholders`.
void tell_both_names(const JournalRecord& record, const std::vector<std::size_t>& at_both_names,
                     RenameFileSystem& fs, Placeholders& placeholder, BatchOnDisk& found,
                     std::vector<LeftPlaceholder>& placeholders)
{
    for (const std::size_t i : at_both_names) {
        const Change& change = record.changes[i];
        if (one_file_under_both(fs.identity(change.from.native()),
                                fs.identity(change.to.native()))) {
            found.states[i] = EntryState::BothNames;
        } else if (const Held at_new = placeholder.at(change.to.native()); at_new != Held::Other) {
            placeholders.push_back({change.to.native(), i, EntryState::Old, {}, at_new});
        } else if (const Held at_old = placeholder.at(change.from.native());
                   at_old != Held::Other) {
            placeholders.push_back({change.from.native(), i, EntryState::New, {}, at_old});
        }
    }
}

// One rename at a time can leave a placeholder: where more are found,
// something else made them, and none is taken for one. An empty file there
// is left where it is, and told of: nothing proves it the batch's. With
// one, the entry is where it would be with the placeholder gone.
void take_placeholders(std::vector<LeftPlaceholder> placeholders, BatchOnDisk& found)
{
    for (const LeftPlaceholder& placeholder : placeholders) {
        if (placeholder.held == Held::Empty) {
            found.empty_left.push_back(placeholder.path);
        }
    }
    if (placeholders.size() != 1) {
        return;
    }
    LeftPlaceholder& placeholder = placeholders.front();
    if (placeholder.held == Held::Ours) {
        found.placeholder = std::move(placeholder.path);
    }
    found.states[placeholder.entry] = placeholder.state;
    if (placeholder.state == EntryState::Temporary) {
        const auto later =
            std::find_if(found.temporaries.begin(), found.temporaries.end(),
                         [&](const UnderTemporary& at) { return at.entry > placeholder.entry; });
        found.temporaries.insert(later, {placeholder.entry, std::move(placeholder.temporary)});
    }
}

}  // namespace

// One pass over the entries, each kind of entry read where it stands, the
// entries found under both names and the placeholders dealt with after it
// (tell_both_names, take_placeholders).
BatchOnDisk read_back(const JournalRecord& record, RenameFileSystem& fs, WorkProgress* progress)
{
    BatchOnDisk found;
    found.states.assign(record.changes.size(), EntryState::Old);
    FolderListings listings(fs, record.process);
    // Where a rename reserves its new name with an empty placeholder first,
    // the one in progress when the batch (or its take-back) was cut short
    // holds its file at one name and the placeholder at the other; for a
    // change of case, one of them is a temporary name.
    std::vector<std::size_t> at_both_names;
    std::vector<LeftPlaceholder> placeholders;
    Placeholders placeholder(record, fs);
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        if (progress != nullptr) {
            if (progress->stop_requested()) {
                return found;  // incomplete, and thrown away
            }
            progress->step();
        }
        const Change& change = record.changes[i];
        EntryState& state = found.states[i];
        if (change.kind == Change::Kind::NewName) {
            const Lookup old = fs.exists(change.from.native());
            if (fs.exists(change.to.native()).found()) {
                state = EntryState::New;
                if (old.found()) {
                    at_both_names.push_back(i);
                }
            } else if (!old.failed() && !old.found()) {
                state = EntryState::Missing;
            }
            continue;
        }
        const FolderListing& listing = listings.of(change.from.folder());
        if (listing.names.contains(std::string(change.to.name()))) {
            state = EntryState::New;
        } else if (!listing.names.contains(std::string(change.from.name()))) {
            state = EntryState::Missing;
        }
        const std::string* temporary = temporary_of(listing, change, record.process);
        if (temporary == nullptr) {
            continue;
        }
        const std::string path = join_path(change.from.folder(), *temporary);
        if (state == EntryState::Missing) {
            state = EntryState::Temporary;
            found.temporaries.push_back({i, path});
        } else if (const Held held = placeholder.at(path); held != Held::Other) {
            placeholders.push_back({path, i, state, {}, held});
        } else {
            // The file is under the temporary name; the spelling found holds
            // the placeholder of the step in progress, which reserved it.
            const FilePath& spelled = state == EntryState::New ? change.to : change.from;
            if (const Held at = placeholder.at(spelled.native()); at != Held::Other) {
                placeholders.push_back({spelled.native(), i, EntryState::Temporary, path, at});
            }
        }
    }
    tell_both_names(record, at_both_names, fs, placeholder, found, placeholders);
    take_placeholders(std::move(placeholders), found);
    found.renamed = static_cast<std::size_t>(
        std::count_if(found.states.begin(), found.states.end(), [](EntryState state) {
            return state == EntryState::New || state == EntryState::Temporary ||
                   state == EntryState::BothNames;
        }));
    return found;
}

namespace {

// Whether `now` is the file that a record read as `was` before its batch
// renamed it. A rename keeps a file's kind and size, and its birth time
// where the volume keeps one; a file that another program put at the name
// differs in them, or in both its modification time and its file number.
// Either of those two alone may change with no other file there: some
// volumes stamp a renamed file with the time of the rename (FAT through
// FUSE), and a volume mounted again may number its files anew (FAT, FUSE,
// shares), while the record outlives both.
bool recorded_file_is(const FileIdentity& was, const FileIdentity& now)
{
    if (was.kind != now.kind || was.size != now.size ||
        (was.born_ns != 0 && now.born_ns != 0 && was.born_ns != now.born_ns)) {
        return false;
    }
    const bool same_time = was.modified_seconds == now.modified_seconds &&
                           was.modified_nanoseconds == now.modified_nanoseconds;
    const bool same_number = was.volume == now.volume && was.index == now.index;
    return same_time || same_number;
}

}  // namespace

// One pass over the entries, each state of an entry taken back where it
// stands; kept whole so that the states read side by side.
BatchRenames take_back(const JournalRecord& record, const BatchOnDisk& on_disk,
                       RenameFileSystem& fs, std::size_t* second_names_removed)
{
    // A placeholder that stays holds a name the take-back needs, and its
    // check then refuses with that name, which tells the user of it.
    if (!on_disk.placeholder.empty()) {
        static_cast<void>(fs.remove_placeholder(on_disk.placeholder, record.placeholder_token));
    }
    const bool forward = record.direction == Direction::Forward;
    // A batch is taken back from where its files are: at their new names or
    // under a temporary name. The record of a taking back that was cut short
    // is finished: each file not back yet is taken back as if a batch had
    // renamed it from its old name to where it still is.
    const EntryState away = forward ? EntryState::New : EntryState::Old;
    BatchRenames batch;
    std::vector<std::size_t> entries;  // the record's entry of each rename back
    auto temporary = on_disk.temporaries.begin();
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        const Change& change = record.changes[i];
        const FilePath& old_name = forward ? change.from : change.to;
        if (on_disk.states[i] == EntryState::BothNames) {
            // A file under both names goes back by losing its new one (in a
            // taking back, the one it was leaving). Where that fails, it is
            // taken back as if at its new name alone, and the check refuses
            // with the old name, which tells the user of it.
            const FilePath& second = forward ? change.to : change.from;
            if (fs.remove_second_name(second.native(), old_name.native())) {
                batch.changes.push_back({old_name, second, change.kind});
                entries.push_back(i);
            } else if (second_names_removed != nullptr) {
                ++*second_names_removed;
            }
        } else if (on_disk.states[i] == away) {
            batch.changes.push_back({old_name, forward ? change.to : change.from, change.kind});
            entries.push_back(i);
        } else if (on_disk.states[i] == EntryState::Temporary) {
            batch.changes.push_back({old_name, FilePath(temporary->path)});
            entries.push_back(i);
            ++temporary;
        }
    }
    // What each file is now: the undo's check then holds them to it.
    std::vector<const std::string*> paths;
    paths.reserve(batch.changes.size());
    for (const Change& change : batch.changes) {
        paths.push_back(&change.to.native());
    }
    batch.files = fs.identity_each(paths, nullptr);
    // Only the files the record names go back: where another file is found
    // (or the file was rewritten), the check is held to the recorded one,
    // and lists the name as changed. A file under a temporary name of the
    // batch's process is the batch's own by that name alone, whatever its
    // times and number say: a volume may have changed both on the rename
    // that put it there, and held to them it could not leave that name.
    if (!record.files.empty()) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const FileIdentity& was = record.files[entries[k]];
            if (was.kind != FileIdentity::Kind::Unknown &&
                on_disk.states[entries[k]] != EntryState::Temporary &&
                !recorded_file_is(was, batch.files[k])) {
                batch.files[k] = was;
            }
        }
    }
    return batch;
}

std::optional<Error> keep_as_is(const JournalRecord& record, const BatchOnDisk& on_disk,
                                RenameFileSystem& fs)
{
    if (!on_disk.placeholder.empty()) {
        if (const SystemError error =
                fs.remove_placeholder(on_disk.placeholder, record.placeholder_token)) {
            return Error{RENAME_FAILED,
                         messages::placeholder_not_removed(on_disk.placeholder, error)};
        }
    }
    // A file under both names keeps the one the rename in progress gave it.
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        if (on_disk.states[i] == EntryState::BothNames) {
            const Change& change = record.changes[i];
            if (const SystemError error =
                    fs.remove_second_name(change.from.native(), change.to.native())) {
                return Error{RENAME_FAILED, messages::second_name_not_removed(
                                                change.from.native(), change.to.native(), error)};
            }
        }
    }
    for (const UnderTemporary& temporary : on_disk.temporaries) {
        const std::string& to = record.changes[temporary.entry].to.native();
        if (const SystemError error = fs.rename(temporary.path, to)) {
            return rename_error(error, temporary.path, to);
        }
    }
    return std::nullopt;
}

}  // namespace quorvane
