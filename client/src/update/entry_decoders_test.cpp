#include "update/entry_decoders.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quill {
namespace {

// Decodes `data` as one entry's bytes; the output, or the error's text.
Result<std::string> decode(const ZipEntry& entry, const std::vector<uint8_t>& data) {
    size_t at = 0;
    std::string got;
    const ReadFn in = [&](std::span<uint8_t> buf) -> Result<size_t> {
        const size_t n = std::min(buf.size(), data.size() - at);
        std::memcpy(buf.data(), data.data() + at, n);
        at += n;
        return n;
    };
    const WriteFn out = [&](std::span<const uint8_t> bytes) -> Status {
        got.append(bytes.begin(), bytes.end());
        return {};
    };
    const Status s = decompress_entry(entry, in, out);
    if (!s) return s.error();
    return got;
}

ZipEntry entry_of(uint16_t method, uint64_t uncompressed_size) {
    ZipEntry e;
    e.name = "bin/quillrow-rts";
    e.method = method;
    e.uncompressed_size = uncompressed_size;
    return e;
}

void put_le32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Zip's LZMA header (version 9.20, 5 bytes of properties: lc 3, lp 0, pb 2, then the
// dictionary's size) before "hello" packed with a 64 KiB dictionary and an end marker.
std::vector<uint8_t> zip_lzma_hello(uint32_t dictionary) {
    std::vector<uint8_t> s = {9, 20, 5, 0, 0x5D};
    put_le32(s, dictionary);
    s.insert(s.end(), {0x00, 0x34, 0x19, 0x49, 0xEE, 0x8E, 0x68, 0x21, 0xFF, 0xFF, 0xFF, 0xB9, 0xE0, 0x00, 0x00});
    return s;
}

// A zstd frame of no bytes whose header asks for a window of 2^window_log bytes.
std::vector<uint8_t> zstd_frame(int window_log) {
    return {0x28, 0xB5, 0x2F, 0xFD,  // magic
            0x00,                    // no content size, no checksum, no dictionary id
            static_cast<uint8_t>((window_log - 10) << 3),
            0x01, 0x00, 0x00};  // the last block: raw, empty
}

void put_crc32(std::vector<uint8_t>& out, size_t from) {
    put_le32(out, static_cast<uint32_t>(crc32(0, out.data() + from, static_cast<uInt>(out.size() - from))));
}

// An xz stream of one empty LZMA2 block whose header asks for the dictionary of properties
// byte `dictionary` ((2 | b & 1) << (b / 2 + 11) bytes), without an integrity check.
std::vector<uint8_t> xz_stream(uint8_t dictionary) {
    std::vector<uint8_t> s = {0xFD, '7', 'z', 'X', 'Z', 0x00, 0x00, 0x00};
    put_crc32(s, 6);
    const size_t block = s.size();
    s.insert(s.end(), {0x02, 0x00, 0x21, 0x01, dictionary, 0x00, 0x00, 0x00});  // 12-byte header, LZMA2
    put_crc32(s, block);
    s.insert(s.end(), {0x00, 0x00, 0x00, 0x00});  // the LZMA2 end, padding
    const size_t index = s.size();
    s.insert(s.end(), {0x00, 0x01, 13, 0x00});  // one record: 13 bytes unpadded, none unpacked
    put_crc32(s, index);
    const std::vector<uint8_t> backward = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // index of 8 bytes
    put_le32(s, static_cast<uint32_t>(crc32(0, backward.data(), static_cast<uInt>(backward.size()))));
    s.insert(s.end(), backward.begin(), backward.end());
    s.insert(s.end(), {'Y', 'Z'});
    return s;
}

// Streams whose headers ask for more memory than the decoders hold to are refused with a text
// that says so, before that memory is taken; those within it decode.
TEST(EntryDecoderMemory, HeadersAskingPastTheBoundAreRefused) {
    const uint64_t big_entry = uint64_t{1} << 40;  // a declared size that does not shrink the dictionary
    const struct {
        const char* what;
        ZipEntry entry;
        std::vector<uint8_t> data;
        const char* error;  // none: decodes to `want`
        const char* want;
    } rows[] = {
        {"LZMA, dictionary of 64 KiB", entry_of(ZIP_LZMA, 5), zip_lzma_hello(1u << 16), nullptr, "hello"},
        // Nothing refers further back than the entry's size, so its dictionary is no bigger.
        {"LZMA, 4 GiB dictionary for 5 bytes", entry_of(ZIP_LZMA, 5), zip_lzma_hello(0xFFFFFFFF), nullptr, "hello"},
        {"LZMA, 128 MiB + 1 dictionary", entry_of(ZIP_LZMA, big_entry), zip_lzma_hello(MAX_LZMA_DICTIONARY + 1),
         "LZMA: dictionary larger than allowed", nullptr},
        {"LZMA, 4 GiB dictionary", entry_of(ZIP_LZMA, big_entry), zip_lzma_hello(0xFFFFFFFF),
         "LZMA: dictionary larger than allowed", nullptr},
        {"zstd, window 2^27", entry_of(ZIP_ZSTD, 0), zstd_frame(MAX_ZSTD_WINDOW_LOG), nullptr, ""},
        {"zstd, window 2^28", entry_of(ZIP_ZSTD, 0), zstd_frame(MAX_ZSTD_WINDOW_LOG + 1),
         "zstd: Frame requires too much memory for decoding", nullptr},
        {"zstd, window 2^41", entry_of(ZIP_ZSTD, 0), zstd_frame(41),
         "zstd: Frame requires too much memory for decoding", nullptr},
        {"xz, 128 MiB dictionary", entry_of(ZIP_XZ, 0), xz_stream(30), nullptr, ""},
        {"xz, 192 MiB dictionary and the decoder's own", entry_of(ZIP_XZ, 0), xz_stream(31),
         "xz: needs more memory than allowed", nullptr},
        {"xz, 4 GiB dictionary", entry_of(ZIP_XZ, 0), xz_stream(40), "xz: needs more memory than allowed", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Result<std::string> got = decode(row.entry, row.data);
        const std::string outcome = got.ok() ? "decoded: " + *got : got.message();
        EXPECT_EQ(outcome, row.error != nullptr ? std::string(row.error) : "decoded: " + std::string(row.want));
    }
}

}  // namespace
}  // namespace quill
