// Coarse buckets over a list of units for the AI's short-range enemy searches.
#include "ai/simple_ai_buckets.h"

#include <algorithm>

#include "core/f32.h"

namespace quill {

namespace {

// Truncation is monotone and two points at most one bucket side apart land at most one bucket
// apart, so the 3 x 3 block around a point holds everything within reach (clamping keeps that).
int32_t bucket_of(float coord, int32_t count) {
    return std::clamp(sat_cast<int32_t>(coord / UNIT_BUCKET_SIZE), 0, count - 1);
}

size_t bucket_index(const UnitBuckets& b, Position p) {
    return static_cast<size_t>(bucket_of(p.y, b.rows)) * static_cast<size_t>(b.cols) +
           static_cast<size_t>(bucket_of(p.x, b.cols));
}

int32_t bucket_count(float extent) {
    // A world of up to a few thousand units; anything odd still gets one bucket.
    return std::clamp(sat_cast<int32_t>(extent / UNIT_BUCKET_SIZE) + 1, 1, 1024);
}

}  // namespace

void UnitBuckets::rebuild(std::span<const Unit* const> list, float width, float height) {
    cols = bucket_count(width);
    rows = bucket_count(height);
    const size_t n = static_cast<size_t>(cols) * static_cast<size_t>(rows);
    start.assign(n + 1, 0);
    for (const Unit* u : list) start[bucket_index(*this, u->pos) + 1] += 1;
    for (size_t b = 0; b < n; ++b) start[b + 1] += start[b];
    cursor.assign(start.begin(), start.end() - 1);
    items.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) items[cursor[bucket_index(*this, list[i]->pos)]++] = static_cast<uint32_t>(i);
}

namespace {

// Calls visit(list index) for every unit in the 3 x 3 buckets around p; stops when it returns true.
template <typename Visit>
void visit_near(const UnitBuckets& b, Position p, Visit visit) {
    if (b.cols == 0 || b.rows == 0) return;
    const int32_t cx = bucket_of(p.x, b.cols);
    const int32_t cy = bucket_of(p.y, b.rows);
    for (int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, b.rows - 1); ++y) {
        for (int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, b.cols - 1); ++x) {
            const size_t cell = static_cast<size_t>(y) * static_cast<size_t>(b.cols) + static_cast<size_t>(x);
            for (uint32_t k = b.start[cell]; k < b.start[cell + 1]; ++k)
                if (visit(b.items[k])) return;
        }
    }
}

}  // namespace

bool any_unit_within(const UnitBuckets& buckets, std::span<const Unit* const> list, Position p,
                     float range_sq) {
    bool found = false;
    visit_near(buckets, p, [&](uint32_t i) {
        found = dist_sq(list[i]->pos, p) <= range_sq;
        return found;
    });
    return found;
}

std::optional<uint32_t> nearest_unit_within(const UnitBuckets& buckets,
                                            std::span<const Unit* const> list, Position p,
                                            float range_sq, bool (*accept)(const Unit&)) {
    std::optional<uint32_t> best;
    float best_d = 0.0f;
    visit_near(buckets, p, [&](uint32_t i) {
        const Unit& u = *list[i];
        if (!accept(u)) return false;
        const float d = dist_sq(u.pos, p);
        if (d > range_sq) return false;
        // Buckets are visited out of list order: equal distances go to the lower index.
        if (!best || d < best_d || (d == best_d && i < *best)) {
            best = i;
            best_d = d;
        }
        return false;
    });
    return best;
}

}  // namespace quill
