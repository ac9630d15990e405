// The engine's random generator: ChaCha8 keyed from a 64-bit seed, and how its words become values.
#pragma once

#include <array>
#include <cstdint>

namespace quill {

using ChaChaKey = std::array<uint32_t, 8>;
using ChaChaBlock = std::array<uint32_t, 16>;

// The eight key words that PCG32's published seeding derives from a 64-bit seed.
ChaChaKey pcg32_expand_seed(uint64_t seed);

// One 16-word ChaCha block with 8 rounds; counter in words 12-13 (low first), stream 0.
ChaChaBlock chacha8_block(const ChaChaKey& key, uint64_t block_counter);

// A stream of 32-bit words (block 0's words 0..15, then block 1's, ...) and the draws
// built on it. Replays and regenerated maps depend on every word, so the number of
// words each draw takes is part of the contract. A plain value: copy it to fork a stream.
struct ChaCha8Rng {
    static constexpr uint64_t NO_BLOCK = UINT64_MAX;

    ChaChaKey key{};
    uint64_t word_pos = 0;      // words taken so far; setting it moves to any point of the stream
    ChaChaBlock block{};        // cache of block `block_index`; not part of the state
    uint64_t block_index = NO_BLOCK;

    static ChaCha8Rng seed_from_u64(uint64_t seed);
    // Keys the stream directly, bypassing the seed expansion (tests, known-answer vectors).
    static ChaCha8Rng from_key(const ChaChaKey& key);

    // Takes one word.
    uint32_t next_u32();
    // Uniform in [low, high) for low < high; one word, or two when the first lands in the
    // rounding zone. low >= high is outside the contract and yields low + (a draw of a
    // wrapped range), never undefined behaviour.
    uint32_t gen_range_u32(uint32_t low, uint32_t high);
    // v * (high - low) + low with v in [0, 1) from the top 23 bits of one word; always
    // exactly one word, and the result is not re-tested against high.
    float gen_range_f32(float low, float high);

    // Two generators are equal when they will produce the same words: same key, same position.
    bool operator==(const ChaCha8Rng& o) const { return key == o.key && word_pos == o.word_pos; }
};

// The value gen_range_f32 makes of word w: exposed so callers and tests can state the rule.
float f32_from_word(uint32_t w, float low, float high);

}  // namespace quill
