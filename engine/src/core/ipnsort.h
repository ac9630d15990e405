// ipnsort, the unstable sort of Rust's core library (slice::sort_unstable), ported step for step.
//
// Map trimming and the movement phase sort records with it, and the order it leaves equal keys
// in is part of the game's behaviour, so this is not "any unstable sort": every comparison and
// every move follows the Rust 1.95 source (core/slice/sort/unstable and shared). Verified against
// tools/sortref, which records the comparison trace and result of the real thing.
//
// Which small sort and partition run depends on sizeof(T), as in Rust, so a record must have the
// size of its Rust counterpart: (usize, usize, u32) is 24 bytes, (i32, i32, u32) is 12.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

namespace quill {
namespace ipnsort_detail {

inline constexpr size_t MAX_LEN_ALWAYS_INSERTION_SORT = 20;
inline constexpr size_t SMALL_SORT_FALLBACK_THRESHOLD = 16;
inline constexpr size_t SMALL_SORT_GENERAL_THRESHOLD = 32;
inline constexpr size_t SMALL_SORT_GENERAL_SCRATCH_LEN = SMALL_SORT_GENERAL_THRESHOLD + 16;
inline constexpr size_t SMALL_SORT_NETWORK_THRESHOLD = 32;
inline constexpr size_t SMALL_SORT_NETWORK_SCRATCH_LEN = SMALL_SORT_NETWORK_THRESHOLD;
inline constexpr size_t MAX_STACK_ARRAY_SIZE = 4096;
inline constexpr size_t PSEUDO_MEDIAN_REC_THRESHOLD = 64;
inline constexpr size_t MAX_BRANCHLESS_PARTITION_SIZE = 96;

// Small-sort choice for plain copyable records (Rust's Freeze + Copy specialisation).
template <typename T>
constexpr bool uses_network_small_sort() {
    return sizeof(T) <= 8 && sizeof(T) * SMALL_SORT_NETWORK_SCRATCH_LEN <= MAX_STACK_ARRAY_SIZE;
}
template <typename T>
constexpr bool uses_general_small_sort() {
    return !uses_network_small_sort<T>() &&
           sizeof(T) * SMALL_SORT_GENERAL_SCRATCH_LEN <= MAX_STACK_ARRAY_SIZE;
}
template <typename T>
constexpr size_t small_sort_threshold() {
    if (uses_network_small_sort<T>()) return SMALL_SORT_NETWORK_THRESHOLD;
    if (uses_general_small_sort<T>()) return SMALL_SORT_GENERAL_THRESHOLD;
    return SMALL_SORT_FALLBACK_THRESHOLD;
}

// Sorts [begin, tail] assuming [begin, tail) is sorted.
template <typename T, typename F>
void insert_tail(T* begin, T* tail, F& is_less) {
    T* sift = tail - 1;
    if (!is_less(*tail, *sift)) return;
    const T tmp = *tail;
    T* gap = tail;
    for (;;) {
        *gap = *sift;
        gap = sift;
        if (sift == begin) break;
        sift -= 1;
        if (!is_less(tmp, *sift)) break;
    }
    *gap = tmp;
}

// Sorts v[0..len) assuming v[0..offset) is sorted; offset >= 1.
template <typename T, typename F>
void insertion_sort_shift_left(T* v, size_t len, size_t offset, F& is_less) {
    for (T* tail = v + offset; tail != v + len; ++tail) insert_tail(v, tail, is_less);
}

template <typename T, typename F>
void swap_if_less(T* v, size_t a, size_t b, F& is_less) {
    // Only when strictly less: equal elements stay put.
    if (is_less(v[b], v[a])) std::swap(v[a], v[b]);
}

template <typename T, typename F>
void sort9_optimal(T* v, F& is_less) {
    constexpr uint8_t NET[25][2] = {
        {0, 3}, {1, 7}, {2, 5}, {4, 8}, {0, 7}, {2, 4}, {3, 8}, {5, 6}, {0, 2}, {1, 3}, {4, 5},
        {7, 8}, {1, 4}, {3, 6}, {5, 7}, {0, 1}, {2, 4}, {3, 5}, {6, 8}, {2, 3}, {4, 5}, {6, 7},
        {1, 2}, {3, 4}, {5, 6}};
    for (const auto& p : NET) swap_if_less(v, p[0], p[1], is_less);
}

template <typename T, typename F>
void sort13_optimal(T* v, F& is_less) {
    constexpr uint8_t NET[45][2] = {
        {0, 12}, {1, 10}, {2, 9},  {3, 7},   {5, 11}, {6, 8},  {1, 6},  {2, 3},  {4, 11},
        {7, 9},  {8, 10}, {0, 4},  {1, 2},   {3, 6},  {7, 8},  {9, 10}, {11, 12}, {4, 6},
        {5, 9},  {8, 11}, {10, 12}, {0, 5},  {3, 8},  {4, 7},  {6, 11}, {9, 10}, {0, 1},
        {2, 5},  {6, 9},  {7, 8},  {10, 11}, {1, 3},  {2, 4},  {5, 6},  {9, 10}, {1, 2},
        {3, 4},  {5, 7},  {6, 8},  {2, 3},   {4, 5},  {6, 7},  {8, 9},  {3, 4},  {5, 6}};
    for (const auto& p : NET) swap_if_less(v, p[0], p[1], is_less);
}

// Stable sort of src[0..4) into dst[0..4) with 5 comparisons.
template <typename T, typename F>
void sort4_stable(const T* src, T* dst, F& is_less) {
    const bool c1 = is_less(src[1], src[0]);
    const bool c2 = is_less(src[3], src[2]);
    const T* a = src + (c1 ? 1 : 0);
    const T* b = src + (c1 ? 0 : 1);
    const T* c = src + 2 + (c2 ? 1 : 0);
    const T* d = src + 2 + (c2 ? 0 : 1);

    const bool c3 = is_less(*c, *a);
    const bool c4 = is_less(*d, *b);
    const T* min = c3 ? c : a;
    const T* max = c4 ? b : d;
    const T* unknown_left = c3 ? a : (c4 ? c : b);
    const T* unknown_right = c4 ? d : (c3 ? b : c);

    const bool c5 = is_less(*unknown_right, *unknown_left);
    const T* lo = c5 ? unknown_right : unknown_left;
    const T* hi = c5 ? unknown_left : unknown_right;

    dst[0] = *min;
    dst[1] = *lo;
    dst[2] = *hi;
    dst[3] = *max;
}

// Merges src[0..len/2) and src[len/2..len), both sorted, into dst, from both ends at once.
// Indices rather than pointers: the downward cursors may step one before the start.
template <typename T, typename F>
void bidirectional_merge(const T* src, size_t len, T* dst, F& is_less) {
    const ptrdiff_t n = static_cast<ptrdiff_t>(len);
    const ptrdiff_t half = n / 2;
    ptrdiff_t left = 0, right = half, out = 0;
    ptrdiff_t left_rev = half - 1, right_rev = n - 1, out_rev = n - 1;

    for (ptrdiff_t i = 0; i < half; ++i) {
        const bool up_left = !is_less(src[right], src[left]);
        dst[out] = up_left ? src[left] : src[right];
        right += up_left ? 0 : 1;
        left += up_left ? 1 : 0;
        out += 1;

        const bool down_left = !is_less(src[right_rev], src[left_rev]);
        dst[out_rev] = down_left ? src[right_rev] : src[left_rev];
        right_rev -= down_left ? 1 : 0;
        left_rev -= down_left ? 0 : 1;
        out_rev -= 1;
    }

    if (n % 2 != 0) {
        const bool left_nonempty = left < left_rev + 1;
        dst[out] = left_nonempty ? src[left] : src[right];
    }
    // Rust checks here that both halves were consumed exactly, which only a comparator that is
    // not a strict weak order can break; ours are plain key comparisons.
}

// Stable sort of v[0..8) into dst, using scratch[0..8).
template <typename T, typename F>
void sort8_stable(const T* v, T* dst, T* scratch, F& is_less) {
    sort4_stable(v, scratch, is_less);
    sort4_stable(v + 4, scratch + 4, is_less);
    bidirectional_merge(scratch, 8, dst, is_less);
}

template <typename T, typename F>
void small_sort_general(T* v, size_t len, F& is_less) {
    if (len < 2) return;
    std::array<T, SMALL_SORT_GENERAL_SCRATCH_LEN> scratch_array;
    T* scratch = scratch_array.data();
    const size_t half = len / 2;

    size_t presorted_len;
    if (sizeof(T) <= 16 && len >= 16) {
        sort8_stable(v, scratch, scratch + len, is_less);
        sort8_stable(v + half, scratch + half, scratch + len + 8, is_less);
        presorted_len = 8;
    } else if (len >= 8) {
        sort4_stable(v, scratch, is_less);
        sort4_stable(v + half, scratch + half, is_less);
        presorted_len = 4;
    } else {
        scratch[0] = v[0];
        scratch[half] = v[half];
        presorted_len = 1;
    }

    for (const size_t offset : {size_t{0}, half}) {
        const T* src = v + offset;
        T* dst = scratch + offset;
        const size_t desired_len = offset == 0 ? half : len - half;
        for (size_t i = presorted_len; i < desired_len; ++i) {
            dst[i] = src[i];
            insert_tail(dst, dst + i, is_less);
        }
    }
    bidirectional_merge(scratch, len, v, is_less);
}

template <typename T, typename F>
void small_sort_network(T* v, size_t len, F& is_less) {
    if (len < 2) return;
    const size_t half = len / 2;
    const bool no_merge = len < 18;

    T* region = v;
    size_t region_len = no_merge ? len : half;
    for (;;) {
        size_t presorted_len = 1;
        if (region_len >= 13) {
            sort13_optimal(region, is_less);
            presorted_len = 13;
        } else if (region_len >= 9) {
            sort9_optimal(region, is_less);
            presorted_len = 9;
        }
        insertion_sort_shift_left(region, region_len, presorted_len, is_less);
        if (no_merge) return;
        if (region != v) break;
        region = v + half;
        region_len = len - half;
    }

    std::array<T, SMALL_SORT_NETWORK_SCRATCH_LEN> scratch;
    bidirectional_merge(v, len, scratch.data(), is_less);
    std::copy(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(len), v);
}

template <typename T, typename F>
void small_sort(T* v, size_t len, F& is_less) {
    if constexpr (uses_network_small_sort<T>()) {
        small_sort_network(v, len, is_less);
    } else if constexpr (uses_general_small_sort<T>()) {
        small_sort_general(v, len, is_less);
    } else if (len >= 2) {
        insertion_sort_shift_left(v, len, 1, is_less);
    }
}

// Max-heap (parent >= child) sift-down within v[0..len).
template <typename T, typename F>
void sift_down(T* v, size_t len, size_t node, F& is_less) {
    for (;;) {
        size_t child = 2 * node + 1;
        if (child >= len) break;
        if (child + 1 < len) child += is_less(v[child], v[child + 1]) ? 1 : 0;
        if (!is_less(v[node], v[child])) break;
        std::swap(v[node], v[child]);
        node = child;
    }
}

// Fallback after too many partitions: builds the heap and pops in one loop, as Rust does.
template <typename T, typename F>
void heapsort(T* v, size_t len, F& is_less) {
    for (size_t i = len + len / 2; i-- > 0;) {
        size_t sift_idx;
        if (i >= len) {
            sift_idx = i - len;
        } else {
            std::swap(v[0], v[i]);
            sift_idx = 0;
        }
        sift_down(v, std::min(i, len), sift_idx, is_less);
    }
}

template <typename T, typename F>
size_t median3(const T* v, size_t a, size_t b, size_t c, F& is_less) {
    const bool x = is_less(v[a], v[b]);
    const bool y = is_less(v[a], v[c]);
    if (x == y) {
        // a is the smallest or the largest: the median is min(b, c) or max(b, c).
        const bool z = is_less(v[b], v[c]);
        return (z != x) ? c : b;
    }
    return a;
}

template <typename T, typename F>
size_t median3_rec(const T* v, size_t a, size_t b, size_t c, size_t n, F& is_less) {
    if (n * 8 >= PSEUDO_MEDIAN_REC_THRESHOLD) {
        const size_t n8 = n / 8;
        a = median3_rec(v, a, a + n8 * 4, a + n8 * 7, n8, is_less);
        b = median3_rec(v, b, b + n8 * 4, b + n8 * 7, n8, is_less);
        c = median3_rec(v, c, c + n8 * 4, c + n8 * 7, n8, is_less);
    }
    return median3(v, a, b, c, is_less);
}

// Pseudo-median of about sqrt(len) samples; len >= 8.
template <typename T, typename F>
size_t choose_pivot(const T* v, size_t len, F& is_less) {
    const size_t len_div_8 = len / 8;
    const size_t a = 0;
    const size_t b = len_div_8 * 4;
    const size_t c = len_div_8 * 7;
    if (len < PSEUDO_MEDIAN_REC_THRESHOLD) return median3(v, a, b, c, is_less);
    return median3_rec(v, a, b, c, len_div_8, is_less);
}

// Branchless Lomuto partition with a cyclic permutation of v[0..len) around `pivot` (which
// lies outside v). Returns the number of elements less than the pivot, now at the front.
template <typename T, typename F>
size_t partition_lomuto_branchless_cyclic(T* v, size_t len, const T& pivot, F& is_less) {
    if (len == 0) return 0;
    T gap_value = v[0];
    T* gap_pos = v;
    size_t num_lt = 0;
    T* right = v + 1;

    auto loop_body = [&]() {
        const bool right_is_lt = is_less(*right, pivot);
        T* left = v + num_lt;
        *gap_pos = *left;
        *left = *right;
        gap_pos = right;
        num_lt += right_is_lt ? 1 : 0;
        right += 1;
    };

    // Rust unrolls this loop by two for small types; the sequence of steps is the same.
    T* const end = v + len;
    while (right != end) loop_body();
    // The last step takes the saved first element, closing the cycle.
    right = &gap_value;
    loop_body();
    return num_lt;
}

// Partitions v[0..len) around v[pivot_pos]; returns the pivot's final index, with the elements
// less than it before it.
template <typename T, typename F>
size_t partition(T* v, size_t len, size_t pivot_pos, F& is_less) {
    static_assert(sizeof(T) <= MAX_BRANCHLESS_PARTITION_SIZE,
                  "larger records take Rust's Hoare partition, which is not ported");
    if (len == 0) return 0;
    std::swap(v[0], v[pivot_pos]);
    const size_t num_lt = partition_lomuto_branchless_cyclic(v + 1, len - 1, v[0], is_less);
    std::swap(v[0], v[num_lt]);
    return num_lt;
}

template <typename T, typename F>
void quicksort(T* v, size_t len, const T* ancestor_pivot, uint32_t limit, F& is_less) {
    for (;;) {
        if (len <= small_sort_threshold<T>()) {
            small_sort(v, len, is_less);
            return;
        }
        if (limit == 0) {
            heapsort(v, len, is_less);
            return;
        }
        limit -= 1;

        const size_t pivot_pos = choose_pivot(v, len, is_less);

        // A pivot not above its ancestor is the slice's minimum: split off everything equal to
        // it and go on with what is greater. This is what handles many equal keys.
        if (ancestor_pivot != nullptr && !is_less(*ancestor_pivot, v[pivot_pos])) {
            auto is_less_eq = [&is_less](const T& a, const T& b) { return !is_less(b, a); };
            const size_t num_le = partition(v, len, pivot_pos, is_less_eq);
            v += num_le + 1;
            len -= num_le + 1;
            ancestor_pivot = nullptr;
            continue;
        }

        const size_t num_lt = partition(v, len, pivot_pos, is_less);
        quicksort(v, num_lt, ancestor_pivot, limit, is_less);
        ancestor_pivot = v + num_lt;
        v += num_lt + 1;
        len -= num_lt + 1;
    }
}

// Length of the ascending (non-descending) or strictly descending run at the front; len >= 2.
template <typename T, typename F>
std::pair<size_t, bool> find_existing_run(const T* v, size_t len, F& is_less) {
    size_t run_len = 2;
    const bool strictly_descending = is_less(v[1], v[0]);
    if (strictly_descending) {
        while (run_len < len && is_less(v[run_len], v[run_len - 1])) run_len += 1;
    } else {
        while (run_len < len && !is_less(v[run_len], v[run_len - 1])) run_len += 1;
    }
    return {run_len, strictly_descending};
}

}  // namespace ipnsort_detail

// Sorts v so that no element is less than its predecessor; is_less(a, b) must be a strict weak
// order. Equal elements end up where ipnsort puts them: up to 20 elements this is insertion
// sort (stable); above, an arrangement only an exact port reproduces.
template <typename T, typename IsLess>
void ipnsort(std::span<T> v, IsLess is_less) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                  "ipnsort moves records by copying, as Rust moves its plain tuples");
    namespace d = ipnsort_detail;
    const size_t len = v.size();
    if (len < 2) return;
    T* data = v.data();
    if (len <= d::MAX_LEN_ALWAYS_INSERTION_SORT) {
        d::insertion_sort_shift_left(data, len, 1, is_less);
        return;
    }

    const auto [run_len, was_reversed] = d::find_existing_run(data, len, is_less);
    if (run_len == len) {
        if (was_reversed) std::reverse(data, data + len);
        return;
    }
    // At most 2 * floor(log2(len)) partitions deep before heapsort takes over.
    const uint32_t limit = 2 * static_cast<uint32_t>(std::bit_width(len | 1) - 1);
    d::quicksort(data, len, static_cast<const T*>(nullptr), limit, is_less);
}

}  // namespace quill
