/*
 * Checks that the bucketed lookups any_unit_within and nearest_unit_within give exactly the
 * answers of plain linear scans over the same unit list. It also checks that an empty list, or
 * buckets that were never built, find nothing. Units and queries come from a seeded generator with
 * whole coordinates, so equal distances and boundary hits are common and tie-breaking is compared
 * too. Each case rebuilds the buckets once over a 2500 by 2500 map and then runs 500 queries
 * against them.
 */
#include "ai/simple_ai_buckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace quill {
namespace {

bool squares_only(const Unit& u) { return u.unit_type == UnitType::Square; }
bool anything(const Unit&) { return true; }

// The plain scans the buckets must agree with.
bool any_within_scan(const std::vector<const Unit*>& list, Position p, float r_sq) {
    // Boundary included: a unit at exactly sqrt(r_sq) counts.
    for (const Unit* u : list)
        if (dist_sq(u->pos, p) <= r_sq) return true;
    return false;
}

std::optional<uint32_t> nearest_scan(const std::vector<const Unit*>& list, Position p, float r_sq,
                                     bool (*accept)(const Unit&)) {
    std::optional<uint32_t> best;
    float best_d = 0.0f;
    for (uint32_t i = 0; i < list.size(); ++i) {
        // Rejected units are skipped before any distance test, so a nearer unit of the wrong type
        // never hides a farther accepted one.
        if (!accept(*list[i])) continue;
        const float d = dist_sq(list[i]->pos, p);
        // The strict < keeps the earliest list index among equal distances, so the buckets must
        // break ties the same way; best_d is only read once best is set.
        if (d <= r_sq && (!best || d < best_d)) best = i, best_d = d;
    }
    return best;
}

// A fixed pseudo-random walk (not a game stream): clusters, edges, points off the map.
struct Lcg {
    uint64_t s;
    float next(float lo, float hi) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 24 bits of the state, divided by 2^24, give a fraction in [0, 1) that is scaled
        // onto [lo, hi).
        return lo + static_cast<float>(s >> 40) / 16777216.0f * (hi - lo);
    }
};

TEST(UnitBuckets, AgreeWithAPlainScan) {
    const struct {
        const char* name;
        float lo, hi;   // unit coordinates
        float radius;
        uint32_t units;
    } cases[] = {
        {"spread over the map", 0.0f, 2500.0f, 120.0f, 400},
        {"dense cluster, ties on grid points", 1000.0f, 1100.0f, 35.0f, 300},
        {"off the map on every side", -400.0f, 2900.0f, 120.0f, 400},
        {"search reach equal to a bucket", 0.0f, 2500.0f, 128.0f, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reseeded per case, so each case sees the same sequence whatever ran before it.
        Lcg rng{42};
        std::vector<Unit> units;
        for (uint32_t i = 0; i < c.units; ++i) {
            // Whole coordinates make equal distances common.
            const Position p{std::floor(rng.next(c.lo, c.hi)), std::floor(rng.next(c.lo, c.hi))};
            // Ids start at 1, and every third unit is a Circle, so squares_only rejects about a
            // third of the list.
            units.push_back(make_unit(i + 1, i % 3 == 0 ? UnitType::Circle : UnitType::Square, 1, p, 100, 0.0f));
        }
        std::vector<const Unit*> list;
        // The pointers stay valid because units is not resized after this.
        for (const Unit& u : units) list.push_back(&u);
        UnitBuckets buckets;
        // The off-map case puts units outside these bounds, and the buckets must still find them.
        buckets.rebuild(list, 2500.0f, 2500.0f);
        const float r_sq = c.radius * c.radius;
        for (int q = 0; q < 500; ++q) {
            // Queries reach 50 beyond the unit range on every side, so some fall where no unit
            // lies.
            const Position p{std::floor(rng.next(c.lo - 50.0f, c.hi + 50.0f)), std::floor(rng.next(c.lo - 50.0f, c.hi + 50.0f))};
            SCOPED_TRACE(::testing::Message() << "query (" << p.x << ", " << p.y << ")");
            ASSERT_EQ(any_unit_within(buckets, list, p, r_sq), any_within_scan(list, p, r_sq));
            ASSERT_EQ(nearest_unit_within(buckets, list, p, r_sq, squares_only), nearest_scan(list, p, r_sq, squares_only));
            ASSERT_EQ(nearest_unit_within(buckets, list, p, r_sq, anything), nearest_scan(list, p, r_sq, anything));
        }
    }
}

TEST(UnitBuckets, EmptyListAndUnbuiltBucketsFindNothing) {
    std::vector<const Unit*> list;
    UnitBuckets unbuilt;
    EXPECT_FALSE(any_unit_within(unbuilt, list, {10.0f, 10.0f}, 100.0f));
    UnitBuckets buckets;
    buckets.rebuild(list, 2500.0f, 2500.0f);
    EXPECT_FALSE(any_unit_within(buckets, list, {10.0f, 10.0f}, 100.0f));
    EXPECT_FALSE(nearest_unit_within(buckets, list, {10.0f, 10.0f}, 100.0f, anything).has_value());
}

}  // namespace
}  // namespace quill
