// Tests of the tick: short cut, cadences, bookkeeping steps, win check, snapshot and checksums.
#include "sim/tick.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sanitized_test_fixture.h"
#include "core/worker_pool.h"
#include "sim/game.h"
#include "sim/match_script.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using namespace cmd;
using test::building;
using test::unit;

// Two seats with 8 buildings each and 200 resources each; the income, bonus and pick-up tests
// below count from that 200.
GameState base_state() { return test::make_state(test::two_seat_map()); }

// Loops on the counter rather than on calls, so the match must be running: a game-over tick leaves
// tick_count unchanged and this would never return. Afterwards the tick numbered tick_count - 1
// has run.
void run_until(GameState& s, uint32_t tick_count) {
    while (s.tick_count < tick_count) s.tick();
}

TEST(Tick, GameOverShortCutChangesNothing) {
    GameState s = base_state();
    s.units.push_back(unit(50, UnitType::Circle, 1, {1200.0f, 1200.0f}));
    s.tick_count = 77;
    s.game_result = 1;
    s.winner = 1;
    // The queued command must still be pending afterwards: the short cut does not drain the queue.
    s.submit_commands({PlayerCommand{1, Command{HaltUnit{50}}}});
    const uint64_t before = s.checksum();
    const TickSnapshot snap = s.tick_profiled();
    EXPECT_EQ(s.tick_count, 77u);
    EXPECT_EQ(s.checksum(), before);
    EXPECT_EQ(s.pending_commands.size(), 1u);
    // tick 0 marks the short cut, while game_tick still reports the unchanged 77 and the counts
    // below still describe the state.
    EXPECT_EQ(snap.tick, 0u);
    EXPECT_EQ(snap.game_tick, 77u);
    EXPECT_EQ(snap.total_time, TickDuration{});
    EXPECT_EQ(snap.movement_time, TickDuration{});
    EXPECT_EQ(snap.flow_fields_computed, 0u);
    EXPECT_EQ(snap.total_units, 1u);
    EXPECT_EQ(snap.units_per_player[1], 1u);
    EXPECT_EQ(snap.buildings_per_player[0], 8u);
    EXPECT_EQ(snap.num_players, 2u);
}

TEST(Tick, IncomeIsPaidOnEvenTicks) {
    GameState s = base_state();
    s.base_income[0] = 5;
    s.base_income[1] = 1;
    // Seat 0 starts at 200 and gains 5 on ticks 0, 2 and 4; seat 1 gains 1 on the same ticks, so
    // 200 + 3 = 203.
    const int32_t want[] = {205, 205, 210, 210, 215};  // after ticks 0, 1, 2, 3, 4
    for (int32_t w : want) {
        const TickSnapshot snap = s.tick_profiled();
        // tick_profiled increments the counter, so tick_count - 1 is the tick just run.
        EXPECT_EQ(s.resources[0], w) << "tick " << s.tick_count - 1;
        EXPECT_EQ(snap.resources[0], w);
    }
    EXPECT_EQ(s.resources[1], 203);
}

TEST(Tick, ChecksumsAreStampedWithTheNewTickEvery24) {
    GameState s = base_state();
    s.start_recording();
    // Ticks 0..46 have run and the counter is 47; of its values 1..47 only 24 is a multiple of 24,
    // so there is exactly one entry.
    run_until(s, 47);
    ASSERT_EQ(s.checksums->size(), 1u);
    // Tick 47 brings the counter to 48 and stamps that value with the checksum of the state after
    // the tick.
    s.tick();
    ASSERT_EQ(s.checksums->size(), 2u);
    EXPECT_EQ((*s.checksums)[0].first, 24u);
    EXPECT_EQ((*s.checksums)[1], (ChecksumEntry{48, s.checksum()}));
}

TEST(Tick, SnapshotCarriesTickAndCounts) {
    GameState s = base_state();
    s.units.push_back(unit(60, UnitType::Square, 0, {900.0f, 1000.0f}));
    s.units.push_back(unit(61, UnitType::Square, 1, {1600.0f, 1000.0f}));
    s.units.push_back(unit(62, UnitType::Triangle, 1, {1700.0f, 1000.0f}));
    // The item lies 800 below the units, so no pick-up removes it before it is counted.
    s.dropped_items.push_back(DroppedItem{70, {1250.0f, 200.0f}, ItemKind{}, ItemRarity::Common});
    s.tick_count = 10;
    const TickSnapshot snap = s.tick_profiled();
    // Both fields read 11: the snapshot is built after the increment.
    EXPECT_EQ(snap.tick, 11u);
    EXPECT_EQ(snap.game_tick, 11u);
    EXPECT_EQ(snap.total_units, 3u);
    EXPECT_EQ(snap.units_per_player, (std::array<uint64_t, 8>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(snap.buildings_per_player, (std::array<uint64_t, 8>{8, 8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(snap.item_count, 1u);
    EXPECT_EQ(snap.star_count, 0u);
    EXPECT_FALSE(s.buildings_dirty);  // the first tick rebuilt the obstacles
}

TEST(Tick, EventsLiveFor96Ticks) {
    GameState s = base_state();
    s.events.push_back(GameEvent{"old", {1.0f, 1.0f}, 0, 0});
    s.events.push_back(GameEvent{"future", {1.0f, 1.0f}, 500, 1});
    // Tick 95 sees the old event at age 95 - 0 = 95, the limit, and keeps it.
    run_until(s, 96);  // the tick numbered 95 has run
    ASSERT_EQ(s.events.size(), 2u);
    // Tick 96 sees age 96 > 95; the future event's age 96 - 500 is negative and stays.
    s.tick();  // the tick numbered 96 removes it
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].text, "future");  // a negative age counts as 0
}

TEST(Tick, BonusHematiteIsPaidOnce) {
    GameState s = base_state();
    s.player_buffs[1].pending_hematite = 40;
    // 10 + INT32_MAX would overflow int32; the expectation below proves the payment saturates.
    s.player_buffs[0].pending_hematite = INT32_MAX;
    s.resources[0] = 10;
    s.tick();
    EXPECT_EQ(s.resources[1], 240);
    EXPECT_EQ(s.resources[0], INT32_MAX);  // clamped, not wrapped
    EXPECT_EQ(s.player_buffs[1].pending_hematite, 0);
    // The pending amount was reset to 0, so a second tick pays nothing more.
    s.tick();
    EXPECT_EQ(s.resources[1], 240);
}

// A hurt seat-1 unit far from everything, so nothing but the bookkeeping touches its hp.
GameState lonely_unit_state(int32_t hp) {
    GameState s = base_state();
    Unit u = unit(90, UnitType::Square, 1, {1250.0f, 700.0f});
    u.hp = hp;
    s.units.push_back(u);
    return s;
}

TEST(Tick, RegenerationEvery30TicksCappedAtMax) {
    GameState s = lonely_unit_state(50);
    s.player_buffs[1].health_regen = 7;
    // 0 is a multiple of 30, so the first tick already regenerates: 50 + 7 = 57.
    s.tick();  // tick 0 regenerates
    EXPECT_EQ(s.units[0].hp, 57);
    // Ticks 1..29 leave hp alone.
    run_until(s, 30);
    EXPECT_EQ(s.units[0].hp, 57);
    s.tick();  // tick 30
    EXPECT_EQ(s.units[0].hp, 64);

    GameState big = lonely_unit_state(50);
    // The expected 150 is the cap: the Square's full 100 (the aura case below keeps 100 as full)
    // times 1.5. Adding INT32_MAX to 50 must not overflow past it.
    big.player_buffs[1].health_regen = INT32_MAX;
    big.player_buffs[1].hp_mult[0] = 1.5f;
    big.tick();
    EXPECT_EQ(big.units[0].hp, 150);
}

TEST(Tick, HealingAuraAroundTheBaseCentroid) {
    // Seat 0's block buildings average to (430, 430).
    const struct { Position pos; int32_t hp; int32_t want; } cases[] = {
        {{430.0f, 310.0f}, 50, 51},    // exactly 120 away
        {{430.0f, 309.0f}, 50, 50},    // 121 away
        {{330.0f, 430.0f}, 100, 100},  // full hp stays full
    };
    for (const auto& c : cases) {
        // The y coordinate tells the cases apart in failure messages.
        SCOPED_TRACE(c.pos.y);
        GameState s = base_state();
        // The upgrade sits on one building, yet the reach is measured from the centroid of all
        // seat-0 buildings.
        s.buildings[3].levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
        Unit u = unit(80, UnitType::Square, 0, c.pos);
        u.hp = c.hp;
        s.units.push_back(u);
        s.tick();  // tick 0 has an aura
        EXPECT_EQ(s.units[0].hp, c.want);
    }
    GameState s = base_state();
    s.buildings[3].levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
    Unit u = unit(80, UnitType::Square, 0, {430.0f, 330.0f});
    u.hp = 50;
    s.units.push_back(u);
    // Tick 0 healed 50 to 51; ticks 1..23 have no aura.
    run_until(s, 24);
    EXPECT_EQ(s.units[0].hp, 51);
    s.tick();  // tick 24
    EXPECT_EQ(s.units[0].hp, 52);
}

TEST(Tick, HealingAuraOfALoneHematite) {
    GameState s = base_state();
    // Only building id 3 stays for seat 0, so the centroid is that building's own position; the
    // test relies on it then being buildings[0].
    std::erase_if(s.buildings, [](const Building& b) { return b.owner == 0 && b.id != 3; });
    s.buildings[0].levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
    Unit u = unit(80, UnitType::Square, 0, {460.0f, 560.0f});  // 100 below the Hematite
    u.hp = 10;
    s.units.push_back(u);
    // Seat 0 has no production building left: keep the match running to see the aura.
    s.win_condition = WinCondition::Never;
    s.tick();
    EXPECT_EQ(s.units[0].hp, 11);
}

TEST(Tick, NewStarOnlyEvery1200Ticks) {
    GameState s = base_state();
    // Tick 0 spawns no star although 0 is a multiple of 1200: the first tick is skipped.
    s.tick();
    EXPECT_TRUE(s.stars.empty());
    s.tick_count = 1200;
    // Copy of the generator, to replay the draws the spawn must make.
    ChaCha8Rng rng = s.rng;
    // The id the new star must take.
    const uint32_t id = s.next_entity_id;
    s.tick();
    ASSERT_EQ(s.stars.size(), 1u);
    // Flat map, bases at (400, 400) and (2100, 2100): the first draw far enough from both wins.
    Position want;
    // Replays placement: x then y per attempt, accepted when the squared distance to each base is
    // at least 160000, i.e. 400 or more.
    while (true) {
        want.x = rng.gen_range_f32(100.0f, 2400.0f);
        want.y = rng.gen_range_f32(100.0f, 2400.0f);
        const auto far = [&](float bx, float by) {
            return (want.x - bx) * (want.x - bx) + (want.y - by) * (want.y - by) >= 160000.0f;
        };
        if (far(400.0f, 400.0f) && far(2100.0f, 2100.0f)) break;
    }
    // Tier draw after the position: n up to 5 Weak, 6 to 8 Medium, above Strong.
    const uint32_t n = rng.gen_range_u32(0, 10);
    const Star& star = s.stars[0];
    EXPECT_EQ(star.pos, want);
    EXPECT_EQ(star.home, want);
    EXPECT_EQ(star.id, id);
    EXPECT_EQ(s.next_entity_id, id + 1);
    EXPECT_EQ(star.tier, n <= 5 ? StarTier::Weak : (n <= 8 ? StarTier::Medium : StarTier::Strong));
    EXPECT_EQ(star.hp, star_max_hp(star.tier));
    // Equal generators prove the tick drew exactly these numbers and nothing else.
    EXPECT_EQ(s.rng, rng);
    // Counter 1201 is not a multiple of 1200.
    s.tick();
    EXPECT_EQ(s.stars.size(), 1u);
}

TEST(Tick, NewStarGivesUpAfter50Attempts) {
    GameState s = base_state();
    // Every tile is mountain, so each of the 50 attempts fails.
    for (auto& row : s.map.tiles) row.assign(row.size(), Terrain::Mountain);
    s.tick_count = 2400;
    ChaCha8Rng rng = s.rng;
    s.tick();
    EXPECT_TRUE(s.stars.empty());
    // 50 attempts x 2 draws = 100 draws, with no tier draw since no position was found.
    for (int i = 0; i < 100; ++i) rng.next_u32();  // two draws per failed attempt, no tier draw
    EXPECT_EQ(s.rng, rng);
}

TEST(Tick, DeadStarsDropLootAtTheirLastPosition) {
    GameState s = base_state();
    s.stars.push_back(make_star(40, {1250.0f, 1250.0f}, StarTier::Weak));
    s.stars.push_back(make_star(41, {1200.0f, 900.0f}, StarTier::Strong));
    s.stars.push_back(make_star(42, {800.0f, 1300.0f}, StarTier::Medium));
    // hp 0 counts as dead, as does the negative hp of star 42; star 41 lives.
    s.stars[0].hp = 0;
    s.stars[2].hp = -30;
    s.next_entity_id = 43;
    // Items take ids from next_entity_id in star order: 43 for star 40, 44 for star 42.
    s.tick();
    ASSERT_EQ(s.stars.size(), 1u);
    EXPECT_EQ(s.stars[0].id, 41u);
    ASSERT_EQ(s.dropped_items.size(), 2u);
    EXPECT_EQ(s.dropped_items[0].id, 43u);
    EXPECT_EQ(s.dropped_items[0].pos, (Position{1250.0f, 1250.0f}));
    EXPECT_EQ(s.dropped_items[1].id, 44u);
    EXPECT_EQ(s.dropped_items[1].pos, (Position{800.0f, 1300.0f}));
    EXPECT_EQ(s.next_entity_id, 45u);
}

TEST(Tick, PickUpsBecomeEvents) {
    GameState s = base_state();
    ItemKind hematite;
    hematite.id = ItemKindId::BonusHematite;
    hematite.value_i = 30;
    s.units.push_back(unit(90, UnitType::Square, 1, {1250.0f, 700.0f}));
    // The item lies 20 below the unit, within reach.
    s.dropped_items.push_back(DroppedItem{91, {1250.0f, 720.0f}, hematite, ItemRarity::Uncommon});
    s.tick_count = 6;
    s.tick();
    EXPECT_TRUE(s.dropped_items.empty());
    ASSERT_EQ(s.events.size(), 1u);
    EXPECT_EQ(s.events[0].text, "+30 Hematite (Uncommon)");
    EXPECT_EQ(s.events[0].player, 1);
    // The event carries the tick's number before the increment and the item's position, not the
    // unit's.
    EXPECT_EQ(s.events[0].tick, 6u);
    EXPECT_EQ(s.events[0].pos, (Position{1250.0f, 720.0f}));
    // 200 + 30: the pick-up runs before the bonus is paid within the tick.
    EXPECT_EQ(s.resources[1], 230);  // bonus paid in the same tick
}

// production_only removes just the production buildings, otherwise every building of the seat.
void strip(GameState& s, PlayerId seat, bool production_only) {
    std::erase_if(s.buildings, [&](const Building& b) {
        return b.owner == seat && (!production_only || is_production_building(b.kind));
    });
}

TEST(CheckWin, ByWinCondition) {
    struct Case {
        const char* name;
        WinCondition win;
        void (*setup)(GameState&);
        uint8_t result;
        PlayerId winner;
    };
    const Case cases[] = {
        {"both alive", WinCondition::DestroyMilitaryBuildings, [](GameState&) {}, 0, 0},
        {"seat 1 lost its production", WinCondition::DestroyMilitaryBuildings,
         [](GameState& s) { strip(s, 1, true); }, 1, 0},
        {"units do not keep a seat alive", WinCondition::DestroyMilitaryBuildings,
         [](GameState& s) {
             strip(s, 0, true);
             s.units.push_back(unit(99, UnitType::Square, 0, {1000.0f, 1000.0f}));
         },
         1, 1},
        {"both lost", WinCondition::DestroyMilitaryBuildings,
         [](GameState& s) {
             strip(s, 0, true);
             strip(s, 1, true);
         },
         2, 0},
        {"no units at all", WinCondition::EliminateAllUnits, [](GameState&) {}, 2, 0},
        {"one seat with units", WinCondition::EliminateAllUnits,
         [](GameState& s) { s.units.push_back(unit(99, UnitType::Square, 1, {1000.0f, 1000.0f})); }, 1, 1},
        {"never", WinCondition::Never, [](GameState& s) { strip(s, 0, false); }, 0, 0},
        {"seats outside the match do not count", WinCondition::DestroyMilitaryBuildings,
         [](GameState& s) {
             strip(s, 1, true);
             // Seat 4 is outside the two-seat match; its Squarracks does not keep anything alive,
             // so seat 0 still wins.
             s.buildings.push_back(building(70, BuildingKind::Squarracks, 4, {1000.0f, 1000.0f}));
         },
         1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = base_state();
        s.win_condition = c.win;
        c.setup(s);
        // Called directly, without a tick, to test the decision alone.
        check_win(s);
        EXPECT_EQ(s.game_result, c.result);
        // The winner byte counts only for result 1.
        if (c.result == 1) {
            EXPECT_EQ(s.winner, c.winner);
        }
    }
}

TEST(Tick, EliminationByCommandEndsTheMatchInTheSameTick) {
    GameState s = base_state();
    s.submit_commands({PlayerCommand{1, Command{EliminatePlayer{1}}}});
    // The ending tick still increments the counter to 1.
    s.tick();
    EXPECT_EQ(s.game_result, 1);
    EXPECT_EQ(s.winner, 0);
    EXPECT_EQ(s.tick_count, 1u);
    // Game over: the short cut leaves the counter at 1.
    s.tick();
    EXPECT_EQ(s.tick_count, 1u);
}

TEST(Tick, UnitsOfADirtyTickArePlacedAgainstTheOldObstacles) {
    GameState s = test::empty_state();
    s.buildings = {building(0, BuildingKind::Squarracks, 0, {1000.0f, 1000.0f}),
                   building(1, BuildingKind::Hematite, 0, {1032.0f, 1032.0f}),
                   building(2, BuildingKind::Squarracks, 1, {2000.0f, 2000.0f})};
    s.buildings[0].spawn_active = true;
    // The spawn completes within this tick, as the single unit below shows.
    s.buildings[0].spawn_progress = 47;
    // The obstacle grid has not been rebuilt, so the Hematite's spot (1032, 1032) reads as open.
    s.buildings_dirty = true;  // obstacle grid still empty: (1032, 1032) looks open
    s.tick();
    ASSERT_EQ(s.units.size(), 1u);
    // The unit was placed on the Hematite's spot: Spawning ran against the old grid.
    EXPECT_EQ(s.units[0].prev_pos, (Position{1032.0f, 1032.0f}));
    // Row 51, column 51 of a grid 125 cells wide, the cell the test takes as covering (1032,
    // 1032): set only after Spawning.
    EXPECT_TRUE(s.map.building_obstacles[51 * 125 + 51]);  // rebuilt after Spawning
}

TEST(Tick, SameInputsGiveTheSameChecksums) {
    const auto run = [] {
        GameState s = base_state();
        s.start_recording();
        s.buildings[0].spawn_active = true;
        s.buildings[9].spawn_active = true;
        for (uint32_t t = 0; t < 240; ++t) {
            // The command joins the queue before the tick numbered 60 runs.
            if (t == 60) s.submit_commands({PlayerCommand{0, Command{ToggleSpawn{1, true}}}});
            s.tick();
        }
        return s.take_checksums();
    };
    const std::vector<ChecksumEntry> a = run();
    const std::vector<ChecksumEntry> b = run();
    // Counter values 24, 48, ..., 240: 240 / 24 = 10 entries.
    ASSERT_EQ(a.size(), 10u);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "first difference at tick " << a[i].first;
}

// Per-tick checksums of the Stress Test for two seats, both armies attack-moving to the centre,
// with the tick's loops on `threads` threads.
std::vector<uint64_t> stress_checksums(size_t threads, uint32_t ticks) {
    set_tick_threads(threads);
    GameState s = new_preset_match(42, 2, ScenarioPreset::StressTest);
    std::vector<uint64_t> sums;
    for (uint32_t t = 0; t < ticks; ++t) {
        // Orders go in before the second tick, once the preset's units exist.
        if (t == 1) {
            std::vector<PlayerCommand> batch;
            for (uint32_t seat = 0; seat < s.num_players; ++seat) {
                AttackMoveGroup order;
                order.target = Position{s.map.width * 0.5f, s.map.height * 0.5f};
                for (const Unit& u : s.units)
                    if (u.owner == seat) order.unit_ids.push_back(u.id);
                // One attack-move per seat, carrying every unit that seat owns.
                batch.push_back(PlayerCommand{static_cast<PlayerId>(seat), Command{std::move(order)}});
            }
            s.submit_commands(std::move(batch));
        }
        s.tick();
        // sums[t] is the checksum after tick t, when the counter reads t + 1.
        sums.push_back(s.checksum());
    }
    // The armies met and fought: the crowded phases ran on crowds.
    EXPECT_LT(s.units.size(), 3000u);
    // Sets the thread count back to 0 so the setting does not carry into later tests.
    set_tick_threads(0);
    return sums;
}

// Under the sanitizers, one thread against eight only: each run there takes many seconds.
TEST(Tick, ThreadCountChangesNoChecksum) {
    constexpr uint32_t TICKS = 400;
    // The one-thread run is the reference every other thread count must match tick for tick.
    const std::vector<uint64_t> one = stress_checksums(1, TICKS);
    const std::vector<size_t> thread_counts =
        test::sanitized_run() ? std::vector<size_t>{8} : std::vector<size_t>{3, 8};
    for (const size_t threads : thread_counts) {
        const std::vector<uint64_t> many = stress_checksums(threads, TICKS);
        ASSERT_EQ(many.size(), one.size());
        // ASSERT stops at the first differing tick; t + 1 is the counter value at that checksum.
        for (size_t t = 0; t < one.size(); ++t)
            ASSERT_EQ(many[t], one[t]) << "threads " << threads << " tick " << t + 1;
    }
}

}  // namespace
}  // namespace quill
