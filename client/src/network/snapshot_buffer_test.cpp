// Snapshot buffer: which snapshots enter, the bracketing pair, and the interpolated unit poses.
#include "network/snapshot_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "view/colliding_ids_test_support.h"

namespace quill {
namespace {

// The kind defaults to a square unit, so every entity counts as a unit unless a test picks a
// building.
EntityState entity(uint32_t id, float x, float y, float facing, EntityKind kind = EntityKind::UnitSquare) {
    EntityState e;
    e.id = id;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.facing = facing;
    return e;
}

GameStateMessage snapshot(uint64_t tick, std::vector<EntityState> entities) {
    GameStateMessage m;
    m.tick = tick;
    m.entities = std::move(entities);
    return m;
}

// A view holding one unit with id 1 at (-1, -1), so untouched poses are easy to see.
RemoteGameView view_with_unit() {
    RemoteGameView v(GameMap{}, 2);
    v.units_mut().push_back(make_unit(1, UnitType::Square, 0, {-1.0f, -1.0f}, 100, 0.5f));
    return v;
}

std::vector<uint64_t> kept_ticks(const SnapshotBuffer& b) {
    std::vector<uint64_t> out;
    for (const EntitySnapshot& s : b.snapshots()) out.push_back(s.tick);
    return out;
}

// Every buffer keeps at most 4 snapshots, so the six-push case keeps ticks 3 to 6.
TEST(SnapshotBuffer, KeepsStrictlyIncreasingTicksAndAtMostMaxLen) {
    const struct {
        const char* name;
        std::vector<uint64_t> pushed;
        std::vector<uint64_t> kept;
    } cases[] = {
        {"in order", {1, 2, 3}, {1, 2, 3}},
        {"late one ignored", {5, 3, 6}, {5, 6}},
        {"duplicate ignored", {5, 5, 6}, {5, 6}},
        {"gaps kept", {10, 14}, {10, 14}},
        {"oldest dropped past 4", {1, 2, 3, 4, 5, 6}, {3, 4, 5, 6}},
        {"tick 0 first", {0, 1}, {0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotBuffer b(4);
        for (uint64_t t : c.pushed) b.push(snapshot(t, {}));
        EXPECT_EQ(kept_ticks(b), c.kept);
    }
}

// Two entries with id 7 leave one slot holding the later pose, and size counts 1.
TEST(SnapshotBuffer, RepeatedIdKeepsTheLastEntry) {
    SnapshotBuffer b(8);
    b.push(snapshot(1, {entity(7, 1.0f, 1.0f, 0.0f), entity(7, 2.0f, 3.0f, 0.25f)}));
    const EntityPose* p = b.snapshots().back().find(7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, (EntityPose{2.0f, 3.0f, 0.25f}));
    EXPECT_EQ(b.snapshots().back().size(), 1u);
    EXPECT_EQ(b.snapshots().back().find(8), nullptr);
}

// The ids are 1, 4, 7, ...; each id + 1 (2, 5, ...) is never inserted, so it must not be found.
TEST(SnapshotBuffer, FindsEveryIdOfALargeSnapshot) {
    std::vector<EntityState> es;
    for (uint32_t i = 0; i < 5000; ++i) es.push_back(entity(i * 3 + 1, static_cast<float>(i), 0.0f, 0.0f));
    SnapshotBuffer b(8);
    b.push(snapshot(1, es));
    const EntitySnapshot& s = b.snapshots().back();
    for (uint32_t i = 0; i < 5000; ++i) {
        const EntityPose* p = s.find(i * 3 + 1);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->x, static_cast<float>(i));
        EXPECT_EQ(s.find(i * 3 + 2), nullptr);
    }
}

// Ids picked against a fixed multiplicative hash (j x inverse(0x9E3779B1) put 30,000 units in one
// run of slots) must cost about what 1, 2, 3, ... cost: a couple of probes per lookup on average
// and a short longest one, for ids present and absent.
TEST(SnapshotBuffer, NoIdPatternMakesLookupsLong) {
    constexpr size_t N = 30000;
    for (const colliding_ids::Pattern& c : colliding_ids::patterns(N)) {
        SCOPED_TRACE(c.name);
        std::vector<EntityState> es;
        for (uint32_t id : c.ids) es.push_back(entity(id, static_cast<float>(id % 1000), 0.0f, 0.0f));
        SnapshotBuffer b(8);
        b.push(snapshot(1, es));
        const EntitySnapshot& s = b.snapshots().back();
        // A full count shows every id in the pattern got its own slot.
        ASSERT_EQ(s.size(), N);
        size_t total = 0;
        size_t longest = 0;
        for (uint32_t id : c.ids) {
            ASSERT_NE(s.find(id), nullptr);
            // The id's neighbour in the pattern's step is usually absent: misses walk to a gap.
            for (const uint32_t probe : {id, id + 1}) {
                const size_t p = s.probes(probe);
                total += p;
                longest = std::max(longest, p);
            }
        }
        // The bounds cover both present ids and absent neighbours: at most 3 slots read per lookup
        // on average and at most 80 for the longest.
        EXPECT_LE(static_cast<double>(total) / (2 * N), 3.0);
        EXPECT_LE(longest, 80u);
    }
}

// Worked render ticks for the cases: 10 - 2 + 0.5 = 8.5 lies below 9, so nothing moves. In the gap
// case r = 12 and u = (12 - 10) / 4 = 0.5, giving (4, 2). In the three-tick case r = 1.25 falls
// between 1 and 2 with u = 0.25, so x = 1. In the clamped case 2 - 2 + 0 = 0 lies below the oldest
// tick 1, so nothing moves.
TEST(SnapshotBuffer, InterpolatesAtNewestMinusTwoPlusAlpha) {
    const struct {
        const char* name;
        std::vector<GameStateMessage> pushed;
        float alpha;
        Position want;  // (-1, -1): untouched
    } cases[] = {
        {"empty buffer", {}, 1.0f, {-1.0f, -1.0f}},
        {"one snapshot", {snapshot(5, {entity(1, 10.0f, 10.0f, 0.0f)})}, 1.0f, {-1.0f, -1.0f}},
        {"two adjacent, r below the older",
         {snapshot(9, {entity(1, 0.0f, 0.0f, 0.0f)}), snapshot(10, {entity(1, 10.0f, 0.0f, 0.0f)})},
         0.5f,
         {-1.0f, -1.0f}},
        {"two adjacent, alpha 1 reaches the older exactly",
         {snapshot(9, {entity(1, 0.0f, 0.0f, 0.0f)}), snapshot(10, {entity(1, 10.0f, 0.0f, 0.0f)})},
         1.0f,
         {0.0f, 0.0f}},  // r = 9 lies on the older one: u = 0
        {"gap 10 to 14 with r = 12 is halfway",
         {snapshot(10, {entity(1, 0.0f, 0.0f, 0.0f)}), snapshot(14, {entity(1, 8.0f, 4.0f, 0.0f)})},
         0.0f,
         {4.0f, 2.0f}},
        {"three ticks, alpha 0.25",
         {snapshot(1, {entity(1, 0.0f, 0.0f, 0.0f)}), snapshot(2, {entity(1, 4.0f, 0.0f, 0.0f)}),
          snapshot(3, {entity(1, 100.0f, 0.0f, 0.0f)})},
         0.25f,
         {1.0f, 0.0f}},
        {"render tick clamped at 0 below the oldest",
         {snapshot(1, {entity(1, 0.0f, 0.0f, 0.0f)}), snapshot(2, {entity(1, 4.0f, 0.0f, 0.0f)})},
         0.0f,
         {-1.0f, -1.0f}},
        {"unit missing from the older snapshot",
         {snapshot(10, {entity(2, 0.0f, 0.0f, 0.0f)}), snapshot(14, {entity(1, 8.0f, 4.0f, 0.0f)})},
         0.0f,
         {-1.0f, -1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotBuffer b(8);
        for (const GameStateMessage& m : c.pushed) b.push(m);
        RemoteGameView v = view_with_unit();
        b.apply_to_view(v, c.alpha);
        const Unit& u = v.units()[0];
        // The positions are compared bit for bit, so the exact-zero case must give +0.0 and not
        // some other zero or a near value.
        EXPECT_EQ(std::bit_cast<uint32_t>(u.pos.x), std::bit_cast<uint32_t>(c.want.x)) << std::hexfloat << u.pos.x;
        EXPECT_EQ(std::bit_cast<uint32_t>(u.pos.y), std::bit_cast<uint32_t>(c.want.y)) << std::hexfloat << u.pos.y;
    }
}

TEST(SnapshotBuffer, BracketsAcrossAMissingTick) {
    // r = 11 - 2 + 1 = 10 lies between 9 and 11: halfway, never past the newest.
    SnapshotBuffer b(8);
    b.push(snapshot(8, {entity(1, 0.0f, 0.0f, 0.0f)}));
    b.push(snapshot(9, {entity(1, 5.0f, 0.0f, 0.0f)}));
    b.push(snapshot(11, {entity(1, 9.0f, 0.0f, 0.0f)}));
    RemoteGameView v = view_with_unit();
    b.apply_to_view(v, 1.0f);
    // r = 10 lies between ticks 9 and 11, so u = 0.5 and x = 5 + (9 - 5) x 0.5 = 7.
    EXPECT_EQ(v.units()[0].pos.x, 7.0f);
}

// r = 12 moves unit 1 halfway, to x = 4. Building 2 stays at -3 although both snapshots hold it.
// prev_pos is not written.
TEST(SnapshotBuffer, NeverTouchesBuildingsOrPrevPos) {
    SnapshotBuffer b(8);
    b.push(snapshot(10, {entity(1, 0.0f, 0.0f, 0.0f), entity(2, 0.0f, 0.0f, 0.0f, EntityKind::BuildingSquarracks)}));
    b.push(snapshot(14, {entity(1, 8.0f, 0.0f, 0.0f), entity(2, 80.0f, 0.0f, 0.0f, EntityKind::BuildingSquarracks)}));
    RemoteGameView v = view_with_unit();
    v.ingest_entity(entity(2, -3.0f, -3.0f, 0.0f, EntityKind::BuildingSquarracks));
    const Position prev = v.units()[0].prev_pos;
    b.apply_to_view(v, 0.0f);
    EXPECT_EQ(v.units()[0].pos.x, 4.0f);
    EXPECT_EQ(v.units()[0].prev_pos, prev);  // the renderer's own alpha blend still runs on top
    ASSERT_EQ(v.buildings().size(), 1u);
    EXPECT_EQ(v.buildings()[0].pos.x, -3.0f);
}

// In the 0 to 7 case, 7 reduces modulo 2 pi to 0.7168, so a full u of 1 ends there rather than at
// 7.
TEST(InterpolateFacing, TurnsAlongTheShorterArc) {
    const struct {
        float a, b, u, want;
    } cases[] = {
        {0.0f, 1.0f, 0.5f, 0.5f},
        {1.0f, 0.0f, 0.5f, 0.5f},
        {3.0f, -3.0f, 0.5f, 3.14159274f},  // through pi, not through 0
        {-3.0f, 3.0f, 0.5f, -3.14159274f},
        {0.0f, 7.0f, 1.0f, 0.716814518f},  // a full turn more is no turn
        {2.0f, 2.0f, 0.7f, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.a << " -> " << c.b << " at " << c.u);
        EXPECT_NEAR(interpolate_facing(c.a, c.b, c.u), c.want, 1e-6f);
    }
}

// Facing goes from 3 to -3 through pi: halfway comes out near pi, with a magnitude above 3. A
// straight blend would give 0.
TEST(SnapshotBuffer, FacingOfAUnitInterpolatesAcrossPi) {
    SnapshotBuffer b(8);
    b.push(snapshot(10, {entity(1, 0.0f, 0.0f, 3.0f)}));
    b.push(snapshot(14, {entity(1, 0.0f, 0.0f, -3.0f)}));
    RemoteGameView v = view_with_unit();
    b.apply_to_view(v, 0.0f);
    EXPECT_GT(std::fabs(v.units()[0].facing), 3.0f);
}

}  // namespace
}  // namespace quill
