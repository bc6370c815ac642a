#include "core/check_plan.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/packed_strings.hpp"
#include "base/prefetch.hpp"
#include "base/threads.hpp"
#include "core/folder_facts.hpp"
#include "core/name_rules.hpp"
#include "platform/system_error.hpp"

namespace quorvane {

Text failed_lookup_line(const std::string& path, SystemError error)
{
    return decode_name(path) + U": " + from_utf8(error.describe());
}

namespace {

// An open-addressing table of hashes (linear probing, at most half full),
// each slot the hash of an entry and the entry's position in a list held
// elsewhere: a set of a million texts or paths without a node and a
// string for each.
class HashSlots {
public:
    explicit HashSlots(std::size_t expected)
    {
        std::size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        slots_.resize(capacity);
    }

    // Asks for the slot where an entry of hash `hash` is looked for first:
    // a batch inserts an entry per file at random places of a table too
    // large for the cache.
    void prefetch_slot(std::size_t hash) const { prefetch(&slots_[hash & (slots_.size() - 1)]); }

    // Adds the entry at `position`, of hash `hash`, unless `same` finds an
    // entry already added equal to it (same(p): the entry at p is equal);
    // false then.
    template <class Same>
    bool insert(std::size_t position, std::size_t hash, Same same)
    {
        if ((size_ + 1) * 2 > slots_.size()) {
            grow();
        }
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.position == EMPTY) {
                slot = {hash, position};
                ++size_;
                return true;
            }
            if (slot.hash == hash && same(slot.position)) {
                return false;
            }
        }
    }

private:
    static constexpr std::size_t EMPTY = static_cast<std::size_t>(-1);
    struct Slot {
        std::size_t hash = 0;
        std::size_t position = EMPTY;
    };

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.position == EMPTY) {
                continue;
            }
            std::size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].position != EMPTY) {
                i = (i + 1) & (slots_.size() - 1);
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

// A set of texts held in one buffer: a batch in a folder that ignores case
// adds one folded destination per file, and a node and a string of its own
// for each would cost two allocations per file.
class TextSet {
public:
    explicit TextSet(std::size_t expected) : slots_(expected)
    {
        texts_.reserve(expected, expected * 64);
    }

    // Adds `text`; false when the set holds it already.
    bool insert(std::string_view text)
    {
        const bool added = slots_.insert(texts_.size(), std::hash<std::string_view>{}(text),
                                         [&](std::size_t i) { return texts_[i] == text; });
        if (added) {
            texts_.push_back(text);
        }
        return added;
    }

private:
    HashSlots slots_;
    PackedStrings<> texts_;
};

// The destinations of a plan's changes, as positions in the list of
// changes: each path is held once, by its change, and two are compared by
// path equality only where their hashes meet.
class DestinationSet {
public:
    DestinationSet(const std::vector<Change>& changes, std::size_t expected)
        : changes_(changes), slots_(expected)
    {
    }

    void prefetch_slot(std::size_t hash) const { slots_.prefetch_slot(hash); }

    // Adds the destination of changes[index], whose path_hash is `hash`;
    // false when the destination of an earlier one is the same path.
    bool insert(std::size_t index, std::size_t hash)
    {
        const std::string& path = changes_[index].to.native();
        return slots_.insert(index, hash, [&](std::size_t earlier) {
            return paths_equal(changes_[earlier].to.native(), path);
        });
    }

private:
    const std::vector<Change>& changes_;
    HashSlots slots_;
};

// What check_plan finds for a destination before looking on disk. Free:
// it is the file's own path as the system compares paths, which needs no
// lookup. Taken: an earlier destination of the plan is the same. LookUp:
// what is there is to be looked up.
enum Finding : unsigned char { Free, Taken, LookUp };

// The folders whose entries judge_destinations will read: those where
// something was found at a destination that may be the file itself.
std::vector<FolderFacts*> folders_to_list(const std::vector<Change>& changes,
                                          const std::vector<unsigned char>& findings,
                                          const std::vector<Lookup>& found,
                                          const std::vector<FolderFacts*>& folder_of_change)
{
    std::vector<FolderFacts*> folders;
    std::size_t lookup = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (findings[i] != LookUp || !found[lookup++].found()) {
            continue;
        }
        FolderFacts* folder = folder_of_change[i];
        const std::string_view to =
            std::string_view(changes[i].to.native()).substr(folder->prefix().size());
        if (FolderFacts::may_be_the_file_itself(changes[i].from.name(), to) &&
            folder->take_entries_to_read()) {
            folders.push_back(folder);
        }
    }
    return folders;
}

// Decides the plan from the lookups of its destinations (found[k] for the
// k-th change whose finding is LookUp). A destination whose lookup failed
// cancels the plan, with the path and the system's reason, and only those
// are listed. Otherwise a destination taken within the plan conflicts, and
// so does one where something was found, unless it is the file itself.
void judge_destinations(std::vector<Change>& changes, const std::vector<unsigned char>& findings,
                        const std::vector<Lookup>& found,
                        const std::vector<FolderFacts*>& folder_of_change, RenameFileSystem& fs,
                        PlanCheck& check)
{
    std::vector<Text> unchecked;
    std::size_t lookup = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        Change& change = changes[i];
        bool conflict = findings[i] == Taken;
        if (findings[i] == LookUp) {
            const Lookup& at = found[lookup++];
            if (at.failed()) {
                if (unchecked.size() < MAX_LISTED) {
                    unchecked.push_back(failed_lookup_line(change.to.native(), at.error));
                }
                continue;
            }
            if (at.found()) {
                FolderFacts& folder = *folder_of_change[i];
                conflict = !folder.is_the_file_itself(
                    fs, change.from.name(),
                    std::string_view(change.to.native()).substr(folder.prefix().size()));
                change.kind = Change::Kind::Respelling;
            }
        }
        if (conflict) {
            check.verdict = PlanCheck::Verdict::Conflicts;
            if (check.listed.size() < MAX_LISTED) {
                check.listed.push_back(decode_name(change.to.native()));
            }
        }
    }
    if (!unchecked.empty()) {
        check.verdict = PlanCheck::Verdict::CannotCheck;
        check.listed = std::move(unchecked);
    }
}

// Whether `name` is longer than `limit`, measured as the volume measures
// it: bytes of the name as the kernel takes it (UTF-8 here), or UTF-16
// units.
bool longer_than(TextView name, NameLimit limit)
{
    if (limit.unit == NameUnit::Utf16Units) {
        // A code point takes one or two units.
        return name.size() > limit.length ||
               (name.size() * 2 > limit.length &&
                name.size() +
                        static_cast<std::size_t>(std::count_if(
                            name.begin(), name.end(), [](char32_t c) { return c > 0xFFFF; })) >
                    limit.length);
    }
    // A code point takes one to four bytes.
    return name.size() > limit.length ||
           (name.size() * 4 > limit.length && encoded_name_size(name) > limit.length);
}

// Whether a volume whose names are UTF-16 can hold `name`: not where it is
// not well-formed Unicode. A byte that is not UTF-8 (held as a code point
// U+DC80..U+DCFF) and an encoded surrogate make such a name; one volume
// reports it renamed and then cannot list its folder again.
bool storable_as_utf16(TextView name)
{
    return std::none_of(name.begin(), name.end(),
                        [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; });
}

// The changes of a plan under check, and what the check keeps beside each:
// the hash of its destination and the facts of its folder. The list of
// changes never grows past its first size, so references to its texts stay
// valid.
struct PlanChanges {
    std::vector<Change> changes;
    std::vector<std::size_t> hashes;
    // The facts of the folder of each entry of the plan, and so of each
    // change.
    std::vector<FolderFacts*> folder_of_change;
    // Whether some entry keeps its name.
    bool names_kept = false;

    explicit PlanChanges(std::size_t size)
    {
        changes.reserve(size);
        hashes.reserve(size);
        folder_of_change.reserve(size);
    }
};

// The first step of check_plan: the folder of each entry of `plan`, in
// `folder_of_entry`, with the file that each folder's letter case is learnt
// from.
void find_folders(const RenamePlan& plan, PlanFolders& folders,
                  std::vector<FolderFacts*>& folder_of_entry)
{
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i + PREFETCH_AHEAD < plan.size()) {
            prefetch(plan[i + PREFETCH_AHEAD].file.native().data());
        }
        FolderFacts& folder = folders.of(plan[i].file.folder());
        folder.note_file(i, plan[i].file.name());
        folder_of_entry.push_back(&folder);
    }
}

// The second step, once the facts of the folders are known: every entry of
// `plan` becomes a change, its destination joined to its folder in one
// allocation, while the new names are checked. Gives false, with the
// invalid names listed in `check`, when any is invalid.
bool make_changes(RenamePlan& plan, PlanChanges& made, PlanCheck& check)
{
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (i + PREFETCH_AHEAD < plan.size()) {
            prefetch(plan[i + PREFETCH_AHEAD].file.native().data());
            prefetch(plan[i + PREFETCH_AHEAD].new_name.data());
        }
        PlanEntry& entry = plan[i];
        FolderFacts& folder = *made.folder_of_change[i];
        // A name the file has already passes, even where the rules refuse it
        // as a new one (too long, or one Windows refuses but a volume holds).
        const NameLimit limit = folder.name_limit();
        const bool invalid =
            is_too_long(entry.new_name) ||
            ((!is_valid_file_name(entry.new_name) || longer_than(entry.new_name, limit) ||
              (limit.unicode_only && !storable_as_utf16(entry.new_name))) &&
             entry.new_name != decode_name(entry.file.name()));
        if (invalid) {
            check.verdict = PlanCheck::Verdict::InvalidNames;
            check.listed.push_back(preview_row(entry));
            if (check.listed.size() == MAX_LISTED) {
                break;
            }
        }
        if (check.verdict == PlanCheck::Verdict::InvalidNames) {
            continue;
        }
        const std::string& prefix = folder.prefix();
        std::string to;
        to.reserve(prefix.size() + encoded_name_size(entry.new_name));
        to += prefix;
        append_encoded_name(to, entry.new_name);
        made.hashes.push_back(path_hash(to));
        const Change& change = made.changes.emplace_back(
            Change{std::move(entry.file), FilePath(std::move(to)), Change::Kind::NewName});
        made.names_kept = made.names_kept || change.to.native() == change.from.native();
    }
    return check.verdict != PlanCheck::Verdict::InvalidNames;
}

// The third step: the destinations compared with each other by path
// equality, and by their folded spelling in folders that may ignore case
// (the new names of `plan` give that spelling). Gives the finding of each
// change, and adds to `looked_up` the destinations to look up on disk.
std::vector<unsigned char> find_repeats(PlanChanges& made, const RenamePlan& plan,
                                        std::vector<const std::string*>& looked_up)
{
    std::vector<Change>& changes = made.changes;
    DestinationSet destinations(changes, plan.size());
    TextSet folded_destinations(0);
    std::vector<unsigned char> findings(changes.size(), Free);
    looked_up.reserve(changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i + PREFETCH_AHEAD < changes.size()) {
            destinations.prefetch_slot(made.hashes[i + PREFETCH_AHEAD]);
        }
        Change& change = changes[i];
        const std::string& from = change.from.native();
        const std::string& destination = change.to.native();
        const FolderFacts& folder = *made.folder_of_change[i];
        bool conflict = !destinations.insert(i, made.hashes[i]);
        if (!conflict && folder.may_ignore_case(i)) {
            // Exact repeats are found above, so a repeat here differs in
            // case alone.
            conflict = !folded_destinations.insert(
                join_path(change.from.folder(), encode_name(fold_case(plan[i].new_name))));
        }
        if (conflict) {
            findings[i] = Taken;
        } else if (paths_equal(destination, from)) {
            change.kind = Change::Kind::Respelling;
        } else {
            findings[i] = LookUp;
            looked_up.push_back(&destination);
        }
    }
    return findings;
}

}  // namespace

PlanCheck check_plan(RenamePlan plan, RenameFileSystem& fs, WorkProgress* progress)
{
    // The new names are checked as the changes are made; the destinations
    // are compared with each other after that, then what is on disk at them
    // is looked up, all in one go. The entries that keep their names are
    // dropped once the plan has passed.
    PlanCheck check;
    PlanFolders folders;
    PlanChanges made(plan.size());
    find_folders(plan, folders, made.folder_of_change);
    learn_each(fs, folders.in_order(), progress,
               [](RenameFileSystem& own, FolderFacts& folder) { folder.learn(own); });
    if (!make_changes(plan, made, check)) {
        return check;
    }
    std::vector<const std::string*> looked_up;
    const std::vector<unsigned char> findings = find_repeats(made, plan, looked_up);
    std::vector<Change>& changes = made.changes;
    if (progress != nullptr && looked_up.size() < changes.size()) {
        progress->step(changes.size() - looked_up.size());
    }
    const std::vector<Lookup> found = fs.exist_each(looked_up, nullptr);
    learn_each(fs, folders_to_list(changes, findings, found, made.folder_of_change), progress,
               [](RenameFileSystem& own, FolderFacts& folder) { folder.read_entries(own); });
    judge_destinations(changes, findings, found, made.folder_of_change, fs, check);
    if (check.verdict == PlanCheck::Verdict::Ready) {
        if (made.names_kept) {
            std::erase_if(changes, [](const Change& change) {
                return change.to.native() == change.from.native();
            });
        }
        if (changes.empty()) {
            check.verdict = PlanCheck::Verdict::NoChanges;
        }
        check.changes = std::move(changes);
    }
    return check;
}

}  // namespace quorvane
