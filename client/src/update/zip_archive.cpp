// The zip central directory: entries with their names, methods, sizes and where their data is.
#include "update/zip_archive.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "core/bytes.h"

namespace quill {
namespace {

// Record signatures, compared against u32 reads, so each is the four signature bytes of its record
// read little-endian; the end record's bytes are "PK\x05\x06", as the tests build them.
constexpr uint32_t SIG_LOCAL = 0x04034b50;
constexpr uint32_t SIG_CENTRAL = 0x02014b50;
constexpr uint32_t SIG_END = 0x06054b50;
constexpr uint32_t SIG_ZIP64_END = 0x06064b50;
constexpr uint32_t SIG_ZIP64_LOCATOR = 0x07064b50;
// Sizes of the fixed parts of the end record, zip64 locator, zip64 end record, central directory
// entry and local header, before any name, extra field or comment that follows.
constexpr size_t END_SIZE = 22;
constexpr size_t LOCATOR_SIZE = 20;
constexpr size_t ZIP64_END_SIZE = 56;
constexpr size_t CENTRAL_SIZE = 46;
constexpr size_t LOCAL_SIZE = 30;
// The end record's comment length is a 16-bit field, so the record must start within the last
// END_SIZE + MAX_COMMENT bytes of the file.
constexpr size_t MAX_COMMENT = 0xFFFF;
// Header id of the zip64 block inside an entry's extra field.
constexpr uint16_t ZIP64_EXTRA = 0x0001;

// Little-endian readers that do no bounds checks, so callers must first check that 2, 4 or 8 bytes
// are in range; e.g. bytes 50 4B 05 06 read as 0x06054B50.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) { return static_cast<uint32_t>(u16(p)) | (static_cast<uint32_t>(u16(p + 2)) << 16); }
uint64_t u64(const uint8_t* p) { return static_cast<uint64_t>(u32(p)) | (static_cast<uint64_t>(u32(p + 4)) << 32); }

struct EndRecord {
    uint64_t position = 0;  // of the 22-byte end record
    uint64_t entries = 0;
    uint64_t directory_size = 0;
    uint64_t directory_offset = 0;
    bool zip64 = false;
    // Where the zip64 end record starts; when zip64 is set, read_zip_directory takes the central
    // directory to end here instead of at position.
    uint64_t zip64_position = 0;
};

// The last end record whose comment reaches exactly to the end of the file.
Result<EndRecord> find_end_record(const ReadAtFn& read_at, uint64_t size) {
    if (size < END_SIZE) return Error{"file too small to be a zip archive"};
    // A file shorter than 22 + 65535 bytes is read whole; a 4 MiB file reads only its last 65,557
    // bytes, the count the test checks.
    const uint64_t tail_size = std::min<uint64_t>(size, END_SIZE + MAX_COMMENT);
    std::vector<uint8_t> tail(static_cast<size_t>(tail_size));
    Status s = read_at(size - tail_size, tail);
    if (!s) return s.error();
    // Scans backwards from the last offset where a whole record fits, so the candidate nearest the
    // end is tried first; i-- > 0 reaches offset 0 without wrapping the unsigned index.
    for (size_t i = tail.size() - END_SIZE + 1; i-- > 0;) {
        const uint8_t* p = tail.data() + i;
        if (u32(p) != SIG_END) continue;
        // A signature found inside data or a comment is skipped unless its own comment length
        // exactly fills the rest of the file; e.g. at i = tail.size() - 27 the comment length must
        // be 5.
        if (i + END_SIZE + u16(p + 20) != tail.size()) continue;
        // This disk and the directory's disk must both be 0, and the entries on this disk must
        // equal the total.
        if (u16(p + 4) != 0 || u16(p + 6) != 0 || u16(p + 8) != u16(p + 10)) {
            return Error{"multi-disk archives are not supported"};
        }
        EndRecord e;
        // Turns the index within the tail back into an offset in the file.
        e.position = size - tail_size + i;
        e.entries = u16(p + 10);
        // In a zip64 archive these may be placeholders; read_zip64_end overwrites all three
        // whenever it finds a locator.
        e.directory_size = u32(p + 12);
        e.directory_offset = u32(p + 16);
        return e;
    }
    return Error{"no end of central directory record"};
}

// Replaces the end record's numbers with those of a zip64 end record when a locator precedes it.
Status read_zip64_end(const ReadAtFn& read_at, EndRecord& e) {
    // No room for a locator means a plain archive, not an error.
    if (e.position < LOCATOR_SIZE) return {};
    std::array<uint8_t, LOCATOR_SIZE> loc;
    Status s = read_at(e.position - LOCATOR_SIZE, loc);
    if (!s) return s;
    if (u32(loc.data()) != SIG_ZIP64_LOCATOR) return {};
    // The locator's disk holding the zip64 end record must be 0 and its total disk count at most
    // 1.
    if (u32(loc.data() + 4) != 0 || u32(loc.data() + 16) > 1) return Error{"multi-disk archives are not supported"};
    // The locator's offset, or right before the locator when a prefix shifted everything.
    std::array<uint8_t, ZIP64_END_SIZE> rec;
    uint64_t at = u64(loc.data() + 8);
    bool found = false;
    // The stored offset is read only if a whole 56-byte record fits between it and the locator;
    // the comparison order keeps the unsigned subtraction from going below zero.
    if (at <= e.position - LOCATOR_SIZE && e.position - LOCATOR_SIZE - at >= ZIP64_END_SIZE) {
        s = read_at(at, rec);
        if (!s) return s;
        found = u32(rec.data()) == SIG_ZIP64_END;
    }
    // Also tried when the stored offset was out of range or held no signature; it needs 76 bytes
    // before the end record.
    if (!found && e.position >= LOCATOR_SIZE + ZIP64_END_SIZE) {
        at = e.position - LOCATOR_SIZE - ZIP64_END_SIZE;
        s = read_at(at, rec);
        if (!s) return s;
        found = u32(rec.data()) == SIG_ZIP64_END;
    }
    if (!found) return Error{"bad zip64 end record"};
    // The record's disk fields must be 0, and its count on this disk must equal its total count,
    // which is why the test rewrites both.
    if (u32(rec.data() + 16) != 0 || u32(rec.data() + 20) != 0 || u64(rec.data() + 24) != u64(rec.data() + 32)) {
        return Error{"multi-disk archives are not supported"};
    }
    // The zip64 numbers replace the end record's even where those were not placeholders.
    e.entries = u64(rec.data() + 32);
    e.directory_size = u64(rec.data() + 40);
    e.directory_offset = u64(rec.data() + 48);
    e.zip64 = true;
    e.zip64_position = at;
    return {};
}

// Fills the fields the record marked 0xFFFFFFFF from the zip64 extra field, in its fixed order.
Status apply_zip64_extra(ZipEntry& entry, std::span<const uint8_t> extra, bool need_size, bool need_csize,
                         bool need_offset) {
    // With nothing marked, the extra field is not examined at all.
    if (!need_size && !need_csize && !need_offset) return {};
    size_t i = 0;
    // Walks id/length blocks; a block whose length runs past the extra field stops the walk and
    // leads to the "missing" error.
    while (i + 4 <= extra.size()) {
        const uint16_t id = u16(extra.data() + i);
        const uint16_t len = u16(extra.data() + i + 2);
        if (i + 4 + len > extra.size()) break;
        if (id == ZIP64_EXTRA) {
            const uint8_t* p = extra.data() + i + 4;
            size_t left = len;
            // Takes the next 8 bytes into field, or reports false when fewer remain.
            auto take = [&](uint64_t& field) {
                if (left < 8) return false;
                field = u64(p);
                p += 8;
                left -= 8;
                return true;
            };
            // Only the marked fields are present, packed in this order; e.g. with only the offset
            // marked, the offset is the block's first 8 bytes.
            if (need_size && !take(entry.uncompressed_size)) return Error{"short zip64 extra field"};
            if (need_csize && !take(entry.compressed_size)) return Error{"short zip64 extra field"};
            if (need_offset && !take(entry.local_header_offset)) return Error{"short zip64 extra field"};
            // The first zip64 block settles the entry; any later ones are ignored.
            return {};
        }
        i += 4 + len;
    }
    return Error{"missing zip64 extra field"};
}

}  // namespace

// Finds the end record, lets a zip64 end record override its numbers, checks the directory against
// the file and the limits, reads it in one call, then decodes each 46-byte entry with its name,
// extra field and comment.
Result<ZipDirectory> read_zip_directory(const ReadAtFn& read_at, uint64_t size) {
    Result<EndRecord> found = find_end_record(read_at, size);
    if (!found) return std::move(found).error();
    EndRecord e = *found;
    Status z = read_zip64_end(read_at, e);
    if (!z) return z.error();

    // The directory is taken to end where the next record begins; its start comes from that end
    // and its size, not from the stored offset.
    const uint64_t directory_end = e.zip64 ? e.zip64_position : e.position;
    if (e.directory_size > directory_end) return Error{"central directory larger than the file"};
    if (e.directory_size > MAX_CENTRAL_DIRECTORY_BYTES) return Error{"central directory too large"};
    const uint64_t directory_start = directory_end - e.directory_size;
    // Example: a directory stored at offset 500 but found starting at 2500 means 2000 bytes
    // precede the archive, and every stored offset is shifted by that prefix.
    if (e.directory_offset > directory_start) return Error{"central directory offset out of range"};
    // Bytes in front of the archive (a stub) move everything by the same amount.
    const uint64_t prefix = directory_start - e.directory_offset;
    // Checked from the count alone, so nothing is allocated for an oversized claim.
    if (e.entries > MAX_ZIP_ENTRIES) {
        return Error{"the archive holds more than " + std::to_string(MAX_ZIP_ENTRIES) + " entries"};
    }
    // Each entry needs at least 46 bytes, so a 92-byte directory can claim at most 2; this also
    // bounds the reserve below.
    if (e.entries > e.directory_size / CENTRAL_SIZE) return Error{"entry count does not fit the central directory"};

    // The cast cannot truncate here, since directory_size is at most MAX_CENTRAL_DIRECTORY_BYTES.
    std::vector<uint8_t> cd(static_cast<size_t>(e.directory_size));
    Status s = read_at(directory_start, cd);
    if (!s) return s.error();

    ZipDirectory dir;
    dir.archive_size = size;
    dir.prefix_bytes = prefix;
    dir.entries.reserve(static_cast<size_t>(e.entries));
    size_t at = 0;
    for (uint64_t n = 0; n < e.entries; ++n) {
        // This check and the one after the lengths are read both run before any bytes are used, so
        // a count or lengths that overrun the directory fail instead of reading past cd.
        if (at + CENTRAL_SIZE > cd.size()) return Error{"central directory truncated"};
        const uint8_t* p = cd.data() + at;
        if (u32(p) != SIG_CENTRAL) return Error{"bad central directory entry signature"};
        ZipEntry entry;
        entry.made_by = u16(p + 4);
        entry.flags = u16(p + 8);
        entry.method = u16(p + 10);
        entry.crc32 = u32(p + 16);
        entry.compressed_size = u32(p + 20);
        entry.uncompressed_size = u32(p + 24);
        const size_t name_len = u16(p + 28);
        const size_t extra_len = u16(p + 30);
        const size_t comment_len = u16(p + 32);
        // Accepted below when 0 or the 0xFFFF placeholder.
        const uint16_t disk = u16(p + 34);
        entry.external_attributes = u32(p + 38);
        entry.local_header_offset = u32(p + 42);
        if (at + CENTRAL_SIZE + name_len + extra_len + comment_len > cd.size()) {
            return Error{"central directory truncated"};
        }
        const std::string_view raw_name(reinterpret_cast<const char*>(p + CENTRAL_SIZE), name_len);
        const std::span<const uint8_t> extra(p + CENTRAL_SIZE + name_len, extra_len);
        // Each 32-bit field equal to 0xFFFFFFFF takes its 64-bit value from the zip64 block; e.g.
        // an entry of 5 GiB stores 0xFFFFFFFF here and its real size there.
        Status x = apply_zip64_extra(entry, extra, entry.uncompressed_size == 0xFFFFFFFFu,
                                     entry.compressed_size == 0xFFFFFFFFu, entry.local_header_offset == 0xFFFFFFFFu);
        if (!x) return x.error();
        if (disk != 0 && disk != 0xFFFF) return Error{"multi-disk archives are not supported"};
        // Names flagged UTF-8 are validated and kept byte for byte; all others are converted from
        // code page 437, so every name ends up UTF-8.
        if ((entry.flags & ZIP_FLAG_UTF8) != 0) {
            if (!is_valid_utf8(raw_name)) {
                return Error{"entry name is not valid UTF-8"};
            }
            entry.name = std::string(raw_name);
        } else {
            entry.name = cp437_to_utf8(raw_name);
        }
        dir.entries.push_back(std::move(entry));
        // Bytes after the last counted entry are never examined.
        at += CENTRAL_SIZE + name_len + extra_len + comment_len;
    }
    return dir;
}

// Reads the 30-byte local header at prefix plus offset and skips the header's own name and extra
// lengths, which may differ from the central directory's; the size checked is still the entry's.
Result<uint64_t> zip_entry_data_offset(const ReadAtFn& read_at, const ZipDirectory& dir, const ZipEntry& entry) {
    const uint64_t size = dir.archive_size;
    // Because of this check, prefix plus offset never exceeds the file size.
    if (entry.local_header_offset > size - dir.prefix_bytes) return Error{"local header out of range"};
    const uint64_t header = dir.prefix_bytes + entry.local_header_offset;
    if (header > size || size - header < LOCAL_SIZE) return Error{"local header out of range"};
    std::array<uint8_t, LOCAL_SIZE> h;
    Status s = read_at(header, h);
    if (!s) return s.error();
    if (u32(h.data()) != SIG_LOCAL) return Error{"bad local header signature"};
    // Example: a header at 1000 with a 12-byte name and no extra field puts the data at 1042.
    const uint64_t data = header + LOCAL_SIZE + u16(h.data() + 26) + u16(h.data() + 28);
    // Compared as a difference so that a huge compressed_size cannot overflow the sum.
    if (data > size || entry.compressed_size > size - data) return Error{"entry data runs past the end of the file"};
    return data;
}

std::optional<uint32_t> zip_unix_mode(const ZipEntry& entry) {
    // The high byte of "version made by" names the host system.
    const uint8_t host = static_cast<uint8_t>(entry.made_by >> 8);
    constexpr uint8_t HOST_UNIX = 3;
    constexpr uint8_t HOST_MACOS = 19;
    if (host != HOST_UNIX && host != HOST_MACOS) return std::nullopt;
    // The mode sits in the top 16 bits; e.g. 0100755 is stored as 0x81ED0000.
    const uint32_t mode = entry.external_attributes >> 16;
    if (mode == 0) return std::nullopt;
    return mode;
}

// An empty name is not a folder.
bool zip_entry_is_folder(const ZipEntry& entry) { return !entry.name.empty() && entry.name.back() == '/'; }

std::string cp437_to_utf8(std::string_view bytes) {
    // Code points of bytes 0x80 to 0xFF.
    static constexpr std::array<char16_t, 128> HIGH = {
        u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7', u'\u00EA', u'\u00EB',
        u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5', u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4',
        u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9', u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5',
        u'\u20A7', u'\u0192', u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
        u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB', u'\u2591', u'\u2592',
        u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556', u'\u2555', u'\u2563', u'\u2551', u'\u2557',
        u'\u255D', u'\u255C', u'\u255B', u'\u2510', u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C',
        u'\u255E', u'\u255F', u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
        u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B', u'\u256A', u'\u2518',
        u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580', u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0',
        u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4', u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6',
        u'\u03B5', u'\u2229', u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
        u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto b = static_cast<uint8_t>(ch);
        // Bytes below 0x80 are copied unchanged.
        if (b < 0x80) {
            out.push_back(ch);
            continue;
        }
        const char16_t c = HIGH[b - 0x80];
        // A code point below 0x800 takes two UTF-8 bytes, any other char16_t three; e.g. U+00E9
        // becomes 0xC0|0x03, 0x80|0x29, that is C3 A9.
        if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace quill
