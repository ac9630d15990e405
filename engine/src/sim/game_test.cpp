// Tests of match construction, the command queue and recording, the checksum and the queries.
#include "sim/game.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/sanitized_test_fixture.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using namespace cmd;
using test::bits;
using test::building;
using test::flat_map;
using test::make_state;
using test::unit;

// Checks with GoogleTest the starting layout and ids of a new match, apply_scenario's placement
// and resources, the recording and its give-up reasons, the checksum's exact byte stream and field
// coverage, the seat queries, starting items, fog stamps, UnitIndex lookups and unit_max_hp. The
// tests are built on the state fixtures' flat maps and helpers. building_with_id reports a missing
// id as a test failure and then returns the first building so the caller can go on.
const Building& building_with_id(const GameState& s, uint32_t id) {
    for (const Building& b : s.buildings)
        if (b.id == id) return b;
    ADD_FAILURE() << "no building " << id;
    return s.buildings.front();
}

TEST(GameStateNewFromMap, ClampsSeatCount) {
    // Map seat counts paired with the count new_from_map must settle on: below 2 rises to 2 and
    // above 8 falls to 8.
    const struct { uint64_t map_players; uint32_t want; } cases[] = {
        {0, 2}, {1, 2}, {2, 2}, {5, 5}, {8, 8}, {12, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map_players);
        // A single base, so every seat past the first is laid out on it through base_of's
        // fallback.
        GameMap m = flat_map({{400.0f, 400.0f}});
        m.num_players = c.map_players;
        const GameState s = GameState::new_from_map(std::move(m), 1);
        EXPECT_EQ(s.num_players, c.want);
        EXPECT_EQ(s.buildings.size(), 8u * c.want);  // missing bases fall back to the first
        for (uint32_t seat = 0; seat < 8; ++seat)
            EXPECT_EQ(s.resources[seat], seat < c.want ? 200 : 0) << "seat " << seat;
    }
}

TEST(GameStateNewFromMap, PlacesBaseBuildingsTowardTheCentre) {
    // (1250, 300): 62.5 rounds away from zero to 63, so S = (1260, 300); S.x is within
    // 100 of the centre line, so it faces +1 too. (2200, 2300) faces -1 on both axes.
    const GameState s = make_state(flat_map({{1250.0f, 300.0f}, {2200.0f, 2300.0f}}));
    // Ids 0 to 7 belong to seat 0 and 8 to 15 to seat 1. Seat 1 faces -1 on both axes, so Circhery
    // is at 2200 - 60 = 2140. Its first tower at id 12 is at 2200 + 55 = 2255, and its last at
    // 2200 - 115 = 2085.
    const struct { uint32_t id; BuildingKind kind; float x, y; int32_t hp; } cases[] = {
        {0, BuildingKind::Squarracks, 1260.0f, 300.0f, 1500},
        {1, BuildingKind::Circhery, 1320.0f, 300.0f, 1500},
        {2, BuildingKind::Triables, 1260.0f, 360.0f, 1500},
        {3, BuildingKind::Hematite, 1320.0f, 360.0f, 1500},
        {4, BuildingKind::ArrowTower, 1205.0f, 245.0f, 800},
        {5, BuildingKind::ArrowTower, 1375.0f, 245.0f, 800},
        {6, BuildingKind::ArrowTower, 1205.0f, 415.0f, 800},
        {7, BuildingKind::ArrowTower, 1375.0f, 415.0f, 800},
        {8, BuildingKind::Squarracks, 2200.0f, 2300.0f, 1500},
        {9, BuildingKind::Circhery, 2140.0f, 2300.0f, 1500},
        {12, BuildingKind::ArrowTower, 2255.0f, 2355.0f, 800},
        {15, BuildingKind::ArrowTower, 2085.0f, 2185.0f, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Building& b = building_with_id(s, c.id);
        EXPECT_EQ(b.kind, c.kind);
        // Compares bit patterns, so any rounding in the layout shows up as a failure.
        EXPECT_EQ(bits(b.pos.x), bits(c.x));
        EXPECT_EQ(bits(b.pos.y), bits(c.y));
        EXPECT_EQ(b.hp, c.hp);
        // Follows from eight buildings per seat: id / 8 is the owner.
        EXPECT_EQ(b.owner, c.id / 8);
        EXPECT_FALSE(b.spawn_active);
        EXPECT_EQ(b.levels, (std::array<uint32_t, 6>{}));
    }
}

TEST(GameStateNewFromMap, StarsTakeIdsAfterTheBuildings) {
    // Three bases give building ids 0 to 23, so the stars must start at 24.
    GameMap m = flat_map({{400.0f, 400.0f}, {2100.0f, 400.0f}, {1250.0f, 2100.0f}});
    m.star_spawns = {{{1250.0f, 1250.0f}, StarTier::Medium}, {{900.0f, 1300.0f}, StarTier::Strong}};
    const GameState s = make_state(std::move(m));
    ASSERT_EQ(s.stars.size(), 2u);
    EXPECT_EQ(s.stars[0].id, 24u);
    EXPECT_EQ(s.stars[1].id, 25u);
    EXPECT_EQ(s.next_entity_id, 26u);
    EXPECT_EQ(s.stars[0].hp, 750);
    EXPECT_EQ(s.stars[0].max_hp, 750);
    EXPECT_EQ(s.stars[0].charge_cooldown, 300u);
    EXPECT_EQ(s.stars[1].hp, 1500);
    EXPECT_EQ(s.stars[1].charge_cooldown, 240u);
    EXPECT_EQ(s.stars[1].home, (Position{900.0f, 1300.0f}));
    // A new star has no aggro target.
    EXPECT_FALSE(s.stars[1].aggro.has_value());
}

TEST(GameStateNewFromMap, StartsRunningUnrecordedAndDirty) {
    const GameState s = make_state(test::two_seat_map());
    EXPECT_EQ(s.tick_count, 0u);
    EXPECT_EQ(s.game_result, 0);
    EXPECT_TRUE(s.buildings_dirty);
    EXPECT_EQ(s.win_condition, WinCondition::DestroyMilitaryBuildings);
    EXPECT_FALSE(s.recording.has_value());
    EXPECT_FALSE(s.checksums.has_value());
    EXPECT_TRUE(s.wall_distance.has_value());
    EXPECT_EQ(s.fog_stamp, (std::array<int32_t, 8>{-1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(s.cost_mult[7], 1.0f);
    EXPECT_EQ(s.base_income[0], 0);
    EXPECT_EQ(s.unit_grid.cols, 127u);
    EXPECT_EQ(s.building_grid.cols, 14u);
    // The match stream is seeded from seed + 0xdeadbeef.
    EXPECT_EQ(s.rng, ChaCha8Rng::seed_from_u64(7 + 0xdeadbeefull));
}

TEST(ApplyScenario, PlacesSquaresInRowsOfFour) {
    GameMap m = flat_map({{400.0f, 400.0f}, {2100.0f, 400.0f}, {1250.0f, 2100.0f}});
    m.star_spawns = {{{1250.0f, 1250.0f}, StarTier::Weak}};
    GameState s = make_state(std::move(m));
    // Cleared first so the check below proves that apply_scenario sets it.
    s.buildings_dirty = false;
    // Six Squares per seat on three seats gives 18 units with ids 25 to 42, after 24 buildings and
    // one star.
    apply_scenario(s, ScenarioConfig{WinCondition::EliminateAllUnits, std::nullopt, 6});
    ASSERT_EQ(s.units.size(), 18u);
    EXPECT_EQ(s.units.front().id, 25u);
    EXPECT_EQ(s.units.back().id, 42u);
    EXPECT_EQ(s.next_entity_id, 43u);
    EXPECT_EQ(s.units[0].pos, (Position{370.0f, 400.0f}));
    EXPECT_EQ(s.units[3].pos, (Position{430.0f, 400.0f}));
    EXPECT_EQ(s.units[4].pos, (Position{370.0f, 420.0f}));
    EXPECT_EQ(s.units[6].owner, 1);
    // Unit 6 is seat 1's first: its base x of 2100 minus 30 gives 2070.
    EXPECT_EQ(s.units[6].pos, (Position{2070.0f, 400.0f}));
    EXPECT_EQ(s.units[0].prev_pos, s.units[0].pos);
    EXPECT_EQ(s.units[0].hp, 100);
    EXPECT_TRUE(s.buildings_dirty);
    EXPECT_EQ(s.win_condition, WinCondition::EliminateAllUnits);
    EXPECT_EQ(s.resources[0], 200);
}

TEST(ApplyScenario, ClampsUnitsInsideTheMapEdge) {
    GameState s = make_state(flat_map({{60.0f, 2440.0f}, {2100.0f, 400.0f}}));
    // Eight units make two rows of four: unit 7 is in column 3 and row 1.
    apply_scenario(s, ScenarioConfig{WinCondition::Never, std::nullopt, 8});
    EXPECT_EQ(s.units[0].pos, (Position{50.0f, 2440.0f}));  // 60 - 30, raised to 50
    EXPECT_EQ(s.units[7].pos, (Position{90.0f, 2450.0f}));  // 2460 lowered to 2450
}

TEST(ApplyScenario, StartingResourcesReplaceTheDefault) {
    // nullopt keeps the default of 200. Zero and negative amounts are copied as given.
    const struct { std::optional<int32_t> given; int32_t want; } cases[] = {
        {std::nullopt, 200}, {0, 0}, {5000, 5000}, {-3, -3},
    };
    for (const auto& c : cases) {
        GameState s = make_state(test::two_seat_map());
        // No starting units, so apply_scenario returns before adding any.
        apply_scenario(s, ScenarioConfig{WinCondition::DestroyMilitaryBuildings, c.given, 0});
        EXPECT_EQ(s.resources[0], c.want);
        EXPECT_EQ(s.resources[1], c.want);
        EXPECT_EQ(s.resources[2], 0);  // seats outside the match keep 0
        EXPECT_TRUE(s.units.empty());
    }
}

// A one-command batch that halts one unit for a seat, used as filler throughout the recording
// tests.
PlayerCommand halt_command(PlayerId seat, uint32_t id) { return PlayerCommand{seat, Command{HaltUnit{id}}}; }

TEST(GameStateRecording, RecordsNonEmptyBatchesWithTheirTick) {
    GameState s = make_state(test::two_seat_map());
    // Queued but not recorded, because recording has not started.
    s.submit_commands({halt_command(0, 1)});  // not recording yet
    s.start_recording();
    // An empty batch is neither recorded nor adds anything to the queue.
    s.submit_commands({});
    s.submit_commands({halt_command(0, 2), halt_command(1, 3)});
    s.tick_count = 5;
    s.submit_commands({halt_command(1, 4)});
    s.submit_commands({halt_command(0, 5)});
    // 1 + 0 + 2 + 1 + 1 queued commands. The recording holds three batches: one at tick 0 and two
    // separate entries at tick 5.
    EXPECT_EQ(s.pending_commands.size(), 5u);

    const std::vector<RecordedBatch> rec = s.take_recording().value();
    ASSERT_EQ(rec.size(), 3u);
    EXPECT_EQ(rec[0].first, 0u);
    EXPECT_EQ(rec[0].second.size(), 2u);
    EXPECT_EQ(rec[1].first, 5u);
    EXPECT_EQ(rec[2].first, 5u);
    EXPECT_FALSE(s.recording.has_value());
    EXPECT_FALSE(s.checksums.has_value());
    // A second take, with no recording running, succeeds with no batches.
    EXPECT_TRUE(s.take_recording()->empty());
}

// A recording that would make a replay the loader refuses is given up at once, its batches
// freed; the match takes the batch all the same, and taking the recording says why.
TEST(GameStateRecording, GivesUpWhatNoReplayCouldHold) {
    // A list exactly at the cap, which is allowed. The ten-digit ids and long coordinates make
    // each frame's JSON large.
    std::vector<uint32_t> ids(MAX_ORDER_UNIT_IDS);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = 4'000'000'000u + static_cast<uint32_t>(i);
    const PlayerCommand group{0, Command::MoveGroup{ids, {1234.5678f, 2345.6789f}}};
    std::vector<uint32_t> too_many = ids;
    too_many.push_back(1);
    const struct {
        const char* name;
        std::function<void(GameState&)> submit;
        const char* want;
        bool by_volume = false;  // a quarter of a gigabyte of text: outside the sanitizers only
    } cases[] = {
        {"frames past the file limit",
         [&](GameState& s) {
             // Each batch is about 720 KB of text: the limit passes on the 373rd.
             for (int i = 0; i < 400; ++i) {
                 // The queue is cleared after each submit so only the recording grows. The 373rd
                 // batch, given at tick 372, takes the bound past the limit.
                 s.submit_commands({group});
                 s.pending_commands.clear();
                 s.tick_count += 1;
             }
         },
         "the replay would pass the 256 MiB a replay file may hold (at tick 372)", true},
        {"checksums of a very long match",
         [](GameState& s) {
             // At this tick the checksum entries alone pass the limit, as replay_size_bound shows,
             // even though the batch is tiny.
             s.tick_count = 200'000'000;
             s.submit_commands({halt_command(0, 1)});
         },
         "the replay would pass the 256 MiB a replay file may hold (at tick 200000000)"},
        {"an id list past the cap",
         [&](GameState& s) { s.submit_commands({PlayerCommand{0, Command::HaltGroup{too_many}}}); },
         "an order at tick 0 lists 65537 unit ids; a replay holds at most 65536"},
        {"one tick given too many commands",
         [](GameState& s) {
             // Each half is 524,289 commands: the second batch brings tick 0 to 1,048,578, past
             // the cap.
             const std::vector<PlayerCommand> half(MAX_REPLAY_COMMANDS_PER_TICK / 2 + 1, halt_command(1, 7));
             s.submit_commands(half);
             s.submit_commands(half);
         },
         "tick 0 was given more than 1048576 commands, more than a replay holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The volume case is skipped under sanitizers.
        if (c.by_volume && test::sanitized_run()) continue;
        GameState s = make_state(test::two_seat_map());
        s.start_recording();
        c.submit(s);
        // The recording is emptied but stays engaged, which is why recording-> is valid here.
        EXPECT_TRUE(s.recording->empty());
        s.submit_commands({halt_command(0, 2)});  // the match goes on, unrecorded
        // The rejected batch and later ones are still queued for the match.
        EXPECT_EQ(s.pending_commands.back(), halt_command(0, 2));
        EXPECT_TRUE(s.recording->empty());
        Result<std::vector<RecordedBatch>> rec = s.take_recording();
        ASSERT_FALSE(rec.ok());
        EXPECT_EQ(rec.message(), c.want);
        // A new recording starts afresh.
        s.tick_count = 0;
        s.start_recording();
        s.submit_commands({halt_command(0, 3)});
        EXPECT_EQ(s.take_recording()->size(), 1u);
    }
}

// A recording whose checksums alone pass the limit once the match has run long without orders.
TEST(GameStateRecording, ChecksumsAfterTheLastBatchCountToo) {
    GameState s = make_state(test::two_seat_map());
    s.start_recording();
    // This batch at tick 0 is well within limits. Only the later jump in tick_count makes
    // take_recording's final check fail.
    s.submit_commands({halt_command(0, 1)});
    s.tick_count = 200'000'000;
    Result<std::vector<RecordedBatch>> rec = s.take_recording();
    ASSERT_FALSE(rec.ok());
    EXPECT_EQ(rec.message(), "the replay would pass the 256 MiB a replay file may hold (at tick 200000000)");
}

TEST(GameStateRecording, TakeChecksumsKeepsCollectionOn) {
    GameState s = make_state(test::two_seat_map());
    // A state that never recorded returns an empty list.
    EXPECT_TRUE(s.take_checksums().empty());
    ASSERT_TRUE(s.checksums.has_value());  // switched on by the take
    s.checksums->emplace_back(24, 99);
    const std::vector<ChecksumEntry> got = s.take_checksums();
    EXPECT_EQ(got, (std::vector<ChecksumEntry>{{24, 99}}));
    ASSERT_TRUE(s.checksums.has_value());
    EXPECT_TRUE(s.checksums->empty());
    s.start_recording();
    s.checksums->emplace_back(48, 1);
    // start_recording replaces the list with an empty one.
    s.start_recording();  // discards earlier pairs
    EXPECT_TRUE(s.checksums->empty());
}

// Reference FNV-1a 64 over an explicit byte list.
uint64_t fnv_bytes(const std::vector<uint8_t>& bytes) {
    // Same constants as Fnv64, applied one byte at a time. It checks that feed's eight-byte loop
    // matches plain byte-wise FNV-1a.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 0x100000001b3ull;
    }
    return h;
}

void push_le64(std::vector<uint8_t>& out, uint64_t v) {
    // Little-endian eight-byte form, the layout in which Fnv64::feed consumes every value.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(GameStateChecksum, HashesWidenedFieldsInIdOrder) {
    GameState s = test::empty_state();
    s.stars.clear();
    s.tick_count = 3;
    s.resources = {200, -5, 0, 0, 0, 0, 0, 0};
    Unit a = unit(9, UnitType::Circle, 1, {1.5f, -2.0f});
    a.cooldown = 4;
    a.attack_flash = 2;
    a.hp = -7;
    const Unit b = unit(4, UnitType::Square, 0, {10.0f, 20.0f});
    // Putting id 9 before id 4 forces for_each_by_id down its sorting path.
    s.units = {a, b};  // out of id order on purpose
    Building bl = building(2, BuildingKind::Hematite, 0, {5.0f, 6.0f});
    bl.spawn_progress = 11;
    bl.spawn_active = true;
    s.buildings = {bl};
    Star st = make_star(30, {100.0f, 200.0f}, StarTier::Weak);
    st.hp = 12;
    s.stars = {st};
    Projectile p1;
    p1.pos = {3.0f, 1.0f};
    p1.ticks_left = 2;
    p1.damage = 8;
    Projectile p2;
    p2.pos = {1.0f, 9.0f};
    p2.ticks_left = 5;
    p2.damage = -1;
    s.projectiles = {p1, p2};

    std::vector<uint8_t> want;
    push_le64(want, 3);
    // Only two resource values are written, so the expected stream assumes the fixture state seats
    // two players.
    push_le64(want, 200);
    push_le64(want, static_cast<uint64_t>(int64_t{-5}));
    // Expected order is b (id 4) then a (id 9), the reverse of the list.
    for (const Unit* u : std::initializer_list<const Unit*>{&b, &a}) {
        push_le64(want, u->id);
        push_le64(want, u->owner);
        push_le64(want, static_cast<uint8_t>(u->unit_type));
        push_le64(want, static_cast<uint64_t>(static_cast<int64_t>(u->hp)));
        push_le64(want, bits(u->pos.x));
        push_le64(want, bits(u->pos.y));
        push_le64(want, u->cooldown);
        push_le64(want, u->attack_flash);
    }
    // The building contributes only id, hp, spawn_progress and spawn_active, the last as 1.
    push_le64(want, 2);
    push_le64(want, 1500);
    push_le64(want, 11);
    push_le64(want, 1);
    push_le64(want, 30);
    push_le64(want, 12);
    push_le64(want, bits(100.0f));
    push_le64(want, bits(200.0f));
    // p2's x is 1.0f and p1's is 3.0f, so p2 is hashed first although it is listed second.
    for (const Projectile* p : std::initializer_list<const Projectile*>{&p2, &p1}) {  // bits of 1.0f sort before bits of 3.0f
        push_le64(want, bits(p->pos.x));
        push_le64(want, bits(p->pos.y));
        push_le64(want, p->ticks_left);
        push_le64(want, static_cast<uint64_t>(static_cast<int64_t>(p->damage)));
    }
    EXPECT_EQ(s.checksum(), fnv_bytes(want));
}

TEST(GameStateChecksum, SeesHashedFieldsOnly) {
    GameState base = make_state(test::two_seat_map());
    base.units.push_back(unit(100, UnitType::Square, 0, {500.0f, 500.0f}));
    const uint64_t h = base.checksum();
    // Two states built the same way must hash alike.
    EXPECT_EQ(make_state(test::two_seat_map()).checksum(), make_state(test::two_seat_map()).checksum());

    // Each case changes one field of a copy. The flag says whether the checksum must see it:
    // hashed fields must change it, and the unhashed ones (facing, move target, buffs, an unseated
    // seat's resources, a building's attack cooldown) must not.
    const struct { const char* name; void (*change)(GameState&); bool changes; } cases[] = {
        {"cooldown", [](GameState& s) { s.units[0].cooldown = 1; }, true},
        {"hp", [](GameState& s) { s.units[0].hp -= 1; }, true},
        {"pos.x ulp", [](GameState& s) { s.units[0].pos.x = std::nextafter(500.0f, 600.0f); }, true},
        {"resources", [](GameState& s) { s.resources[1] += 1; }, true},
        {"tick", [](GameState& s) { s.tick_count += 1; }, true},
        {"spawn_active", [](GameState& s) { s.buildings[3].spawn_active = true; }, true},
        {"facing", [](GameState& s) { s.units[0].facing = 1.0f; }, false},
        {"move_target", [](GameState& s) { s.units[0].move_target = Position{1.0f, 1.0f}; }, false},
        {"resources of a seat outside the match", [](GameState& s) { s.resources[5] = 9; }, false},
        {"buffs", [](GameState& s) { s.player_buffs[0].health_regen = 3; }, false},
        {"building cooldown", [](GameState& s) { s.buildings[4].attack_cooldown = 9; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = base;
        c.change(s);
        EXPECT_EQ(s.checksum() != h, c.changes);
    }
}

TEST(GameStateQueries, ListsASeatsEntitiesInOrder) {
    GameState s = make_state(test::two_seat_map());
    s.units = {unit(20, UnitType::Square, 1, {}), unit(21, UnitType::Circle, 0, {}),
               unit(22, UnitType::Triangle, 1, {})};
    const std::vector<const Unit*> u = s.units_for_player(1);
    ASSERT_EQ(u.size(), 2u);
    // Results keep the list order of units, not any sorting of their own.
    EXPECT_EQ(u[0]->id, 20u);
    EXPECT_EQ(u[1]->id, 22u);
    const std::vector<const Building*> b = s.buildings_for_player(1);
    ASSERT_EQ(b.size(), 8u);
    // Seat 1's buildings begin at id 8, after seat 0's eight.
    EXPECT_EQ(b.front()->id, 8u);
    // A seat with no units gives an empty list, not an error.
    EXPECT_TRUE(s.units_for_player(5).empty());
}

TEST(GameStateQueries, BaseCentroidSkipsTowers) {
    GameState s = make_state(flat_map({{1250.0f, 300.0f}, {2200.0f, 2300.0f}}));
    // Mean of the four block buildings: (S.x + 30 D.x, S.y + 30 D.y).
    EXPECT_EQ(s.base_centroid(0), (Position{1290.0f, 330.0f}));
    // Seat 1 snaps to (2200, 2300) and faces -1 on both axes, so its block buildings average 30
    // below each coordinate.
    EXPECT_EQ(s.base_centroid(1), (Position{2170.0f, 2270.0f}));
    std::erase_if(s.buildings, [](const Building& b) {
        return b.owner == 1 && b.kind != BuildingKind::ArrowTower;
    });
    EXPECT_FALSE(s.base_centroid(1).has_value());
    // Seat 4 is outside the match and owns no buildings.
    EXPECT_FALSE(s.base_centroid(4).has_value());
}

TEST(GameStateItems, StartingBuffsSkipSeatsAboveSeven) {
    GameState s = make_state(test::two_seat_map());
    ItemKind regen;
    regen.id = ItemKindId::HealthRegen;
    regen.value_i = 2;
    // The entry for seat 8 is dropped, so seat 1 collects exactly the two items listed for it.
    s.apply_starting_buffs({{1, regen, ItemRarity::Rare}, {8, regen, ItemRarity::Common},
                            {1, regen, ItemRarity::Common}});
    EXPECT_EQ(s.player_buffs[1].health_regen, 4);
    EXPECT_EQ(s.player_buffs[1].collected_items.size(), 2u);
    EXPECT_EQ(s.player_buffs[0].health_regen, 0);
}

TEST(GameStateFog, FullVisibilityAndRecomputeStampTheTick) {
    GameState s = make_state(test::two_seat_map());
    s.tick_count = 17;
    s.fow_full_visibility(3);
    // The fixture map has 125 columns and 125 rows.
    EXPECT_EQ(s.fog[3].size(), 125u * 125u);
    EXPECT_EQ(std::count(s.fog[3].begin(), s.fog[3].end(), 1), 125 * 125);
    EXPECT_EQ(s.fog_stamp[3], 17);
    s.recompute_fow(0);
    EXPECT_EQ(s.fog_stamp[0], 17);
    ASSERT_EQ(s.fog[0].size(), 125u * 125u);
    // The seat sees its base (ArrowTowers see 200 around (345, 345) and beyond).
    const size_t base_cell = 20 * 125 + 20;
    EXPECT_EQ(s.fog[0][base_cell], 1);
    const size_t far_cell = 100 * 125 + 100;
    EXPECT_EQ(s.fog[0][far_cell], 0);
}

TEST(UnitIndexTest, FindsUnitsSortedOrNot) {
    std::vector<Unit> units = {unit(5, UnitType::Square, 0, {}), unit(9, UnitType::Square, 0, {}),
                               unit(2, UnitType::Square, 0, {})};
    UnitIndex index;
    index.rebuild(units);
    EXPECT_EQ(index.find(5), std::optional<size_t>(0));
    EXPECT_EQ(index.find(9), std::optional<size_t>(1));
    EXPECT_EQ(index.find(2), std::optional<size_t>(2));
    EXPECT_EQ(index.find(3), std::nullopt);
    EXPECT_EQ(index.find(4294967295u), std::nullopt);
    // Erasing the first unit shifts the others down, so id 2 moves from position 2 to 1.
    units.erase(units.begin());
    index.rebuild(units);
    EXPECT_EQ(index.find(5), std::nullopt);
    EXPECT_EQ(index.find(2), std::optional<size_t>(1));
}

TEST(UnitMaxHp, UsesTheOwnersSlotMultiplier) {
    std::array<PlayerBuffs, 8> buffs{};
    // Seat 1's slot multipliers. Catapult at 300 for seat 1 against 200 for seat 0 shows it reads
    // the same 1.5 slot as Square.
    buffs[1].hp_mult = {1.5f, 2.0f, 0.5f};
    const struct { UnitType type; PlayerId owner; int32_t want; } cases[] = {
        {UnitType::Square, 0, 100}, {UnitType::Square, 1, 150}, {UnitType::Circle, 1, 120},
        {UnitType::Triangle, 1, 50}, {UnitType::Catapult, 1, 300}, {UnitType::Catapult, 0, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(unit_max_hp(unit(1, c.type, c.owner, {}), buffs), c.want);
    }
    // 3e9 times 100 hp is far past int32_t, and the result must saturate at INT32_MAX.
    buffs[2].hp_mult[0] = 3e9f;
    EXPECT_EQ(unit_max_hp(unit(1, UnitType::Square, 2, {}), buffs), INT32_MAX);
}

}  // namespace
}  // namespace quill
