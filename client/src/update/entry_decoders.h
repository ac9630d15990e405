// Decompression of one zip entry's data, by method: stored, deflate, Deflate64, bzip2, LZMA,
// zstd and xz.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "update/byte_stream.h"
#include "update/zip_archive.h"

namespace quill {

// Memory bounds the decoders hold to, whatever a stream asks for.
inline constexpr uint32_t MAX_LZMA_DICTIONARY = uint32_t{128} << 20;
inline constexpr int MAX_ZSTD_WINDOW_LOG = 27;  // 128 MiB
inline constexpr uint64_t MAX_XZ_MEMORY = uint64_t{192} << 20;

// Whether entries of this method can be unpacked.
bool zip_method_supported(uint16_t method);

// Decompresses an entry's data, read from `in` (which ends after its compressed size), and
// writes the bytes to `out`. The method's own framing is checked (a stream that stops early,
// a corrupt one); the caller checks the size and CRC-32 of what was written. The entry's
// declared size bounds the LZMA decoder's dictionary.
Status decompress_entry(const ZipEntry& entry, const ReadFn& in, const WriteFn& out);

}  // namespace quill
