// The engine's random generator: ChaCha8 keyed from a 64-bit seed, and how its words become values.
#include "core/rng.h"

#include <bit>

namespace quill {
namespace {

// "expand 32-byte k" as four little-endian words.
constexpr std::array<uint32_t, 4> CHACHA_CONSTANTS = {0x61707865u, 0x3320646eu, 0x79622d32u,
                                                      0x6b206574u};
// Each of the 4 passes below is a column round plus a diagonal round, giving the 8 rounds.
constexpr int CHACHA8_DOUBLE_ROUNDS = 4;

constexpr uint64_t PCG32_MULTIPLIER = 6364136223846793005ull;
constexpr uint64_t PCG32_INCREMENT = 11634580027462260723ull;

// The ChaCha quarter round: add, xor, then rotate left by 16, 12, 8 and 7 in turn.
void quarter_round(ChaChaBlock& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}

}  // namespace

ChaChaKey pcg32_expand_seed(uint64_t seed) {
    ChaChaKey key{};
    uint64_t s = seed;
    // Each key word takes one step of s, then the output step: xorshift, keep 32 bits, rotate
    // right by the top 5 bits of s.
    for (uint32_t& k : key) {
        s = s * PCG32_MULTIPLIER + PCG32_INCREMENT;   // unsigned: wraps by definition
        const uint32_t x = static_cast<uint32_t>(((s >> 18) ^ s) >> 27);
        const int r = static_cast<int>(s >> 59);
        k = std::rotr(x, r);
    }
    return key;
}

ChaChaBlock chacha8_block(const ChaChaKey& key, uint64_t block_counter) {
    ChaChaBlock input{};
    for (int i = 0; i < 4; ++i) input[i] = CHACHA_CONSTANTS[i];
    for (int i = 0; i < 8; ++i) input[4 + i] = key[i];
    // The counter's low half goes first. Words 14-15 stay 0, which fixes stream 0.
    input[12] = static_cast<uint32_t>(block_counter);
    input[13] = static_cast<uint32_t>(block_counter >> 32);
    input[14] = 0;
    input[15] = 0;

    ChaChaBlock x = input;
    for (int i = 0; i < CHACHA8_DOUBLE_ROUNDS; ++i) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    // Adding the input back finishes the block function; the tests' keystream words depend on it.
    for (int i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

ChaCha8Rng ChaCha8Rng::seed_from_u64(uint64_t seed) {
    return from_key(pcg32_expand_seed(seed));
}

ChaCha8Rng ChaCha8Rng::from_key(const ChaChaKey& key) {
    ChaCha8Rng rng;
    rng.key = key;
    return rng;
}

uint32_t ChaCha8Rng::next_u32() {
    // word_pos / 16 is at most 2^60, so it never equals NO_BLOCK, and the first call always fills
    // the cache.
    const uint64_t index = word_pos / 16;
    if (index != block_index) {
        block = chacha8_block(key, index);
        block_index = index;
    }
    const uint32_t w = block[word_pos % 16];
    word_pos += 1;
    return w;
}

uint32_t ChaCha8Rng::gen_range_u32(uint32_t low, uint32_t high) {
    // For low >= high this wraps. hi = floor(w * n / 2^32) is always below n.
    const uint32_t n = high - low;
    const uint64_t product = static_cast<uint64_t>(next_u32()) * n;
    uint32_t hi = static_cast<uint32_t>(product >> 32);
    const uint32_t lo = static_cast<uint32_t>(product);
    // The low half decides whether a further word could carry into hi: only then is one taken.
    if (lo > 0u - n) {
        const uint64_t product2 = static_cast<uint64_t>(next_u32()) * n;
        const uint32_t hi2 = static_cast<uint32_t>(product2 >> 32);
        if (static_cast<uint64_t>(lo) + hi2 >= (uint64_t{1} << 32)) hi += 1;
    }
    return low + hi;
}

float ChaCha8Rng::gen_range_f32(float low, float high) {
    return f32_from_word(next_u32(), low, high);
}

float f32_from_word(uint32_t w, float low, float high) {
    // Exponent 127 with w's top 23 bits as mantissa gives u in [1, 2); 0xffffffff gives 2 - 2^-23.
    const float u = std::bit_cast<float>((uint32_t{127} << 23) | (w >> 9));
    const float v = u - 1.0f;
    const float scale = high - low;
    // Rounding can reach high: low 16777216, high 16777218 yields 16777218 for most words.
    return v * scale + low;
}

}  // namespace quill
