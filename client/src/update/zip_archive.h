// The zip central directory: entries with their names, methods, sizes and where their data is.
//
// Only the central directory is trusted for names and sizes (a local header may disagree);
// local headers are read only to find where an entry's data starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "update/byte_stream.h"

namespace quill {

// Methods we unpack.
inline constexpr uint16_t ZIP_STORED = 0;
inline constexpr uint16_t ZIP_DEFLATE = 8;
inline constexpr uint16_t ZIP_DEFLATE64 = 9;
inline constexpr uint16_t ZIP_BZIP2 = 12;
inline constexpr uint16_t ZIP_LZMA = 14;
inline constexpr uint16_t ZIP_ZSTD = 93;
inline constexpr uint16_t ZIP_XZ = 95;

inline constexpr uint16_t ZIP_FLAG_ENCRYPTED = 1u << 0;
inline constexpr uint16_t ZIP_FLAG_LZMA_END_MARKER = 1u << 1;
inline constexpr uint16_t ZIP_FLAG_DATA_DESCRIPTOR = 1u << 3;
inline constexpr uint16_t ZIP_FLAG_STRONG_ENCRYPTION = 1u << 6;
inline constexpr uint16_t ZIP_FLAG_UTF8 = 1u << 11;

// Bounds on what a directory may claim, so a hostile one cannot make us allocate without end.
// Every entry counts, folders too: each one is something the unpacking creates.
inline constexpr uint64_t MAX_CENTRAL_DIRECTORY_BYTES = uint64_t{64} << 20;
inline constexpr uint64_t MAX_ZIP_ENTRIES = 100'000;

struct ZipEntry {
    std::string name;  // UTF-8: as stored when flagged so, else read as code page 437
    uint16_t made_by = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;  // from the start of the archive proper
    uint32_t external_attributes = 0;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in central directory order
    uint64_t archive_size = 0;
    uint64_t prefix_bytes = 0;  // data before the archive proper (a self-extractor stub)
};

// Reads the end record (zip64 too) and the central directory of an archive of `size` bytes.
// Multi-disk archives, counts or offsets that do not fit the file, and malformed records fail;
// so does a count above MAX_ZIP_ENTRIES ("the archive holds more than 100000 entries"), before
// any entry is read.
Result<ZipDirectory> read_zip_directory(const ReadAtFn& read_at, uint64_t size);

// Where the entry's data starts, from its local header; fails unless the header and the whole
// compressed data lie inside the file.
Result<uint64_t> zip_entry_data_offset(const ReadAtFn& read_at, const ZipDirectory& dir, const ZipEntry& entry);

// The Unix permission bits the entry records (made on Unix or macOS, a non-zero mode), else none.
std::optional<uint32_t> zip_unix_mode(const ZipEntry& entry);

// Whether the entry is a folder: its name ends with "/".
bool zip_entry_is_folder(const ZipEntry& entry);

// Code page 437 bytes as UTF-8 (the zip default for names not flagged as UTF-8).
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace quill
