#include "core/check_plan.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <new>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/name_rules.hpp"
#include "base/packed_strings.hpp"
#include "base/prefetch.hpp"
#include "platform/system_error.hpp"
#include "base/threads.hpp"

namespace quorvane {

Text failed_lookup_line(const std::string& path, SystemError error)
{
    return decode_name(path) + U": " + from_utf8(error.describe());
}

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
            c = static_cast<char>(c ^ 0x20);
            changed = true;
        }
    }
    return changed ? probe : encode_name(other_case(decode_name(name)));
}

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
    void note_file(std::size_t position, std::string_view name)
    {
        if (learnt_at_ != NOT_LEARNT) {
            return;
        }
        std::string probe = probe_spelling(std::string(name));
        if (probe != name) {
            learnt_at_ = position;
            probe_ = std::move(probe);
        }
    }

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
    bool is_the_file_itself(RenameFileSystem& fs, std::string_view from, std::string_view to)
    {
        const Text folded = fold_case(decode_name(to));
        if (folded != fold_case(decode_name(from)) || !read_entries(fs) ||
            exact_.contains(std::string(to))) {
            return false;
        }
        const auto [first, last] = folded_.equal_range(encode_name(folded));
        return std::distance(first, last) == 1 && first->second == from;
    }

    // Whether the folder's entries are still to be read and no one has said
    // so yet; true once.
    bool take_entries_to_read() { return !entries_read_ && !std::exchange(entries_wanted_, true); }

    // Reads the folder's entries, unless they have been read.
    bool read_entries(RenameFileSystem& fs)
    {
        if (!entries_read_) {
            entries_read_ = true;
            Result<std::vector<std::string>> entries = fs.entries(folder_);
            readable_ = entries.ok();
            if (readable_) {
                for (std::string& name : std::move(entries).value()) {
                    folded_.emplace(encode_name(fold_case(decode_name(name))), name);
                    exact_.insert(std::move(name));
                }
            }
        }
        return readable_;
    }

private:
    // Learns whether the folder finds a name under another spelling, by
    // looking up the probe, another spelling of an entry of the folder.
    // Nothing found there proves that the folder tells case apart.
    // Something found is the file itself unless the folder's entries hold
    // that spelling too. A lookup that fails proves nothing: the folder
    // stays one that may ignore case. Whatever made it fail, the
    // destinations' own lookups meet it too, or pass.
    void learn_case(RenameFileSystem& fs)
    {
        const Lookup probed = fs.exists(join_path(folder_, probe_));
        if (probed.failed()) {
            letter_case_ = LetterCase::Unproven;
            return;
        }
        letter_case_ = probed.found() && !(read_entries(fs) && exact_.contains(probe_))
                           ? LetterCase::Ignored
                           : LetterCase::Told;
    }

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
