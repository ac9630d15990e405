/*
 * Checks inflate_stream against raw streams from zlib at several levels and strategies, against
 * hand-built streams that use the Deflate64-only length and distance codes, against a zip entry
 * written by 7zz, and against broken streams and failing readers or writers. inflate_all gathers
 * the decoded bytes into a string, and the piece sizes it passes on let each test vary how the
 * input arrives. BitWriter packs bits the way Deflate reads them. copy_back builds the expected
 * output of a back-reference.
 */
#include "update/inflate64.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "update/update_test_support.h"
#include "update/zip_archive.h"

namespace quill {
namespace {

using update_test::memory_reader;
using update_test::program_like_bytes;

// The piece sizes go to memory_reader, so one stream can be fed whole or in small, uneven reads.
// The function returns the decoder's error text, or all the bytes the sink received.
Result<std::string> inflate_all(InflateMode mode, const std::string& stream, std::vector<size_t> pieces = {STREAM_PIECE}) {
    std::string out;
    const ReadFn in = memory_reader(stream, std::move(pieces));
    const WriteFn sink = [&](std::span<const uint8_t> b) -> Status {
        out.append(reinterpret_cast<const char*>(b.data()), b.size());
        return {};
    };
    Status s = inflate_stream(mode, in, sink);
    if (!s) return s.error();
    return out;
}

std::string zlib_raw_deflate(const std::string& data, int level, int strategy) {
    z_stream z{};
    // A window of -15 asks zlib for a raw stream with no zlib header, which is the format
    // inflate_stream reads.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
    // The buffer is deflateBound plus slack, so one Z_FINISH call can finish the whole stream; the
    // Z_STREAM_END check confirms it did.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Least-significant-bit-first writer for hand-made streams; Huffman codes go in reversed.
struct BitWriter {
    std::string bytes;
    // Holds the bits of the byte being built; count is how many of them are filled, always 0 to 7
    // between calls.
    uint32_t acc = 0;
    int count = 0;
    // Writes the low n bits of value, lowest first, and flushes each full byte. For example put(1,
    // 1) then put(1, 2) gives bits 1, 1, 0, a final fixed-code block header.
    void put(uint32_t value, int n) {
        for (int i = 0; i < n; ++i) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                bytes.push_back(static_cast<char>(acc));
                acc = 0;
                count = 0;
            }
        }
    }
    // Huffman codes are packed starting from their most significant bit, so this writes the bits
    // from the top down.
    void code(uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i) put((c >> i) & 1u, 1);
    }
    // Pads with zero bits to the next byte boundary, which stored blocks and the end of the stream
    // need.
    void align() {
        if (count > 0) put(0, 8 - count);
    }
    // A symbol of the fixed literal/length code.
    void fixed(int sym) {
        // The four ranges of the fixed code. For example 'a' (97) becomes 0x30 + 97 = 0x91 in 8
        // bits, 256 becomes 0 in 7 bits, and 285 becomes 0xC0 + 5 = 0xC5 in 8 bits.
        if (sym < 144) {
            code(0x30 + sym, 8);
        } else if (sym < 256) {
            code(0x190 + sym - 144, 9);
        } else if (sym < 280) {
            code(sym - 256, 7);
        } else {
            code(0xC0 + sym - 280, 8);
        }
    }
    // Writes the final bit, block type 00, padding, then LEN and its complement in 16 bits each.
    // Because LEN has only 16 bits, callers keep data at 65535 bytes or less.
    void stored(const std::string& data, bool final_block) {
        put(final_block ? 1 : 0, 1);
        put(0, 2);
        align();
        put(static_cast<uint32_t>(data.size()), 16);
        put(static_cast<uint32_t>(data.size()) ^ 0xFFFFu, 16);
        bytes += data;
    }
    std::string finish() {
        align();
        return bytes;
    }
};

void copy_back(std::string& out, size_t dist, size_t length) {
    // Copies one byte at a time, so a length longer than the distance repeats bytes already
    // copied, as inflate does. For example distance 1 and length 258 repeat the last byte 258
    // times.
    for (size_t i = 0; i < length; ++i) out.push_back(out[out.size() - dist]);
}

TEST(Inflate64, PlainDeflateModeMatchesZlib) {
    const std::string text = program_like_bytes(300'000, 7);
    std::string noise(100'000, '\0');
    uint32_t x = 99;
    for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    const struct {
        const char* name;
        std::string data;
    } inputs[] = {{"empty", ""}, {"one byte", "q"}, {"program-like", text}, {"noise", noise}, {"one run", std::string(70'000, 'r')}};
    const struct {
        int level;
        int strategy;
    } settings[] = {{0, Z_DEFAULT_STRATEGY}, {1, Z_DEFAULT_STRATEGY}, {6, Z_DEFAULT_STRATEGY},
                    {9, Z_DEFAULT_STRATEGY}, {6, Z_FIXED},            {6, Z_HUFFMAN_ONLY}, {6, Z_RLE}};
    for (const auto& in : inputs) {
        for (const auto& s : settings) {
            SCOPED_TRACE(::testing::Message() << in.name << " level " << s.level << " strategy " << s.strategy);
            const std::string stream = zlib_raw_deflate(in.data, s.level, s.strategy);
            Result<std::string> whole = inflate_all(InflateMode::Deflate, stream);
            ASSERT_TRUE(whole) << whole.message();
            EXPECT_TRUE(*whole == in.data);
            // The same stream again, in reads of 1, 7, 3, 4096 and 2 bytes.
            Result<std::string> trickled = inflate_all(InflateMode::Deflate, stream, {1, 7, 3, 4096, 2});
            ASSERT_TRUE(trickled) << trickled.message();
            EXPECT_TRUE(*trickled == in.data);
        }
    }
}

TEST(Inflate64, Deflate64LongLengthAndFarDistanceCodes) {
    std::string stored(70'000, '\0');
    uint32_t x = 5;
    for (char& c : stored) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    BitWriter w;
    // 70 000 stored bytes need two blocks of at most 65535 each. They fill the history, so the far
    // distances below stay within the output.
    w.stored(stored.substr(0, 65535), false);
    w.stored(stored.substr(65535), false);
    w.put(1, 1);  // final, fixed codes
    w.put(1, 2);
    std::string want = stored;
    w.fixed(285);  // Deflate64: 3 + 16 extra bits
    w.put(65535, 16);
    w.code(31, 5);  // 49153 + 14 extra bits
    w.put(16383, 14);
    // Length 3 + 65535 = 65538, and distance 49153 + 16383 = 65536, the whole 64 KiB window. The
    // copy overlaps its own output.
    copy_back(want, 65536, 65538);
    w.fixed(285);
    w.put(0, 16);
    w.code(30, 5);  // 32769 + 14 extra bits
    w.put(5, 14);
    // Length 3 + 0 = 3, and distance 32769 + 5 = 32774.
    copy_back(want, 32774, 3);
    w.fixed('Z');
    want.push_back('Z');
    w.fixed(284);  // 227 + 5 extra bits, as in Deflate
    w.put(31, 5);
    w.code(0, 5);
    // Length 227 + 31 = 258, and distance code 0 is distance 1.
    copy_back(want, 1, 258);
    w.fixed(256);
    const std::string stream = w.finish();

    Result<std::string> got = inflate_all(InflateMode::Deflate64, stream, {3, 65536, 11});
    ASSERT_TRUE(got) << got.message();
    EXPECT_EQ(got->size(), want.size());
    EXPECT_TRUE(*got == want);
}

// Code 285 decodes to 3 + 255 = 258 with no extra bits, so 'a' plus 258 copies at distance 1 give
// 259 'a'.
TEST(Inflate64, Code285AndFarDistancesMeanDeflateInPlainMode) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    w.fixed('a');
    w.fixed(285);  // Deflate: exactly 258, no extra bits
    w.code(0, 5);
    w.fixed(256);
    Result<std::string> plain = inflate_all(InflateMode::Deflate, w.finish());
    ASSERT_TRUE(plain) << plain.message();
    EXPECT_EQ(*plain, std::string(259, 'a'));

    BitWriter far;
    far.put(1, 1);
    far.put(1, 2);
    for (int i = 0; i < 4; ++i) far.fixed('b');
    // Four 'b', then length 3 at distance code 30 with extra 0. In Deflate64 that is distance
    // 32769, but only 4 bytes of output exist.
    far.fixed(257);
    far.code(30, 5);
    far.put(0, 14);
    far.fixed(256);
    const std::string stream = far.finish();
    Result<std::string> refused = inflate_all(InflateMode::Deflate, stream);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.message(), "invalid distance code");
    // The same distance is valid Deflate64, but reaches before the start of the output.
    Result<std::string> too_far = inflate_all(InflateMode::Deflate64, stream);
    ASSERT_FALSE(too_far);
    EXPECT_EQ(too_far.message(), "distance too far back");
}

TEST(Inflate64, Deflate64ReadsSevenZipOutput) {
    update_test::TempDir dir;
    // Repeats 40 KB apart and long runs: far distances and lengths beyond 258.
    std::string block = program_like_bytes(40'000, 3);
    std::string data;
    for (int i = 0; i < 6; ++i) data += block;
    data += std::string(100'000, 'x') + program_like_bytes(200'000, 4);
    update_test::make_zip(dir / "d64.zip", "7zz", "Deflate64", {{"data.bin", data}});

    const std::string zip = read_whole_file(dir / "d64.zip");
    const ReadAtFn read_at = update_test::memory_read_at(zip);
    Result<ZipDirectory> cd = read_zip_directory(read_at, zip.size());
    ASSERT_TRUE(cd) << cd.message();
    ASSERT_EQ(cd->entries.size(), 1u);
    const ZipEntry& e = cd->entries[0];
    ASSERT_EQ(e.method, ZIP_DEFLATE64);
    // The entry's data starts after its local header, found through the central directory. Exactly
    // compressed_size bytes are taken from there.
    Result<uint64_t> at = zip_entry_data_offset(read_at, *cd, e);
    ASSERT_TRUE(at) << at.message();
    const std::string stream = zip.substr(*at, e.compressed_size);
    Result<std::string> got = inflate_all(InflateMode::Deflate64, stream, {4096, 1, 65536});
    ASSERT_TRUE(got) << got.message();
    EXPECT_TRUE(*got == data);
}

TEST(Inflate64, BadStreamsFailWithoutHanging) {
    const std::string good = zlib_raw_deflate(program_like_bytes(50'000, 9), 6, Z_DEFAULT_STRATEGY);
    BitWriter mismatch;
    mismatch.put(1, 1);
    mismatch.put(0, 2);
    mismatch.align();
    mismatch.put(5, 16);
    mismatch.put(5, 16);
    BitWriter early_match;
    early_match.put(1, 1);
    early_match.put(1, 2);
    early_match.fixed(257);
    early_match.code(0, 5);
    // BTYPE 2, HLIT 0, HDIST 0 and HCLEN 15, so 19 code length lengths follow. The first three get
    // length 1, which is three 1-bit codes where only two fit.
    BitWriter lone_repeat;  // dynamic header: three 1-bit codes in the code length code
    lone_repeat.put(1, 1);
    lone_repeat.put(2, 2);
    lone_repeat.put(0, 5);
    lone_repeat.put(0, 5);
    lone_repeat.put(15, 4);
    for (int i = 0; i < 19; ++i) lone_repeat.put(i < 3 ? 1 : 0, 3);
    const struct {
        const char* name;
        std::string stream;
    } cases[] = {
        {"empty input", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"block type 3", std::string(1, '\x07')},
        {"stored length and complement differ", mismatch.finish()},
        {"match before any output", early_match.finish()},
        {"over-subscribed code length code", lone_repeat.finish()},
        {"all ones", std::string(4096, '\xff')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (InflateMode mode : {InflateMode::Deflate, InflateMode::Deflate64}) {
            // Both modes must fail with a non-empty message, reading 5 bytes at a time.
            Result<std::string> r = inflate_all(mode, c.stream, {5});
            EXPECT_FALSE(r);
            if (!r) {
                EXPECT_FALSE(r.message().empty());
            }
        }
    }
}

TEST(Inflate64, ReaderAndWriterErrorsStopTheStream) {
    const std::string stream = zlib_raw_deflate(program_like_bytes(400'000, 1), 6, Z_DEFAULT_STRATEGY);
    size_t written = 0;
    const WriteFn refuse_after_100k = [&](std::span<const uint8_t> b) -> Status {
        // Fails the first write that would take the total past 100 000 bytes. The test then checks
        // that this exact text comes back from inflate_stream.
        if (written + b.size() > 100'000) return Error{"disk full"};
        written += b.size();
        return {};
    };
    Status s = inflate_stream(InflateMode::Deflate, memory_reader(stream), refuse_after_100k);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.message(), "disk full");

    // Fails on the very first read, so the reader's text must come back unchanged.
    const ReadFn broken = [](std::span<uint8_t>) -> Result<size_t> { return Error{"read failed"}; };
    Status r = inflate_stream(InflateMode::Deflate64, broken, [](std::span<const uint8_t>) -> Status { return {}; });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.message(), "read failed");
}

}  // namespace
}  // namespace quill
