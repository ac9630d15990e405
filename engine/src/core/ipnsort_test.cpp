/*
 * Checks the port against recorded reference runs and pins two known orders of ties. For each of
 * three record layouts, every fixture case is rebuilt from its id, or taken from the fixture's own
 * keys line. It is then sorted with a comparator that counts its calls and hashes the index pair
 * of each call. The count, the trace hash and the hash of the final index order must all equal the
 * fixture's values. make_keys, SplitMix64 and Fnv must stay in step with the reference's generator
 * and hash: any change to their steps or their order of draws makes every generated case differ.
 */
#include "core/ipnsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/sanitized_test_fixture.h"

namespace quill {
namespace {

// The engine's two layouts, and an 8-byte one that takes the sorting-network small sort.
struct TrimRecord {      // (row, column, key), ascending key
    uint64_t row;
    uint64_t col;
    uint32_t key;
};
struct GoalRecord {      // (column, row, count), descending count
    int32_t col;
    int32_t row;
    uint32_t count;
};
struct PairRecord {      // (index, key), ascending key
    uint32_t index;
    uint32_t key;
};
// The small sort is chosen by size. At 8 bytes it takes the sorting network (8 * 32 fits the stack
// limit). At 12 and 24 it takes the general small sort, and only the 12-byte one has its sort8
// path, since that needs sizeof(T) <= 16.
static_assert(sizeof(TrimRecord) == 24 && sizeof(GoalRecord) == 12 && sizeof(PairRecord) == 8);

struct TrimLayout {
    using Record = TrimRecord;
    static constexpr const char* NAME = "u64u64u32";
    // A record's identity is its input position, carried in the field that index() reads back.
    static Record make(size_t i, uint32_t key) { return {i, i * 7, key}; }
    static uint32_t index(const Record& r) { return static_cast<uint32_t>(r.row); }
    static bool is_less(const Record& a, const Record& b) { return a.key < b.key; }
};
struct GoalLayout {
    using Record = GoalRecord;
    static constexpr const char* NAME = "i32i32u32";
    static Record make(size_t i, uint32_t key) {
        return {static_cast<int32_t>(i), -static_cast<int32_t>(i), key};
    }
    static uint32_t index(const Record& r) { return static_cast<uint32_t>(r.col); }
    // Arguments are swapped so larger counts sort first, and equal counts compare equal either
    // way.
    static bool is_less(const Record& a, const Record& b) { return b.count < a.count; }
};
struct PairLayout {
    using Record = PairRecord;
    static constexpr const char* NAME = "u32u32";
    static Record make(size_t i, uint32_t key) { return {static_cast<uint32_t>(i), key}; }
    static uint32_t index(const Record& r) { return r.index; }
    static bool is_less(const Record& a, const Record& b) { return a.key < b.key; }
};

// Input generation shared with tools/sortref/main.rs (make_keys there).
struct SplitMix64 {
    uint64_t state;
    uint64_t next() {
        state += 0x9e3779b97f4a7c15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // n must not be zero; the choices in make_keys are never zero, since n is at least 21.
    uint64_t below(uint64_t n) { return next() % n; }
};

std::vector<uint32_t> make_keys(uint64_t id) {
    SplitMix64 rng{(id * 0x2545f4914f6cdd1dull) ^ 0x5eedull};
    size_t n;
    // Each id below 100 gives its own length from 21 to 120, all above the 20-element
    // insertion-sort cutoff. For example, id 5 gives n 26 and draws nothing for it.
    if (id < 100) n = 21 + id;
    else if (id < 1000) n = 21 + rng.below(5000 - 21 + 1);
    else n = 10000 + rng.below(5626);
    // The last choice draws keys from 0 to n - 1, so most keys are distinct.
    const uint64_t choices[] = {1, 2, 3, 5, 10, 30, 100, 1000, 9000, n};
    const uint64_t distinct = choices[rng.below(10)];
    // Patterns 5 to 7 leave the random keys as drawn.
    const uint64_t pattern = rng.below(8);
    std::vector<uint32_t> keys(n);
    for (auto& k : keys) k = static_cast<uint32_t>(rng.below(distinct));
    switch (pattern) {
        case 0: std::sort(keys.begin(), keys.end()); break;
        case 1: std::sort(keys.begin(), keys.end(), std::greater<>()); break;
        case 2:
            std::sort(keys.begin(), keys.end());
            for (int s = 0; s < 3; ++s) {
                const size_t i = rng.below(n);
                const size_t j = rng.below(n);
                std::swap(keys[i], keys[j]);
            }
            break;
        case 3:
            // A sawtooth: with distinct 2, keys run 0, 1, 2, 0, 1, 2.
            for (size_t i = 0; i < n; ++i) keys[i] = static_cast<uint32_t>(i % (distinct + 1));
            break;
        case 4:
            // Descends from distinct and stays at 0 once i reaches it.
            for (size_t i = 0; i < n; ++i) keys[i] = static_cast<uint32_t>(distinct > i ? distinct - i : 0);
            break;
        default: break;
    }
    return keys;
}

struct Fnv {
    uint64_t h = 0xcbf29ce484222325ull;
    // Folds the four bytes low byte first, each with an xor and then a multiply.
    void add_u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 0x100000001b3ull;
        }
    }
};

struct Outcome {
    uint64_t comparisons = 0;
    uint64_t trace = 0;
    std::vector<uint32_t> order;
};

template <typename L>
Outcome sort_and_trace(const std::vector<uint32_t>& keys) {
    std::vector<typename L::Record> v;
    for (size_t i = 0; i < keys.size(); ++i) v.push_back(L::make(i, keys[i]));
    Fnv trace;
    uint64_t comparisons = 0;
    ipnsort(std::span(v), [&](const typename L::Record& a, const typename L::Record& b) {
        comparisons += 1;
        // Both indices go into the trace in argument order, so a swapped comparison changes the
        // hash even when its result does not.
        trace.add_u32(L::index(a));
        trace.add_u32(L::index(b));
        return L::is_less(a, b);
    });
    Outcome o{comparisons, trace.h, {}};
    for (const auto& r : v) o.order.push_back(L::index(r));
    return o;
}

// Replays every case of a layout's fixture; stops at the first case that differs. Under the
// sanitizers, every fourth generated case and every case with keys or an order of its own.
template <typename L>
void check_against_reference() {
    // Under the sanitizers, only ids divisible by 4 are generated and checked.
    const uint64_t step = test::sanitized_run() ? 4 : 1;
    const std::string path =
        std::string(QUILLROW_SOURCE_DIR) + "/engine/src/core/testdata/ipnsort_" + L::NAME + ".txt";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing fixture " << path;
    std::map<uint64_t, std::vector<uint32_t>> given_keys, full_orders;
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag;
        s >> tag;
        uint64_t id = 0;
        if (tag == "keys") {
            size_t n = 0;
            s >> id >> n;
            std::vector<uint32_t> keys(n);
            for (auto& k : keys) s >> k;
            ASSERT_TRUE(s) << line.substr(0, 40);
            given_keys[id] = keys;
        } else if (tag == "order") {
            s >> id;
            uint32_t i;
            while (s >> i) full_orders[id].push_back(i);
        } else if (tag == "case") {
            size_t n = 0;
            uint64_t comparisons = 0, trace = 0, order_hash = 0;
            // std::hex stays set on the stream, so the trace and the order hash are read as hex,
            // and everything before them as decimal.
            s >> id >> n >> comparisons >> std::hex >> trace >> order_hash;
            ASSERT_TRUE(s) << line;
            const auto given = given_keys.find(id);
            cases += 1;
            // Keys and order lines are consulted when their case line is read, so they must come
            // before it in the fixture.
            if (id % step != 0 && given == given_keys.end() && full_orders.count(id) == 0) continue;
            const std::vector<uint32_t> keys =
                given != given_keys.end() ? given->second : make_keys(id);
            ASSERT_EQ(keys.size(), n) << "case " << id << ": input differs from the reference";
            const Outcome o = sort_and_trace<L>(keys);
            Fnv h;
            for (uint32_t i : o.order) h.add_u32(i);
            ASSERT_EQ(o.comparisons, comparisons) << "case " << id << " n " << n;
            ASSERT_EQ(o.trace, trace) << "case " << id << " n " << n << ": comparison order";
            ASSERT_EQ(h.h, order_hash) << "case " << id << " n " << n << ": final order";
            if (full_orders.count(id) != 0) {
                ASSERT_EQ(o.order, full_orders[id]) << "case " << id;
            }
        }
    }
    // Skipped cases are counted too, so this holds under the sanitizers as well.
    EXPECT_EQ(cases, 1020);
}

TEST(Ipnsort, MatchesReferenceFor24ByteTrimRecords) { check_against_reference<TrimLayout>(); }
TEST(Ipnsort, MatchesReferenceFor12ByteGoalRecords) { check_against_reference<GoalLayout>(); }
TEST(Ipnsort, MatchesReferenceFor8ByteRecords) { check_against_reference<PairLayout>(); }

TEST(Ipnsort, UpToTwentyRecordsKeepsEqualKeysInInputOrder) {
    for (size_t n : {2u, 7u, 20u}) {
        SCOPED_TRACE(::testing::Message() << "n " << n);
        std::vector<TrimRecord> v;
        // For n 7 the keys are 1, 0, 2, 1, 0, 2, 1 and the rows are 0 to 6. n 20 is still within
        // the insertion-sort length.
        for (size_t i = 0; i < n; ++i) v.push_back({i, 0, static_cast<uint32_t>((n - i) % 3)});
        ipnsort(std::span(v), TrimLayout::is_less);
        for (size_t i = 1; i < n; ++i) {
            ASSERT_LE(v[i - 1].key, v[i].key);
            if (v[i - 1].key == v[i].key) {
                // Rows ascending within a key mean the equal keys kept their input order.
                EXPECT_LT(v[i - 1].row, v[i].row) << "at " << i;
            }
        }
    }
}

TEST(Ipnsort, FortyRecordsLeaveTiesWherePartitioningPutsThem) {
    // Record i has key i mod 3. Orders printed by Rust's sort_unstable_by for the same input:
    // any stable or differently partitioned sort fails here.
    const std::vector<uint32_t> want_goal = {
        20, 2, 5, 8, 11, 14, 23, 26, 29, 32, 35, 38, 17, 13, 16, 1, 19, 22, 7, 25,
        4, 28, 31, 10, 34, 37, 6, 15, 18, 0, 21, 24, 27, 9, 30, 33, 3, 36, 12, 39};
    const std::vector<uint32_t> want_trim = {
        3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 0, 36, 39, 1, 4, 7, 10, 13, 16,
        19, 22, 25, 28, 31, 34, 37, 35, 2, 29, 20, 14, 32, 5, 23, 11, 17, 26, 38, 8};
    std::vector<uint32_t> keys;
    // Forty elements pass the insertion-sort cutoff. The leading run 0, 1, 2 ends at the next 0,
    // so the partitioning path runs. The two layouts compare in opposite directions, which is why
    // their tie orders differ.
    for (uint32_t i = 0; i < 40; ++i) keys.push_back(i % 3);
    EXPECT_EQ(sort_and_trace<GoalLayout>(keys).order, want_goal);
    EXPECT_EQ(sort_and_trace<TrimLayout>(keys).order, want_trim);
}

}  // namespace
}  // namespace quill
