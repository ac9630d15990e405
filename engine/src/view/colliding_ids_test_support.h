// Entity id sets that a server could pick against a fixed multiplicative hash, for the id tables'
// tests and benchmarks: each packs every id into one run of neighbouring slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::colliding_ids {

// ids 1 .. n, what an honest server sends.
inline std::vector<uint32_t> sequential(size_t n) {
    std::vector<uint32_t> ids(n);
    for (size_t j = 0; j < n; ++j) ids[j] = static_cast<uint32_t>(j + 1);
    return ids;
}

// j x inverse(multiplier) mod 2^32 for j = 1 .. n: times the multiplier they give 1, 2, ..., n,
// so the top bits (the slot) of every product are 0.
inline std::vector<uint32_t> against_multiplier32(uint32_t multiplier, size_t n) {
    uint32_t inverse = multiplier;  // Newton's iteration: each step doubles the correct low bits
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    std::vector<uint32_t> ids(n);
    for (size_t j = 0; j < n; ++j) ids[j] = static_cast<uint32_t>(j + 1) * inverse;
    return ids;
}

// j x m for j = 1 .. n, where m (with n x m below 2^32) brings m x multiplier mod 2^64 closest to
// 0: the products step by less than one slot's width, so the ids fill one run of slots.
inline std::vector<uint32_t> against_multiplier64(uint64_t multiplier, size_t n) {
    const uint64_t limit = n == 0 ? 1 : (uint64_t{1} << 32) / n;
    uint64_t best_m = 1;
    uint64_t best_distance = UINT64_MAX;
    for (uint64_t m = 1; m < limit; ++m) {
        const uint64_t r = m * multiplier;
        const uint64_t distance = r < (uint64_t{1} << 63) ? r : 0 - r;
        if (distance < best_distance) {
            best_distance = distance;
            best_m = m;
        }
    }
    std::vector<uint32_t> ids(n);
    for (size_t j = 0; j < n; ++j) ids[j] = static_cast<uint32_t>((j + 1) * best_m);
    return ids;
}

// Honest ids and then one run of ids against the 32-bit multiplier: cheap over the whole set, but
// the run's lookups walk far more slots than honest ids ever make them walk.
inline std::vector<uint32_t> sequential_with_one_run(size_t n, size_t run) {
    std::vector<uint32_t> ids = sequential(n - run);
    for (const uint32_t id : against_multiplier32(0x9E3779B1u, run)) ids.push_back(id);
    return ids;
}

// The id sets every id table is checked with: honest ids, ids against the 32-bit and the 64-bit
// Fibonacci multipliers, and honest ids with one such run. Benchmarks pick one by its index.
struct Pattern {
    std::string name;
    std::vector<uint32_t> ids;
};
inline std::vector<Pattern> patterns(size_t n) {
    return {{"sequential", sequential(n)},
            {"against 0x9E3779B1", against_multiplier32(0x9E3779B1u, n)},
            {"against 0x9E3779B97F4A7C15", against_multiplier64(0x9E3779B97F4A7C15ull, n)},
            {"a run of 100 among honest ids", sequential_with_one_run(n, 100)}};
}

}  // namespace quill::colliding_ids
