// Separation phase: pair pushes, bucket neighbourhoods, buildings and stars, the move and the rescue.
#include "sim/separation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/bits_test_fixture.h"
#include "core/f32.h"
#include "core/worker_pool.h"
#include "sim/game.h"
#include "sim/movement_fixtures.h"

namespace quill {
namespace {

using fixtures::building;
using fixtures::make_state;
using fixtures::star;
using fixtures::unit;

using test::bits;

// Compares the raw bit patterns rather than float values, so a last-place difference or a 0
// against -0 fails, and prints both numbers in hexfloat so such a difference is visible.
void expect_bits(float got, float want) {
    EXPECT_EQ(bits(got), bits(want)) << std::hexfloat << got << " want " << want;
}

// Takes the unit by value and returns the changed copy, so it can wrap a fixture call inline.
Unit tactical(Unit u) {
    u.spacing = UnitSpacing::Tactical;
    return u;
}

TEST(SeparationPairPush, SharesTheOverlapByMassAndMood) {
    const struct {
        const char* name;
        Unit a;
        Unit b;
        std::function<void(Unit&)> tweak_a;
        float want[4];  // A x, A y, B x, B y
    } cases[] = {
        {"idle squares 8 apart", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {108, 100}),
         [](Unit&) {}, {-0.75f, 0, 0.75f, 0}},
        {"idle squares 9.5 apart", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {109.5f, 100}),
         [](Unit&) {}, {-0.375f, 0, 0.375f, 0}},
        {"10 apart is not too close", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {110, 100}),
         [](Unit&) {}, {0, 0, 0, 0}},
        {"one has a target", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {108, 100}),
         [](Unit& u) { u.attack_target = 42; }, {-0.25f, 0, 0.25f, 0}},
        {"one reloading", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {108, 100}),
         [](Unit& u) { u.cooldown = 3; }, {-0x1.0cccccp-1f, 0, 0x1.0cccccp-1f, 0}},
        {"one flashing", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {108, 100}),
         [](Unit& u) { u.attack_flash = 1; }, {-0x1.0cccccp-1f, 0, 0x1.0cccccp-1f, 0}},
        {"triangle gives way less than circle", unit(UnitType::Triangle, {100, 100}),
         unit(UnitType::Circle, {108, 100}), [](Unit&) {}, {-0x1.b6db7p-2f, 0, 0x1.124924p+0f, 0}},
        {"diagonal", unit(UnitType::Triangle, {100, 100}), unit(UnitType::Circle, {104.5f, 106}),
         [](Unit&) {}, {-0x1.075076p-2f, -0x1.5f15f4p-2f, 0x1.492494p-1f, 0x1.b6db7p-1f}},
        {"tactical keeps 30", tactical(unit(UnitType::Square, {100, 100})), unit(UnitType::Square, {122, 100}),
         [](Unit&) {}, {-0.75f, 0, 0.75f, 0}},
        {"normal pair 22 apart", unit(UnitType::Square, {100, 100}), unit(UnitType::Square, {122, 100}),
         [](Unit&) {}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Unit> units{c.a, c.b};
        // Only the first unit is tweaked, so each mood case shows one busy or targeted unit beside
        // an idle one.
        c.tweak_a(units[0]);
        // The pair keeps 30 (d2min 900) when either unit is Tactical, the same choice
        // reference_pushes makes.
        const bool tact = units[0].spacing == UnitSpacing::Tactical || units[1].spacing == UnitSpacing::Tactical;
        std::vector<float> px(2, 0.0f), py(2, 0.0f);
        apply_separation(units, px, py, tact ? 900.0f : 100.0f, tact ? 30.0f : 10.0f, 0, 1);
        expect_bits(px[0], c.want[0]);
        expect_bits(py[0], c.want[1]);
        expect_bits(px[1], c.want[2]);
        expect_bits(py[1], c.want[3]);
    }
}

// Two units on one spot have no direction between them, so the part angle comes from their ids.
// The expected values repeat the same f32 operations in the same order, so they can be compared
// bit for bit.
TEST(SeparationPairPush, CoincidentUnitsPartAlongAnIdAngle) {
    std::vector<Unit> units{unit(UnitType::Square, {50, 50}), unit(UnitType::Square, {50, 50})};
    units[0].id = 5;
    units[1].id = 3;
    std::vector<float> px(2, 0.0f), py(2, 0.0f);
    apply_separation(units, px, py, 100.0f, 10.0f, 0, 1);
    const float angle = 3.236f;  // (5 - 3) x 1.618
    expect_bits(px[0], (std::cos(angle) * 0.75f) * 0.5f);
    expect_bits(py[0], (0.75f * std::sin(angle)) * 0.5f);
    // Equal masses give B exactly the negated push of A.
    expect_bits(px[1], -px[0]);
    expect_bits(py[1], -py[0]);
    // The length 0.375 is 0.75 times 0.5.
    EXPECT_NEAR(std::hypot(px[0], py[0]), 0.375f, 1e-6f);
}

// Units at 105 and 114 are 9 apart in bucket column 5 (105/20 and 114/20 both truncate to 5), so
// each moves 0.75. The pair at 205 and 215 is exactly 10 apart and stays put.
TEST(SeparationPhase, PushesWithinABucketStrictlyBelowTheSpacing) {
    GameState s = make_state({unit(UnitType::Square, {105, 110}), unit(UnitType::Square, {114, 110}),
                              unit(UnitType::Square, {205, 110}), unit(UnitType::Square, {215, 110})});
    run_separation_phase(s);
    EXPECT_EQ(s.units[0].pos, (Position{104.25f, 110}));
    EXPECT_EQ(s.units[1].pos, (Position{114.75f, 110}));
    EXPECT_EQ(s.units[2].pos, (Position{205, 110}));
    EXPECT_EQ(s.units[3].pos, (Position{215, 110}));
}

// Every unit here is Tactical, so any pair under 30 apart would push. Only the bucket
// neighbourhood decides the outcome. 19 and 41 are 22 apart but sit in columns 0 and 2, so they
// are not compared, while 21 and 43 sit in columns 1 and 2 and are.
TEST(SeparationPhase, OnlyAdjacentBucketsAreCompared) {
    const struct {
        const char* name;
        Position a;
        Position b;
        bool pushed;
    } cases[] = {
        {"same bucket", {105, 110}, {115, 110}, true},
        {"right", {115, 110}, {125, 110}, true},
        {"below", {110, 115}, {110, 125}, true},
        {"below right", {15, 15}, {25, 25}, true},
        {"below left", {25, 15}, {15, 25}, true},
        {"above right", {15, 25}, {25, 15}, true},
        {"two columns apart", {19, 110}, {41, 110}, false},
        {"one column apart", {21, 110}, {43, 110}, true},
        {"two rows apart", {110, 19}, {110, 41}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = make_state({tactical(unit(UnitType::Square, c.a)), tactical(unit(UnitType::Square, c.b))});
        run_separation_phase(s);
        EXPECT_EQ(s.separation_push_x[0] != 0.0f || s.separation_push_y[0] != 0.0f, c.pushed);
        EXPECT_EQ(s.units[0].pos != c.a, c.pushed);
        EXPECT_EQ(s.units[1].pos != c.b, c.pushed);
        if (c.pushed) {  // opposite directions, equal masses
            EXPECT_EQ(s.separation_push_x[1], -s.separation_push_x[0]);
            EXPECT_EQ(s.separation_push_y[1], -s.separation_push_y[0]);
        }
    }
}

// Buildings push within 30 and stars within 41, by the overlap capped at 1. For example, 29.5 from
// a building gives 0.5, 29 gives 1, and 30 from a star gives min(11, 1) = 1. A unit dead on the
// centre instead gets 0.5 along a quarter turn picked by id % 4.
TEST(SeparationPhase, BuildingsAndStarsPushUnitsOff) {
    enum class From { Building, Star };
    const struct {
        const char* name;
        From from;
        float dist;  // the unit stands this far left of the building or star
        uint32_t unit_id;
        float want_x;
        float want_y;
    } cases[] = {
        {"on a building, id 4k: +x", From::Building, 0, 100, 0.5f, 0.0f},
        {"on a building, id 4k+1: +y", From::Building, 0, 101, 0.0f, 0.5f},
        {"on a building, id 4k+2: -x", From::Building, 0, 102, -0.5f, 0.0f},
        {"on a building, id 4k+3: -y", From::Building, 0, 103, 0.0f, -0.5f},
        {"29.5 from a building", From::Building, 29.5f, 100, -0.5f, 0.0f},
        {"29 from a building", From::Building, 29.0f, 100, -1.0f, 0.0f},
        {"30 from a building", From::Building, 30.0f, 100, 0.0f, 0.0f},
        {"30 from a star", From::Star, 30.0f, 100, -1.0f, 0.0f},
        {"40.5 from a star", From::Star, 40.5f, 100, -0.5f, 0.0f},
        {"41 from a star", From::Star, 41.0f, 100, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Position centre{250, 250};
        std::vector<Building> buildings;
        std::vector<Star> stars;
        if (c.from == From::Building) buildings.push_back(building(BuildingKind::ArrowTower, centre, 1));
        else stars.push_back(star(centre));
        GameState s = make_state({unit(UnitType::Square, {centre.x - c.dist, centre.y})}, buildings, stars);
        // The id is set after make_state because it alone picks the quarter turn in the
        // dead-centre cases.
        s.units[0].id = c.unit_id;
        run_separation_phase(s);
        if (c.dist == 0.0f) {  // cos and sin of a quarter turn in f32 are not exactly 0
            EXPECT_NEAR(s.separation_push_x[0], c.want_x, 1e-6f);
            EXPECT_NEAR(s.separation_push_y[0], c.want_y, 1e-6f);
        } else {
            expect_bits(s.separation_push_x[0], c.want_x);
            expect_bits(s.separation_push_y[0], c.want_y);
        }
    }
}

// Units 0 and 1 are 6 apart on each axis, about 8.49 apart, so they push each other apart
// diagonally. Units 2 and 3 are 8 apart at the left edge, so unit 2's leftward push would take it
// below 0. Units 4 and 5 form the same diagonal pair near the far corner.
TEST(SeparationPhase, PushedUnitsSlideAlongMountainsAndStopAtTheEdge) {
    GameMap map = fixtures::flat_map();
    fixtures::set_terrain(map, 6, 5, Terrain::Mountain);
    // These three cells surround unit 4's cell on its right, below and diagonal sides, so the full
    // move, the x-only move and the y-only move all land in Mountain.
    for (auto [col, row] : {std::pair{15, 15}, std::pair{15, 14}, std::pair{14, 15}})
        fixtures::set_terrain(map, col, row, Terrain::Mountain);
    GameState s = make_state({unit(UnitType::Square, {119.5f, 110}), unit(UnitType::Square, {113.5f, 104}),
                              unit(UnitType::Square, {0.2f, 200}), unit(UnitType::Square, {8.2f, 200}),
                              unit(UnitType::Square, {299.5f, 299.5f}), unit(UnitType::Square, {293.5f, 293.5f})},
                             {}, {}, map);
    run_separation_phase(s);
    // (120.03, 110.53) and (120.03, 110) lie in the Mountain: only y moves.
    expect_bits(s.units[0].pos.x, 119.5f);
    expect_bits(s.units[0].pos.y, 0x1.ba1f0ep+6f);
    // Unit 1 is pushed away from the Mountain, so it moves freely on both axes.
    EXPECT_LT(s.units[1].pos.x, 113.5f);
    EXPECT_LT(s.units[1].pos.y, 104.0f);
    // Clamped to the map's left edge.
    expect_bits(s.units[2].pos.x, 0.0f);
    // Every candidate lies in a Mountain and the unit's own cell is open: it stays.
    EXPECT_EQ(s.units[4].pos, (Position{299.5f, 299.5f}));
}

// The unit at (105, 105) stands inside the Hematite footprint and ends exactly at (110, 130). The
// rescue after the move therefore sets its position outright. The unit at (300, 300) is outside
// the footprint and keeps its place.
TEST(SeparationPhase, UnitsLeftInABuildingFootprintGoToTheNearestOpenCell) {
    GameState s = make_state({unit(UnitType::Square, {105, 105}), unit(UnitType::Square, {300, 300})},
                             {building(BuildingKind::Hematite, {100, 100}, 1)});
    run_separation_phase(s);
    EXPECT_EQ(s.units[0].pos, (Position{110, 130}));
    EXPECT_EQ(s.units[1].pos, (Position{300, 300}));
}

// One unit stands on the Mountain cell (10, 10) and one stands off the map. Neither is moved by
// the footprint rescue or anything else in the phase.
TEST(SeparationPhase, MountainAndOutsideUnitsAreNotRescued) {
    GameMap map = fixtures::flat_map();
    fixtures::set_terrain(map, 10, 10, Terrain::Mountain);
    GameState s = make_state({unit(UnitType::Square, {210, 210}), unit(UnitType::Square, {-30, 50})}, {}, {}, map);
    run_separation_phase(s);
    EXPECT_EQ(s.units[0].pos, (Position{210, 210}));
    EXPECT_EQ(s.units[1].pos, (Position{-30, 50}));
}

// ---------------------------------------------------------------- against a plain walk

// The phase's pushes written as plainly as possible: an ordered map of buckets and list scans.
void reference_pushes(const GameState& s, std::vector<float>& px, std::vector<float>& py) {
    const std::vector<Unit>& units = s.units;
    px.assign(units.size(), 0.0f);
    py.assign(units.size(), 0.0f);
    std::map<std::pair<int32_t, int32_t>, std::vector<size_t>> buckets;
    // Bucket keys are the coordinates divided by 20 and cast with saturation. std::map keeps them
    // in column-then-row order, the order the phase buckets follow.
    for (size_t i = 0; i < units.size(); ++i)
        buckets[{sat_cast<int32_t>(units[i].pos.x / 20.0f), sat_cast<int32_t>(units[i].pos.y / 20.0f)}]
            .push_back(i);
    const auto pair = [&](size_t a, size_t b) {
        const bool t = units[a].spacing == UnitSpacing::Tactical || units[b].spacing == UnitSpacing::Tactical;
        apply_separation(units, px, py, t ? 900.0f : 100.0f, t ? 30.0f : 10.0f, a, b);
    };
    // Pairs inside a bucket are taken i < j in list order, so each pair is pushed once with the
    // lower list index as a.
    for (const auto& [key, list] : buckets)
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j) pair(list[i], list[j]);
    for (const auto& [key, list] : buckets) {
        // Only four forward neighbours are visited (right, below, below-right, below-left). Each
        // adjacent bucket pair is therefore met once, and visiting all eight would push it twice.
        for (const auto& [dc, dr] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}, std::pair{-1, 1}}) {
            const auto it = buckets.find({key.first + dc, key.second + dr});
            if (it == buckets.end()) continue;
            for (size_t a : list)
                for (size_t b : it->second) pair(a, b);
        }
    }
    // Pushes a unit off a building or star centre when it stands strictly inside the clearance.
    // The push is the overlap capped at 1, along the unit's offset. Below 0.01 away the offset has
    // no usable direction, so 0.5 along the quarter turn id % 4 is used instead.
    const auto push_off = [&](size_t i, Position from, float clearance) {
        const float dx = units[i].pos.x - from.x, dy = units[i].pos.y - from.y;
        const float d2 = dx * dx + dy * dy;
        // Written as a negated less-than so that a NaN distance also returns without pushing.
        if (!(d2 < clearance * clearance)) return;
        const float dist = std::sqrt(d2);
        if (dist < 0.01f) {
            const float a = static_cast<float>(units[i].id % 4) * 1.5707964f;
            px[i] += std::cos(a) * 0.5f;
            py[i] += std::sin(a) * 0.5f;
        } else {
            const float p = std::min(clearance - dist, 1.0f);
            px[i] += (dx / dist) * p;
            py[i] += (dy / dist) * p;
        }
    };
    // Per unit, buildings then stars, each in list order. The f32 sums depend on this order and
    // must match the phase bit for bit.
    for (size_t i = 0; i < units.size(); ++i) {
        for (const Building& b : s.buildings) push_off(i, b.pos, 30.0f);
        for (const Star& st : s.stars) push_off(i, st.pos, 41.0f);
    }
}

// A crowd of mixed units, some Tactical, some busy, some coincident, around buildings and stars.
GameState crowd(uint32_t seed, bool with_strays) {
    uint32_t x = seed;
    // A linear congruential generator that drops the low 8 bits, so the same seed always yields
    // the same crowd.
    const auto next = [&x](uint32_t n) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % n;
    };
    std::vector<Unit> units;
    for (int k = 0; k < 600; ++k) {
        const auto type = static_cast<UnitType>(next(4));
        // Positions fall between 100 and 299.99 in steps of 0.01, which packs 600 units tightly
        // enough to overlap.
        Position p{100.0f + static_cast<float>(next(20000)) / 100.0f, 100.0f + static_cast<float>(next(20000)) / 100.0f};
        // Every 37th unit from index 5 copies the previous position, which exercises the
        // coincident-pair angle.
        if (k % 37 == 5 && !units.empty()) p = units.back().pos;  // coincident with the previous one
        Unit u = unit(type, p, static_cast<PlayerId>(next(3)));
        if (next(5) == 0) u.spacing = UnitSpacing::Tactical;
        if (next(4) == 0) u.cooldown = next(20);
        if (next(6) == 0) u.attack_flash = 1;
        if (next(5) == 0) u.attack_target = 1;
        units.push_back(u);
    }
    // The strays sit left of the map and far outside it, so bucket keys there are negative or very
    // large. The pushes must still match the plain walk.
    if (with_strays) {
        units.push_back(unit(UnitType::Square, {-50, 120}));
        units.push_back(unit(UnitType::Square, {-45, 125}));
        units.push_back(unit(UnitType::Circle, {5.0e6f, 3.0e6f}));
        units.push_back(unit(UnitType::Circle, {5.0e6f + 4.0f, 3.0e6f}));
    }
    std::vector<Building> buildings{building(BuildingKind::Squarracks, {150, 150}, 0),
                                    building(BuildingKind::Hematite, {200, 150}, 1),
                                    building(BuildingKind::ArrowTower, {240, 260}, 2),
                                    building(BuildingKind::Triables, {175, 175}, 1)};
    GameState s = make_state(units, buildings, {star({220, 220}), star({120, 280})}, fixtures::flat_map(400));
    // Unit 30 is placed on the centre of building 1, which exercises the id quarter-turn branch.
    s.units[30].pos = s.buildings[1].pos;  // dead centre on a building
    return s;
}

// Compares the phase's pushes with reference_pushes bit for bit for three seeds, with and without
// strays.
TEST(SeparationPhase, PushesMatchAPlainWalkOfTheBucketMapBitForBit) {
    for (const bool strays : {false, true}) {
        for (const uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " strays " << strays);
            GameState s = crowd(seed, strays);
            std::vector<float> want_x, want_y;
            reference_pushes(s, want_x, want_y);
            run_separation_phase(s);
            ASSERT_EQ(s.separation_push_x.size(), want_x.size());
            size_t pushed = 0;
            for (size_t i = 0; i < want_x.size(); ++i) {
                ASSERT_EQ(bits(s.separation_push_x[i]), bits(want_x[i])) << i;
                ASSERT_EQ(bits(s.separation_push_y[i]), bits(want_y[i])) << i;
                pushed += want_x[i] != 0.0f ? 1 : 0;
            }
            // More than 300 pushed units shows that the comparison covers real overlaps and not
            // mostly zero pushes.
            EXPECT_GT(pushed, 300u);  // a real crowd, not a sparse field
        }
    }
}

// After one warm-up run, the second run must keep the same storage for order and the push buffer.
// Once the buffers are sized, a tick reuses them.
TEST(SeparationPhase, SecondRunReusesItsBuffers) {
    GameState s = crowd(9, false);
    run_separation_phase(s);
    const uint32_t* order = s.separation_scratch.order.data();
    const float* push = s.separation_push_x.data();
    run_separation_phase(s);
    EXPECT_EQ(s.separation_scratch.order.data(), order);
    EXPECT_EQ(s.separation_push_x.data(), push);
}

// A crowd dense enough that most buckets hold many units: stacked spawns (coincident pairs),
// mixed masses, tactical spacing, units fighting and units with targets.
std::vector<Unit> crowd() {
    // 3000 units in a 400 by 240 area, with every 7th stacked on the previous one. Ids run from 10
    // upward, so the parting table sees many repeats of the same id differences.
    std::vector<Unit> units;
    const UnitType types[] = {UnitType::Square, UnitType::Circle, UnitType::Triangle, UnitType::Catapult};
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (uint32_t k = 0; k < 3000; ++k) {
        const float x = 400.0f + static_cast<float>(next() % 40000) / 100.0f;
        const float y = 400.0f + static_cast<float>(next() % 24000) / 100.0f;
        Unit u = unit(types[next() % 4], k % 7 == 0 && !units.empty() ? units.back().pos : Position{x, y},
                      static_cast<PlayerId>(k % 3));
        u.id = 10 + k;
        if (next() % 5 == 0) u.spacing = UnitSpacing::Tactical;
        if (next() % 4 == 0) u.cooldown = 3;
        if (next() % 3 == 0) u.attack_target = 1;
        units.push_back(u);
    }
    return units;
}

// Buckets are built once and copied, so the walk and both gathers start from identical bodies,
// buckets and zeroed pushes. The gather must then match the single ordered walk bit for bit with
// one thread and with four.
TEST(SeparationPairs, GatheredPushesMatchThePairWalkBitForBit) {
    const std::vector<Unit> units = crowd();
    SeparationScratch walked;
    build_buckets(units, walked);
    SeparationScratch gathered_one = walked;
    SeparationScratch gathered_many = walked;
    push_pairs_in_order(walked);
    size_t pushed = 0;
    for (float px : walked.push_x) pushed += px != 0.0f ? 1 : 0;
    ASSERT_GT(pushed, units.size() / 2);  // the crowd really overlaps

    set_tick_threads(1);
    gather_pair_pushes(gathered_one);
    set_tick_threads(4);
    gather_pair_pushes(gathered_many);
    // Sets the thread count back to 0 so later tests do not inherit four threads.
    set_tick_threads(0);
    for (size_t k = 0; k < units.size(); ++k) {
        SCOPED_TRACE(k);
        expect_bits(gathered_one.push_x[k], walked.push_x[k]);
        expect_bits(gathered_one.push_y[k], walked.push_y[k]);
        expect_bits(gathered_many.push_x[k], walked.push_x[k]);
        expect_bits(gathered_many.push_y[k], walked.push_y[k]);
    }
}

}  // namespace
}  // namespace quill
