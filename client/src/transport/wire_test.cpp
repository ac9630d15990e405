// QUIC varints and big-endian u16 of the transport framing.
#include "transport/wire.h"

#include <gtest/gtest.h>

#include "transport/transport_test_support.h"

namespace quill {
namespace {

// Each case checks the exact bytes, that varint_size matches the written length, and that reading
// back consumes every byte.
TEST(Varint, WritesTheShortestFormAndReadsItBack) {
    // The cases sit at each boundary, the largest value of one length and the first of the next:
    // 63 is 3f in one byte, 64 is 4040 in two.
    const struct { uint64_t v; const char* bytes; } cases[] = {
        {0, "00"}, {63, "3f"}, {64, "4040"}, {16383, "7fff"}, {16384, "80004000"},
        {(1ull << 30) - 1, "bfffffff"}, {1ull << 30, "c000000040000000"}, {VARINT_MAX, "ffffffffffffffff"},
        {151288809941952652ull, "c2197c5eff14e88c"},  // RFC 9000's 8-byte example
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v);
        std::vector<uint8_t> out;
        write_varint(out, c.v);
        EXPECT_EQ(out, test::hex(c.bytes));
        EXPECT_EQ(varint_size(c.v), out.size());
        WireReader r(out);
        uint64_t back = 0;
        ASSERT_TRUE(r.varint(back));
        EXPECT_EQ(back, c.v);
        EXPECT_EQ(r.remaining(), 0u);
    }
}

// The reader takes the length from the prefix alone, so 37 (0x25) written in 2, 4 or 8 bytes
// decodes the same.
TEST(Varint, ReadsLongerFormsThanNeeded) {
    const struct { const char* bytes; uint64_t v; } cases[] = {
        {"4025", 37}, {"80000025", 37}, {"c000000000000025", 37}, {"9d7f3e7d", 494878333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto b = test::hex(c.bytes);
        WireReader r(b);
        uint64_t v = 0;
        ASSERT_TRUE(r.varint(v));
        EXPECT_EQ(v, c.v);
    }
}

TEST(Varint, TruncatedFormsFail) {
    // Each input falls short of its declared length: the empty one has no prefix, 40 claims 2
    // bytes, 800000 has 3 of 4, and the last has 7 of 8.
    for (const char* bytes : {"", "40", "800000", "c0000000000000"}) {
        SCOPED_TRACE(bytes);
        const auto b = test::hex(bytes);
        WireReader r(b);
        uint64_t v = 0;
        EXPECT_FALSE(r.varint(v));
    }
}

TEST(WireU16, IsBigEndian) {
    std::vector<uint8_t> out;
    write_u16_be(out, 0x0102);
    EXPECT_EQ(out, test::hex("0102"));
    WireReader r(out);
    uint16_t v = 0;
    ASSERT_TRUE(r.u16_be(v));
    EXPECT_EQ(v, 0x0102);
    // Fails with no bytes left after the first read.
    EXPECT_FALSE(r.u16_be(v));
}

// A packet's declared length is checked whole against the bytes left, never narrowed first.
TEST(WireReader, TakeFailsWithoutMovingPastTheBytesLeft) {
    const std::vector<uint8_t> data = test::hex("01020304");
    // 4 exceeds the 3 bytes left by one; 2^32+1 would become 1 if cut to 32 bits; UINT64_MAX is
    // the largest count.
    for (const uint64_t n : {uint64_t{4}, (uint64_t{1} << 32) + 1, UINT64_MAX}) {
        SCOPED_TRACE(n);
        WireReader r(data);
        uint8_t first = 0;
        ASSERT_TRUE(r.u8(first));
        std::span<const uint8_t> out;
        EXPECT_FALSE(r.take(n, out)) << "took " << n << " bytes with 3 left: a length is checked against the bytes left";
        EXPECT_EQ(r.remaining(), 3u);
        // A failed take leaves `out` untouched.
        EXPECT_TRUE(out.empty());
    }
}

}  // namespace
}  // namespace quill
