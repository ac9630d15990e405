#include "core/rng.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace quill {
namespace {

// ChaCha8 keystream for the all-zero key and nonce, blocks 0 and 1, as little-endian words
// (block 0 begins with the bytes 3e 00 ef 2f 89 5f 40 d6 ...).
constexpr ChaChaBlock ZERO_KEY_BLOCK0 = {
    0x2fef003e, 0xd6405f89, 0xe8b85b7f, 0xa1a5091f, 0xc30e842c, 0x3b7f9ace, 0x88e11b18, 0x1e1a71ef,
    0x72e14c98, 0x416f21b9, 0x6753449f, 0x19566d45, 0xa3424a31, 0x01b086da, 0xb8fd7b38, 0x42fe0c0e};
constexpr ChaChaBlock ZERO_KEY_BLOCK1 = {
    0x0dfaaed2, 0x51c1a5ea, 0x6cdb0abf, 0xada5f201, 0x1258fdc0, 0xaaa2f959, 0x8f0ff2dc, 0x6ba266d5,
    0x38ec3250, 0x98dac5bb, 0x566f0cee, 0x652a878b, 0x25bf8aa0, 0xbb21eb1d, 0xd8e5564b, 0xaa681e82};

TEST(ChaCha8Block, MatchesZeroKeyKeystream) {
    EXPECT_EQ(chacha8_block(ChaChaKey{}, 0), ZERO_KEY_BLOCK0);
    EXPECT_EQ(chacha8_block(ChaChaKey{}, 1), ZERO_KEY_BLOCK1);
}

TEST(ChaCha8Block, CounterHighHalfGoesToWord13) {
    // Counter 2^32 must differ from counter 0: a 32-bit counter would wrap here.
    EXPECT_NE(chacha8_block(ChaChaKey{}, uint64_t{1} << 32), ZERO_KEY_BLOCK0);
}

TEST(ChaCha8Rng, StreamRunsAcrossBlockBoundary) {
    ChaCha8Rng rng = ChaCha8Rng::from_key(ChaChaKey{});
    std::vector<uint32_t> words;
    for (int i = 0; i < 32; ++i) words.push_back(rng.next_u32());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(words[i], ZERO_KEY_BLOCK0[i]) << "word " << i;
        EXPECT_EQ(words[16 + i], ZERO_KEY_BLOCK1[i]) << "word " << 16 + i;
    }
}

TEST(ChaCha8Rng, SeekingGivesTheSameWordsAsDrawing) {
    ChaCha8Rng drawn = ChaCha8Rng::seed_from_u64(42);
    for (int i = 0; i < 37; ++i) drawn.next_u32();
    ChaCha8Rng seeked = ChaCha8Rng::seed_from_u64(42);
    seeked.word_pos = 37;
    EXPECT_EQ(drawn, seeked);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(drawn.next_u32(), seeked.next_u32()) << "after " << i;
}

TEST(Pcg32ExpandSeed, GivesPublishedSeedingWords) {
    // Seed 0 by hand: s = 11634580027462260723 = 0xa17654e46fbe17f3,
    // ((s >> 18) ^ s) >> 27 = 0x2ecf973f, r = s >> 59 = 20, rotr(0x2ecf973f, 20) = 0xf973f2ec.
    const struct { uint64_t seed; ChaChaKey want; } cases[] = {
        {0, {0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06, 0xe3a3d0d0, 0x67e71733, 0x72ea9bf2,
             0xfe7d8ad7}},
        {1, {0x721dd8ea, 0x4e10265d, 0xf83b9c89, 0x2e78ce42, 0xda03d3ba, 0xc2d29799, 0xac560212,
             0x1bfb6673}},
        {0xdeadbeef, {0xc61ca12d, 0x00784330, 0xbae63483, 0xdb947f58, 0x3e8e1f28, 0xf1967ba2,
                      0xd2422072, 0x820741e4}},
        {UINT64_MAX, {0xe392472f, 0x102810d6, 0x952d5435, 0x435ef92c, 0x7b34e99a, 0x37c5dd03,
                      0xb0c77a63, 0x3e612043}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "seed " << c.seed);
        EXPECT_EQ(pcg32_expand_seed(c.seed), c.want);
    }
}

TEST(ChaCha8Rng, SeededStreamStartsAtBlockZero) {
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(42);
    const uint32_t want[] = {0x395d5ba1, 0xae90bfb5, 0x25799188, 0xf3453fc6};
    for (uint32_t w : want) EXPECT_EQ(rng.next_u32(), w);
    rng.word_pos = 16;
    EXPECT_EQ(rng.next_u32(), 0xa0ce0c00u);
}

TEST(GenRangeU32, WidensOneWordOutsideTheRoundingZone) {
    // Zero-key words 0x2fef003e, 0xd6405f89, 0xe8b85b7f, 0xa1a5091f times 100: upper halves
    // 18, 83, 90, 63, lower halves far below 2^32 - 100.
    ChaCha8Rng rng = ChaCha8Rng::from_key(ChaChaKey{});
    EXPECT_EQ(rng.gen_range_u32(0, 100), 18u);
    EXPECT_EQ(rng.gen_range_u32(1000, 1100), 1083u);
    EXPECT_EQ(rng.gen_range_u32(0, 100), 90u);
    EXPECT_EQ(rng.gen_range_u32(7, 107), 70u);
    EXPECT_EQ(rng.word_pos, 4u);
}

TEST(GenRangeU32, SecondWordRoundsUpOnlyOnCarry) {
    // For n = 2^32 - 1 and 0 < w < n: hi = w - 1 and lo = 2^32 - w > 1, so a second word is
    // always taken, and lo + hi2 carries exactly when w2 > w.
    ChaCha8Rng rng = ChaCha8Rng::from_key(ChaChaKey{});
    EXPECT_EQ(rng.gen_range_u32(0, UINT32_MAX), 0x2fef003eu);   // w2 0xd6405f89 > w: carry
    EXPECT_EQ(rng.word_pos, 2u);
    EXPECT_EQ(rng.gen_range_u32(0, UINT32_MAX), 0xe8b85b7eu);   // w2 0xa1a5091f < w: no carry
    EXPECT_EQ(rng.word_pos, 4u);
}

TEST(GenRangeU32, HundredRangeTakesSecondWordInRoundingZone) {
    // Positions in seed 2's stream whose word w has (w * 100) mod 2^32 > 4,294,967,196.
    const struct { uint64_t pos; uint32_t w; uint32_t want; } cases[] = {
        // w 0xc7ae147a: hi 77, lo 4294967208; w2 0xa6413b2d gives hi2 64, 4294967272 < 2^32.
        {16432611, 0xc7ae147a, 77},
        // w 0x19999999: hi 9, lo 4294967236; w2 0xc7014eba gives hi2 77, sum reaches 2^32.
        {29703030, 0x19999999, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pos " << c.pos);
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(2);
        rng.word_pos = c.pos;
        ChaCha8Rng peek = rng;
        ASSERT_EQ(peek.next_u32(), c.w);
        EXPECT_EQ(rng.gen_range_u32(0, 100), c.want);
        EXPECT_EQ(rng.word_pos, c.pos + 2);   // every later draw shifts by one word
    }
}

TEST(GenRangeU32, TwoValuedRangeIsTheTopBit) {
    // (w * 2) mod 2^32 is even, never above 2^32 - 2: one word, and the value is w >> 31.
    ChaCha8Rng rng = ChaCha8Rng::from_key(ChaChaKey{});
    for (int i = 0; i < 32; ++i) {
        const uint32_t w = i < 16 ? ZERO_KEY_BLOCK0[i] : ZERO_KEY_BLOCK1[i - 16];
        EXPECT_EQ(rng.gen_range_u32(0, 2), w >> 31) << "word " << i;
    }
    EXPECT_EQ(rng.word_pos, 32u);
}

TEST(GenRangeF32, BitExactFromUpper23Bits) {
    // Expected bits computed independently: u = bits(127 << 23 | w >> 9), v = u - 1,
    // value = v * (high - low) + low, each step rounded to f32, on zero-key words 0..3.
    const struct { float low, high; uint32_t want[4]; } cases[] = {
        {0.0f, 1.0f, {0x3e3fbc00, 0x3f56405e, 0x3f68b85a, 0x3f21a508}},
        {200.0f, 2300.0f, {0x44144d23, 0x44f4b100, 0x4503d084, 0x44bebfb9}},
        {-0.04f, 0.04f, {0xbcccf852, 0x3cdccdbc, 0x3d060ab0, 0x3c2c42b8}},
        {0.0f, 6.2831855f, {0x3f96967c, 0x40a845cf, 0x40b6c729, 0x407de92c}},
        {150.0f, 350.0f, {0x433b72b8, 0x439eb124, 0x43a5e803, 0x438a2477}},
        // Rounding may land on high itself; the value is used as it comes out.
        {16777216.0f, 16777218.0f, {0x4b800000, 0x4b800001, 0x4b800001, 0x4b800001}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.low << " " << c.high);
        ChaCha8Rng rng = ChaCha8Rng::from_key(ChaChaKey{});
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(rng.gen_range_f32(c.low, c.high)), c.want[i])
                << "word " << i;
        EXPECT_EQ(rng.word_pos, 4u);
    }
}

TEST(GenRangeF32, ExtremeWordsSpanZeroToJustBelowOne) {
    EXPECT_EQ(std::bit_cast<uint32_t>(f32_from_word(0x000001ff, 0.0f, 1.0f)), 0u);
    EXPECT_EQ(f32_from_word(0xffffffff, 0.0f, 1.0f), 1.0f - 0x1p-23f);
    EXPECT_EQ(f32_from_word(0x00000200, 0.0f, 1.0f), 0x1p-23f);
}

TEST(ChaCha8Rng, CopiesContinueIndependently) {
    ChaCha8Rng a = ChaCha8Rng::seed_from_u64(7);
    a.next_u32();
    ChaCha8Rng b = a;
    EXPECT_EQ(a, b);
    const uint32_t from_a = a.next_u32();
    EXPECT_NE(a, b);
    EXPECT_EQ(b.next_u32(), from_a);
    EXPECT_NE(ChaCha8Rng::seed_from_u64(7), ChaCha8Rng::seed_from_u64(8));
}

}  // namespace
}  // namespace quill
