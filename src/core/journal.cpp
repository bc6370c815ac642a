#include "core/journal.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "platform/rename_steps.hpp"
#include "platform/state_files.hpp"
#include "platform/text.hpp"

namespace quorvane {

namespace {

constexpr std::string_view MAGIC = "QVJOURNL";
constexpr std::string_view RECORD_SUFFIX = ".journal";

// A checksum of the record's bytes, eight at a time: enough to tell a
// record that a crash or the disk damaged from the one that was written.
std::uint64_t checksum(std::string_view bytes)
{
    std::uint64_t sum = 0x51ed270b27c3a1f5u ^ bytes.size();
    const auto mix = [&sum](std::uint64_t word) {
        sum = (sum ^ word) * 0x9e3779b97f4a7c15u;
        sum ^= sum >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) {
            word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        mix(word);
    }
    std::uint64_t tail = 0;
    for (std::size_t i = bytes.size(); i > at; --i) {
        tail = (tail << 8) | static_cast<unsigned char>(bytes[i - 1]);
    }
    mix(tail);
    return sum;
}

void put_number(std::string& out, std::uint64_t value, int bytes = 8)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A length as 7 bits a byte, the high bit set on all but the last.
void put_length(std::string& out, std::uint64_t length)
{
    while (length >= 0x80) {
        out.push_back(static_cast<char>((length & 0x7f) | 0x80));
        length >>= 7;
    }
    out.push_back(static_cast<char>(length));
}

void put_bytes(std::string& out, std::string_view bytes)
{
    put_length(out, bytes.size());
    out.append(bytes);
}

// A signed number as an unsigned one that stays short when the number is
// near zero either way.
std::uint64_t zigzag(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// An entry's kind byte: whether it is a change of case, and whether its
// old path is written whole rather than below the batch's folder.
constexpr unsigned char RESPELLING = 1;
constexpr unsigned char WHOLE_PATH = 2;

// Reads a record front to back; any read past its end fails it.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool number(std::uint64_t& value, int bytes = 8)
    {
        if (bytes_.size() < static_cast<std::size_t>(bytes)) {
            return false;
        }
        value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[i]);
        }
        bytes_.remove_prefix(bytes);
        return true;
    }
    bool length(std::uint64_t& value)
    {
        value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (bytes_.empty()) {
                return false;
            }
            const auto byte = static_cast<unsigned char>(bytes_[0]);
            bytes_.remove_prefix(1);
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) {
                return true;
            }
        }
        return false;
    }
    bool text(std::string& out)
    {
        std::uint64_t size = 0;
        if (!length(size) || size > bytes_.size()) {
            return false;
        }
        out.assign(bytes_.substr(0, size));
        bytes_.remove_prefix(size);
        return true;
    }
    bool file(FileIdentity& out)
    {
        std::uint64_t kind = 0;
        if (!number(kind, 1) || kind > static_cast<std::uint64_t>(FileIdentity::Kind::Other)) {
            return false;
        }
        out = FileIdentity{};
        out.kind = static_cast<FileIdentity::Kind>(kind);
        if (out.kind == FileIdentity::Kind::Unknown) {
            return true;
        }
        std::uint64_t seconds = 0;
        std::uint64_t nanoseconds = 0;
        std::uint64_t born = 0;
        if (!length(out.size) || !length(seconds) || !length(nanoseconds) ||
            nanoseconds >= 1'000'000'000 || !length(born) || !length(out.volume) ||
            !length(out.index)) {
            return false;
        }
        out.modified_seconds = unzigzag(seconds);
        out.modified_nanoseconds = static_cast<std::uint32_t>(nanoseconds);
        out.born_ns = unzigzag(born);
        return true;
    }
    std::size_t left() const { return bytes_.size(); }

private:
    std::string_view bytes_;
};

Error unreadable_because(std::string reason)
{
    return Error{Error::Code::CannotReadFolder, std::move(reason)};
}

std::string display(std::string_view path) { return path_for_message(path); }

// A record's file name: the moment it was made, so that names sort oldest
// first, and the process.
std::string record_name()
{
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char name[64];
    std::snprintf(name, sizeof name, "batch-%020lld-%lu", static_cast<long long>(now),
                  process_id());
    return std::string(name) + std::string(RECORD_SUFFIX);
}

std::string in_folder(const std::string& folder, std::string_view name)
{
    return folder + PATH_SEPARATOR + std::string(name);
}

}  // namespace

namespace {

void put_file(std::string& out, const FileIdentity& file)
{
    out.push_back(static_cast<char>(file.kind));
    if (file.kind == FileIdentity::Kind::Unknown) {
        return;
    }
    put_length(out, file.size);
    put_length(out, zigzag(file.modified_seconds));
    put_length(out, file.modified_nanoseconds);
    put_length(out, zigzag(file.born_ns));
    put_length(out, file.volume);
    put_length(out, file.index);
}

// What a record holds, as the batch hands it over.
struct RecordParts {
    std::uint64_t process = 0;
    std::uint64_t announced = 0;
    const std::string& folder;
    const std::vector<Change>& changes;
    std::span<const FileIdentity> files;  // none, or one for each change
    Direction direction = Direction::Forward;
    std::uint64_t token = 0;
    std::string_view takes_back;
};

std::string encode(const RecordParts& parts)
{
    // Most old paths lie below the folder and are written below it; the
    // new name is written alone, as every rename stays in its folder.
    const std::string& folder = parts.folder;
    const std::string below = folder + PATH_SEPARATOR;
    std::size_t size = 64 + folder.size() + parts.takes_back.size();
    for (const Change& change : parts.changes) {
        size += 8 + change.from.native().size() + change.to.name().size();
    }
    if (!parts.files.empty()) {
        size += 32 * parts.changes.size();
    }
    std::string out;
    out.reserve(size);
    out.append(MAGIC);
    put_number(out, JOURNAL_VERSION, 4);
    put_number(out, static_cast<std::uint64_t>(parts.direction), 1);
    put_number(out, parts.token);
    put_bytes(out, parts.takes_back);
    put_number(out, parts.process);
    put_number(out, parts.announced);
    put_bytes(out, folder);
    put_number(out, parts.changes.size());
    for (std::size_t i = 0; i < parts.changes.size(); ++i) {
        const Change& change = parts.changes[i];
        const std::string& from = change.from.native();
        const bool whole = !from.starts_with(below) || folder.empty();
        unsigned char kind = change.kind == Change::Kind::Respelling ? RESPELLING : 0;
        if (whole) {
            kind |= WHOLE_PATH;
        }
        out.push_back(static_cast<char>(kind));
        put_bytes(out,
                  whole ? std::string_view(from) : std::string_view(from).substr(below.size()));
        put_bytes(out, change.to.name());
        put_file(out, i < parts.files.size() ? parts.files[i] : FileIdentity{});
    }
    put_number(out, checksum(out));
    return out;
}

}  // namespace

std::string encode_journal(const JournalRecord& record)
{
    return encode({record.process, record.announced, record.folder, record.changes, record.files,
                   record.direction, record.placeholder_token, record.takes_back});
}

Result<JournalRecord> decode_journal(std::string_view bytes)
{
    if (!bytes.starts_with(MAGIC)) {
        return unreadable_because(bytes.size() < MAGIC.size() && MAGIC.starts_with(bytes)
                                      ? "The record ends early."
                                      : "The file is not a record of a batch.");
    }
    Reader version_reader(bytes.substr(MAGIC.size()));
    std::uint64_t version = 0;
    if (!version_reader.number(version, 4)) {
        return unreadable_because("The record ends early.");
    }
    if (version > JOURNAL_VERSION) {
        return unreadable_because("The record was written by a newer version of Quorvane (format " +
                                  std::to_string(version) + ").");
    }
    if (bytes.size() < MAGIC.size() + 4 + 8) {
        return unreadable_because("The record ends early.");
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t stored = 0;
    Reader(bytes.substr(body.size())).number(stored);
    if (stored != checksum(body)) {
        return unreadable_because(
            "The record is damaged or incomplete: its checksum does not match.");
    }
    Reader in(body.substr(MAGIC.size() + 4));
    JournalRecord record;
    std::uint64_t direction = 0;
    if (version >= 2 && (!in.number(direction, 1) || direction > 1)) {
        return unreadable_because("The record is damaged: its header does not add up.");
    }
    record.direction = static_cast<Direction>(direction);
    if ((version >= 3 && !in.number(record.placeholder_token)) ||
        (version >= 4 && !in.text(record.takes_back))) {
        return unreadable_because("The record is damaged: its header does not add up.");
    }
    std::uint64_t count = 0;
    if (!in.number(record.process) || !in.number(record.announced) || !in.text(record.folder) ||
        !in.number(count) || count > in.left() / 5) {
        return unreadable_because("The record is damaged: its header does not add up.");
    }
    record.changes.reserve(count);
    if (version >= 4) {
        record.files.reserve(count);
    }
    const std::string below = record.folder + PATH_SEPARATOR;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t kind = 0;
        std::string from;
        std::string name;
        FileIdentity file;
        if (!in.number(kind, 1) || (kind & ~std::uint64_t{RESPELLING | WHOLE_PATH}) != 0 ||
            !in.text(from) || !in.text(name) || from.empty() || name.empty() ||
            (version >= 4 && !in.file(file))) {
            return unreadable_because("The record is damaged: entry " + std::to_string(i + 1) +
                                      " does not add up.");
        }
        if ((kind & WHOLE_PATH) == 0) {
            from.insert(0, below);
        }
        FilePath old_path(std::move(from));
        std::string to =
            old_path.native().substr(0, old_path.native().size() - old_path.name().size());
        to += name;
        record.changes.push_back(
            {std::move(old_path), FilePath(std::move(to)),
             (kind & RESPELLING) != 0 ? Change::Kind::Respelling : Change::Kind::NewName});
        if (version >= 4) {
            record.files.push_back(file);
        }
    }
    if (in.left() != 0) {
        return unreadable_because("The record is damaged: bytes follow its last entry.");
    }
    return record;
}

SystemError BatchRecord::write(const std::string& state_folder, const std::string& folder,
                               const std::vector<Change>& changes,
                               std::span<const FileIdentity> files, Direction direction,
                               std::string_view takes_back)
{
    if (state_folder.empty()) {
        return NO_STATE_FOLDER_ERROR;
    }
    if (const SystemError error = make_folder_tree(state_folder)) {
        return error;
    }
    const std::string path = in_folder(state_folder, record_name());
    SystemHandle file;
    if (const SystemError error = create_locked(path, file)) {
        return error;
    }
    SystemError error =
        write_all(file, encode({process_id(), changes.size(), folder, changes, files, direction,
                                placeholder_token(), takes_back}));
    if (!error) {
        error = flush_file(file);
    }
    if (!error) {
        error = flush_folder(state_folder);
    }
    if (error) {
        // A part of a record that stays is found unreadable at the next
        // start, set aside and reported; no rename has run.
        static_cast<void>(remove_file(path));
        return error;
    }
    path_ = path;
    lock_ = std::move(file);
    return {};
}

SystemError BatchRecord::forget()
{
    const SystemError error = remove_file(path_);
    lock_.close();
    return error;
}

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

BatchOnDisk read_back(const JournalRecord& record, RenameFileSystem& fs, WorkProgress* progress)
{
    BatchOnDisk found;
    found.states.assign(record.changes.size(), EntryState::Old);
    // A change of case is told by the spelling among the folder's entries,
    // since on a volume that ignores case both spellings find the file.
    std::map<std::string, FolderListing, std::less<>> listed;
    const auto listing_of = [&](std::string_view folder) -> const FolderListing& {
        auto at = listed.find(folder);
        if (at == listed.end()) {
            FolderListing listing;
            if (Result<std::vector<std::string>> names = fs.entries(std::string(folder))) {
                for (std::string& name : std::move(names).value()) {
                    if (is_temporary_name(name, record.process)) {
                        listing.temporaries.push_back(name);
                    }
                    listing.names.insert(std::move(name));
                }
            }
            at = listed.emplace(std::string(folder), std::move(listing)).first;
        }
        return at->second;
    };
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
        const FolderListing& listing = listing_of(change.from.folder());
        if (listing.names.contains(std::string(change.to.name()))) {
            state = EntryState::New;
        } else if (!listing.names.contains(std::string(change.from.name()))) {
            state = EntryState::Missing;
        }
        const std::string* temporary = temporary_of(listing, change, record.process);
        if (temporary == nullptr) {
            continue;
        }
        const std::string path = in_folder(std::string(change.from.folder()), *temporary);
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
    for (const std::size_t i : at_both_names) {
        const Change& change = record.changes[i];
        if (one_file_under_both(fs.identity(change.from.native()),
                                fs.identity(change.to.native()))) {
            found.states[i] = EntryState::BothNames;
        } else if (const Held at_new = placeholder.at(change.to.native());
                   at_new != Held::Other) {
            placeholders.push_back({change.to.native(), i, EntryState::Old, {}, at_new});
        } else if (const Held at_old = placeholder.at(change.from.native());
                   at_old != Held::Other) {
            placeholders.push_back({change.from.native(), i, EntryState::New, {}, at_old});
        }
    }
    // One rename at a time can leave a placeholder: where more are found,
    // something else made them, and none is taken for one.
    // An empty file there is left where it is, and told of: nothing proves
    // it the batch's. With one, the entry is where it would be with the
    // placeholder gone.
    for (const LeftPlaceholder& placeholder : placeholders) {
        if (placeholder.held == Held::Empty) {
            found.empty_left.push_back(placeholder.path);
        }
    }
    if (placeholders.size() == 1) {
        LeftPlaceholder& placeholder = placeholders.front();
        if (placeholder.held == Held::Ours) {
            found.placeholder = std::move(placeholder.path);
        }
        found.states[placeholder.entry] = placeholder.state;
        if (placeholder.state == EntryState::Temporary) {
            const auto later = std::find_if(
                found.temporaries.begin(), found.temporaries.end(),
                [&](const UnderTemporary& at) { return at.entry > placeholder.entry; });
            found.temporaries.insert(later, {placeholder.entry, std::move(placeholder.temporary)});
        }
    }
    found.renamed = static_cast<std::size_t>(
        std::count_if(found.states.begin(), found.states.end(), [](EntryState state) {
            return state == EntryState::New || state == EntryState::Temporary ||
                   state == EntryState::BothNames;
        }));
    return found;
}

FoundRecords find_unfinished(const std::string& state_folder, RenameFileSystem& fs)
{
    FoundRecords found;
    std::vector<std::string> names;
    if (state_folder.empty()) {
        return found;
    }
    if (const SystemError error = file_names(state_folder, names)) {
        // No state folder yet: no batch ever ran. Any other failure may hide
        // records, and is told.
        if (!error.is_no_such_entry()) {
            found.unreadable.push_back({state_folder, error.describe()});
        }
        return found;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!name.ends_with(RECORD_SUFFIX)) {
            continue;
        }
        UnfinishedBatch batch{in_folder(state_folder, name), {}, {}};
        bool busy = false;
        std::string reason;
        if (const SystemError error = open_locked(batch.path, batch.lock, busy)) {
            if (error.is_no_such_entry()) {
                continue;  // its batch ended since the folder was listed
            }
            reason = error.describe();
        } else if (busy || !still_named(batch.lock)) {
            continue;  // a running batch's, or one that has just ended
        } else {
            std::string bytes;
            Result<JournalRecord> record = JournalRecord();
            if (const SystemError read = read_all(batch.lock, bytes)) {
                reason = read.describe();
            } else if (!(record = decode_journal(bytes))) {
                reason = record.error().message;
            } else if (const Lookup folder = fs.exists(record->folder); !folder.found()) {
                reason = "The batch's folder is gone: " + display(record->folder);
                if (folder.failed()) {
                    reason = "The batch's folder cannot be looked up: " + display(record->folder) +
                             ": " + folder.error.describe();
                }
            } else {
                batch.record = std::move(record).value();
                found.unfinished.push_back(std::move(batch));
                continue;
            }
        }
        // Set aside under the lock, so that no other start reports it.
        if (const SystemError error = move_aside(batch.path, batch.path + UNREADABLE_SUFFIX)) {
            reason += "\n\nIt could not be set aside, and is read again at the next start: " +
                      error.describe();
        }
        found.unreadable.push_back({batch.path, std::move(reason)});
    }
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
    // and lists the name as changed.
    if (!record.files.empty()) {
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const FileIdentity& was = record.files[entries[k]];
            if (was.kind != FileIdentity::Kind::Unknown && !recorded_file_is(was, batch.files[k])) {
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
            return Error{Error::Code::RenameFailed,
                         "The placeholder " + display(on_disk.placeholder) +
                             " could not be removed: " + error.describe()};
        }
    }
    // A file under both names keeps the one the rename in progress gave it.
    for (std::size_t i = 0; i < record.changes.size(); ++i) {
        if (on_disk.states[i] == EntryState::BothNames) {
            const Change& change = record.changes[i];
            if (const SystemError error =
                    fs.remove_second_name(change.from.native(), change.to.native())) {
                return Error{Error::Code::RenameFailed,
                             display(change.from.native()) + " is also named " +
                                 display(change.to.native()) +
                                 ", and the first name could not be removed: " + error.describe()};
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

std::string_view UnfinishedBatch::record_name() const
{
    const std::size_t separator = path.find_last_of(PATH_SEPARATOR);
    return std::string_view(path).substr(separator == std::string::npos ? 0 : separator + 1);
}

SystemError forget(UnfinishedBatch& batch)
{
    const SystemError error = remove_file(batch.path);
    batch.lock.close();
    return error;
}

namespace messages {

std::string unfinished(std::uint64_t announced, const std::string& folder, std::size_t renamed)
{
    return "A batch of " + std::to_string(announced) + " renames in " + display(folder) +
           " did not finish: " + std::to_string(renamed) +
           " file(s) have their new name.\n\nRename them back now?";
}

std::string unfinished_taking_back(std::uint64_t announced, const std::string& folder,
                                   std::size_t back)
{
    return "Taking back a batch of " + std::to_string(announced) + " renames in " +
           display(folder) + " did not finish: " + std::to_string(back) +
           " file(s) are back at their old name.\n\nFinish taking it back now?";
}

std::string unreadable(const UnreadableRecord& record)
{
    return "A record of an unfinished batch could not be read: " + display(record.path) + "\n\n" +
           record.reason;
}

std::string empty_left(const std::string& path)
{
    return "'" + display(path) +
           "' is an empty file, which the rename in progress may have left to hold that name, or "
           "another program may have made. Quorvane has left it where it is.";
}

std::string not_kept(const std::string& folder, const Error& error)
{
    return "The batch in " + display(folder) + " could not be kept as it is.\n\n" + error.message +
           "\n\nIts record stays, and the next start asks about it again.";
}

std::string not_forgotten(const std::string& record, SystemError error)
{
    return "The record of a finished batch could not be removed: " + display(record) + "\n\n" +
           error.describe();
}

std::string not_recorded(SystemError error)
{
    return "Rename cancelled: the batch could not be recorded.\n\n" + error.describe();
}

}  // namespace messages

}  // namespace quorvane
