/*
 * Turns a batch's record into bytes and back. encode_journal_parts does all the writing, and
 * encode_journal merely lends it a record's fields. Reader takes the fields off the front in the
 * order the put functions appended them, so a change to one side needs the same change on the
 * other, and a new version. decode_journal settles the opening bytes, version, length and checksum
 * before it reads any other field, and reads fields added later only from the version that brought
 * them.
 */
#include "core/journal_format.hpp"

#include "core/messages.hpp"
#include <utility>

namespace quorvane {

namespace {

constexpr std::string_view MAGIC = "QVJOURNL";

// A checksum of the record's bytes, eight at a time: enough to tell a
// record that a crash or the disk damaged from the one that was written.
std::uint64_t checksum(std::string_view bytes)
{
    // The size goes into the start value because the last bytes are padded with zeros: "a" and "a"
    // followed by a zero byte give the same tail word and differ only here.
    std::uint64_t sum = 0x51ed270b27c3a1f5u ^ bytes.size();
    const auto mix = [&sum](std::uint64_t word) {
        sum = (sum ^ word) * 0x9e3779b97f4a7c15u;
        // The multiplication carries changes only towards the high bits; this brings them back
        // down to the low ones.
        sum ^= sum >> 29;
    };
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        // Put together from the last byte to the first, so the word is little-endian whatever the
        // machine's own byte order.
        for (int i = 7; i >= 0; --i) {
            word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        mix(word);
    }
    std::uint64_t tail = 0;
    for (std::size_t i = bytes.size(); i > at; --i) {
        tail = (tail << 8) | static_cast<unsigned char>(bytes[i - 1]);
    }
    // Mixed in even when no bytes are left over, as a zero word. Leaving it out then would change
    // the checksum of records already on disk.
    mix(tail);
    return sum;
}

void put_number(std::string& out, std::uint64_t value, int bytes = 8)
{
    // Lowest byte first; whatever does not fit in `bytes` bytes is cut off. The version 4 in 4
    // bytes becomes 04 00 00 00.
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A length as 7 bits a byte, the high bit set on all but the last.
void put_length(std::string& out, std::uint64_t length)
{
    // 300 is written as ac 02: its low 7 bits, 2c, with the high bit set, then the remaining 2.
    // Zero takes one byte.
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
    // 0, -1, 1, -2 become 0, 1, 2, 3. The right shift gives all ones for a negative number, which
    // flips the doubled value.
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The lowest bit holds the sign: 3 gives 1 ^ -1, which is -2.
std::int64_t unzigzag(std::uint64_t value)
{
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// An entry's kind byte: whether it is a change of case, and whether its
// old path is written whole rather than below the batch's folder.
constexpr unsigned char RESPELLING = 1;
// Separate bits, so an entry can be both (3). decode_journal refuses an entry with any other bit
// set.
constexpr unsigned char WHOLE_PATH = 2;

// Reads a record front to back; any read past its end fails it.
class Reader {
public:
    // Only a view is kept, so the bytes must outlive the reader and the calls made on it.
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
        // The shift runs from 0 to 63, so at most ten bytes are read; a tenth that still announces
        // another fails. The bytes ac 02 give 2c + (2 << 7) = 300.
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
        // Compared with what is left before anything is copied, so a damaged length can neither
        // ask for a huge text nor move the view past its end.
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
        // Checked before the cast, so that no number beyond the last kind becomes a
        // FileIdentity::Kind.
        if (!number(kind, 1) || kind > static_cast<std::uint64_t>(FileIdentity::Kind::Other)) {
            return false;
        }
        out = FileIdentity{};
        out.kind = static_cast<FileIdentity::Kind>(kind);
        // put_file writes nothing after this kind; reading on would take the next entry's bytes.
        if (out.kind == FileIdentity::Kind::Unknown) {
            return true;
        }
        std::uint64_t seconds = 0;
        std::uint64_t nanoseconds = 0;
        std::uint64_t born = 0;
        // The fields come in put_file's order. The limit on nanoseconds also lets the cast to 32
        // bits below lose nothing.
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

Error unreadable_because(std::string reason) { return Error{RECORD_DAMAGED, std::move(reason)}; }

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

}  // namespace

std::string encode_journal_parts(const JournalParts& parts)
{
    // Most old paths lie below the folder and are written below it; the
    // new name is written alone, as every rename stays in its folder.
    const std::string& folder = parts.folder;
    // The separator at the end keeps a neighbour out: with the folder /data, /data/a.txt is stored
    // as a.txt, while /data2/a.txt does not match and is stored whole.
    const std::string below = folder + PATH_SEPARATOR;
    // Only an estimate for reserve: a wrong one costs time or memory, never a wrong record.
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
        // Each entry gets a file, even where `files` is empty or too short, because the reader
        // expects one for every entry from version 4 on.
        put_file(out, i < parts.files.size() ? parts.files[i] : FileIdentity{});
    }
    // The checksum is worked out before its own bytes are appended, so it covers all that precedes
    // it.
    put_number(out, checksum(out));
    return out;
}

std::string encode_journal(const JournalRecord& record)
{
    return encode_journal_parts(JournalParts{record.process, record.announced, record.folder,
                                             record.changes, record.files, record.direction,
                                             record.placeholder_token, record.takes_back});
}

// The record read front to back, field by field, each refusal with its
// reason beside the field it concerns: kept whole, as the format is.
Result<JournalRecord> decode_journal(std::string_view bytes)
{
    if (!bytes.starts_with(MAGIC)) {
        // Bytes that are merely the beginning of MAGIC, or none at all, count as a record cut
        // short; anything else was never a record.
        return unreadable_because(bytes.size() < MAGIC.size() && MAGIC.starts_with(bytes)
                                      ? messages::RECORD_ENDS_EARLY
                                      : messages::NOT_A_RECORD);
    }
    // The version is judged before the checksum, since a newer format may be laid out differently
    // and should be called too new, not damaged.
    Reader version_reader(bytes.substr(MAGIC.size()));
    std::uint64_t version = 0;
    if (!version_reader.number(version, 4)) {
        return unreadable_because(messages::RECORD_ENDS_EARLY);
    }
    if (version > JOURNAL_VERSION) {
        return unreadable_because(messages::record_too_new(version));
    }
    // 8 + 4 + 8 = 20 bytes is the least that can hold the opening, the version and the checksum;
    // with fewer, the subtraction below would cut into the version or wrap round.
    if (bytes.size() < MAGIC.size() + 4 + 8) {
        return unreadable_because(messages::RECORD_ENDS_EARLY);
    }
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t stored = 0;
    Reader(bytes.substr(body.size())).number(stored);
    if (stored != checksum(body)) {
        return unreadable_because(messages::RECORD_CHECKSUM);
    }
    Reader in(body.substr(MAGIC.size() + 4));
    JournalRecord record;
    std::uint64_t direction = 0;
    // A record of version 1 has no such byte; the 0 set above then makes it Forward.
    if (version >= 2 && (!in.number(direction, 1) || direction > 1)) {
        return unreadable_because(messages::RECORD_HEADER);
    }
    record.direction = static_cast<Direction>(direction);
    if ((version >= 3 && !in.number(record.placeholder_token)) ||
        (version >= 4 && !in.text(record.takes_back))) {
        return unreadable_because(messages::RECORD_HEADER);
    }
    std::uint64_t count = 0;
    // An entry takes at least 5 bytes: its kind, and a length and one byte or more for each of its
    // two texts. With 100 bytes left a count of 21 is refused, before reserve asks for memory on
    // the word of a damaged number.
    if (!in.number(record.process) || !in.number(record.announced) || !in.text(record.folder) ||
        !in.number(count) || count > in.left() / 5) {
        return unreadable_because(messages::RECORD_HEADER);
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
            return unreadable_because(messages::record_entry_damaged(i + 1));
        }
        if ((kind & WHOLE_PATH) == 0) {
            // Undoes the shortening in encode_journal_parts, so that `from` is a whole path again.
            from.insert(0, below);
        }
        FilePath old_path(std::move(from));
        // Keeps the old path up to its name: /data/a.txt has 11 bytes and its name 5, so /data/
        // stays and the new name follows. This must come before old_path is moved into the change.
        std::string to =
            old_path.native().substr(0, old_path.native().size() - old_path.name().size());
        to += name;
        record.changes.push_back(
            {std::move(old_path), FilePath(std::move(to)),
             (kind & RESPELLING) != 0 ? Change::Kind::Respelling : Change::Kind::NewName});
        // Before version 4 `files` stays empty, so it holds either nothing or one file for each
        // change.
        if (version >= 4) {
            record.files.push_back(file);
        }
    }
    // Bytes left over mean the fields were not read as they were written, so the record is refused
    // even though its checksum fits.
    if (in.left() != 0) {
        return unreadable_because(messages::RECORD_TRAILING);
    }
    return record;
}

}  // namespace quorvane
