/*
 * These tests check that bot_obs_cell_visible maps positions to cells at negative, NaN, edge and
 * infinite coordinates and on short grids. They also check bot_obs_result per seat and
 * observe_view against FixtureView, a GameView built from plain lists on a 125 x 125 map. observe
 * is run on a real GameState before and after the caller recomputes fog, and compared with
 * observe_view on a copy of the same match. The JSON tests pin the exact wire text, including key
 * order and float formatting.
 */
#include "ai/bot_obs.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/json.h"
#include "sim/state_test_fixture.h"
#include "view/game_view.h"
#include "world/map.h"

namespace quill {
namespace {

// A plain match seen through the view interface: lists and one fog grid per seat.
struct FixtureView final : GameView {
    GameMap map_;
    std::vector<Unit> units_;
    std::vector<Building> buildings_;
    // There is one grid per seat, indexed by PlayerId, and vis_for_player hands it out unchanged,
    // so reveal() directly controls what observe_view sees.
    std::array<std::vector<uint8_t>, MAX_PLAYERS> fog_;
    std::array<int32_t, MAX_PLAYERS> resources_{};
    std::array<PlayerBuffs, MAX_PLAYERS> buffs_{};
    uint32_t tick_ = 0;
    uint8_t result_ = 0;
    uint8_t winner_ = 0;

    const GameMap& map() const override { return map_; }
    std::span<const Unit> units() const override { return units_; }
    std::span<const Building> buildings() const override { return buildings_; }
    std::span<const Projectile> projectiles() const override { return {}; }
    std::span<const Star> stars() const override { return {}; }
    std::span<const DroppedItem> dropped_items() const override { return {}; }
    std::span<const GameEvent> events() const override { return {}; }
    uint32_t tick() const override { return tick_; }
    // Only seats 0 and 1 are used, but the arrays span MAX_PLAYERS so any seat indexes safely.
    size_t num_players() const override { return 2; }
    int32_t player_resources(PlayerId p) const override { return resources_[p]; }
    const PlayerBuffs& player_buffs(PlayerId p) const override { return buffs_[p]; }
    bool is_player_defeated(PlayerId) const override { return false; }
    bool is_game_over() const override { return result_ != 0; }
    std::pair<uint8_t, uint8_t> game_result() const override { return {result_, winner_}; }
    std::span<const uint8_t> vis_for_player(PlayerId p) const override { return fog_[p]; }
};

// The full 2,500-unit map: 125 x 125 cells of 20, fog all hidden.
GameMap world_map() {
    GameMap m;
    m.cols = 125;
    m.rows = 125;
    m.width = 2500.0f;
    m.height = 2500.0f;
    return m;
}

FixtureView fixture_view() {
    FixtureView v;
    v.map_ = world_map();
    // Each seat's grid has one zero byte per cell, so nothing starts visible.
    for (auto& g : v.fog_) g.assign(125 * 125, 0);
    return v;
}

// The index row * 125 + col matches the row-major layout bot_obs_cell_visible reads on 125
// columns.
void reveal(FixtureView& v, PlayerId seat, uint64_t col, uint64_t row) { v.fog_[seat][row * 125 + col] = 1; }

Unit observed_unit(uint32_t id, UnitType t, PlayerId owner, float x, float y, int32_t hp) {
    return make_unit(id, t, owner, {x, y}, hp, 0.0f);
}

Building observed_building(uint32_t id, BuildingKind k, PlayerId owner, float x, float y) {
    Building b;
    b.id = id;
    b.kind = k;
    b.owner = owner;
    b.pos = {x, y};
    // The building starts at its kind's full hp, so expected records show hp equal to max_hp.
    b.hp = building_max_hp(k);
    return b;
}

TEST(BotObsVisibility, CellUnderPositionDecides) {
    const GameMap m = world_map();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each case opens exactly one cell and asks whether pos falls in it. For example, {40, 40}
    // divides to cell (2, 2), not the open (1, 1), so the result is false. {2499.99, 45} gives
    // column 124 and row 2, which is the open cell.
    const struct {
        const char* name;
        Position pos;
        uint64_t open_col, open_row;  // the one visible cell
        bool want;
    } cases[] = {
        {"negative x falls in column 0", {-5.0f, 45.0f}, 0, 2, true},
        {"far negative x still column 0", {-1e9f, 45.0f}, 0, 2, true},
        {"NaN is cell 0", {nan, nan}, 0, 0, true},
        {"x = 2500 is column 125, off the grid", {2500.0f, 45.0f}, 124, 2, false},
        {"y = 2500 is row 125, off the grid", {45.0f, 2500.0f}, 2, 124, false},
        {"just inside the last column", {2499.99f, 45.0f}, 124, 2, true},
        {"infinite x saturates off the grid", {inf, 45.0f}, 124, 2, false},
        {"cell edge belongs to the next cell", {40.0f, 40.0f}, 1, 1, false},
        {"cell interior", {39.9f, 39.9f}, 1, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> grid(125 * 125, 0);
        grid[c.open_row * 125 + c.open_col] = 7;  // any non-zero byte means visible
        EXPECT_EQ(bot_obs_cell_visible(grid, m, c.pos), c.want);
    }
}

TEST(BotObsVisibility, EmptyOrShortGridHidesEverything) {
    const GameMap m = world_map();
    EXPECT_FALSE(bot_obs_cell_visible({}, m, {10.0f, 10.0f}));
    // The 125 bytes cover row 0 only. (10, 10) lands at index 0 and is visible. (10, 30) is row 1,
    // at index 125, which is past the end and so hidden.
    const std::vector<uint8_t> short_grid(125, 1);  // only row 0
    EXPECT_TRUE(bot_obs_cell_visible(short_grid, m, {10.0f, 10.0f}));
    EXPECT_FALSE(bot_obs_cell_visible(short_grid, m, {10.0f, 30.0f}));
}

TEST(BotObsResult, MapsMatchResultPerSeat) {
    const struct {
        uint8_t game_result;
        PlayerId winner, seat;
        uint8_t want;
    } cases[] = {
        {0, 0, 0, 0}, {0, 1, 1, 0},  // running: the winner byte means nothing
        {1, 1, 1, 1}, {1, 1, 0, 2}, {1, 0, 3, 2},
        {2, 0, 0, 3}, {2, 1, 1, 3}, {7, 0, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.game_result) << " winner " << int(c.winner) << " seat " << int(c.seat));
        EXPECT_EQ(bot_obs_result(c.game_result, c.winner, c.seat), c.want);
    }
}

// The enemy at (300, 300) and the barracks at (310, 305) both fall in cell (15, 15), which is
// revealed. The unit at (900, 900) sits in hidden cell (45, 45). The tower at x = 2500 lies in
// column 125, off the grid.
TEST(BotObserveView, OwnRecordsInFullEnemiesBlankedAndFiltered) {
    FixtureView v = fixture_view();
    Unit mine = observed_unit(10, UnitType::Square, 0, 100.0f, 100.0f, 150);  // buffed past its base hp
    mine.move_target = Position{5.0f, 5.0f};
    mine.attack_moving = true;
    Unit enemy = observed_unit(11, UnitType::Triangle, 1, 300.0f, 300.0f, 40);
    enemy.attack_target = 10;
    enemy.attack_moving = true;
    const Unit hidden = observed_unit(12, UnitType::Circle, 1, 900.0f, 900.0f, 60);
    v.units_ = {enemy, mine, hidden};
    reveal(v, 0, 15, 15);

    Building own = observed_building(20, BuildingKind::Circhery, 0, 120.0f, 140.0f);
    own.levels = {1, 2, 3, 0, 0, 1};
    own.spawn_active = true;
    own.spawn_progress = 17;
    Building rax = observed_building(21, BuildingKind::Squarracks, 1, 310.0f, 305.0f);
    rax.levels[static_cast<size_t>(UpgradeType::WeaponDamage)] = 3;
    rax.spawn_active = true;
    rax.spawn_progress = 30;
    const Building tower = observed_building(22, BuildingKind::ArrowTower, 1, 2500.0f, 300.0f);
    reveal(v, 0, 124, 15);  // the edge column: still not where x = 2500 lies
    v.buildings_ = {rax, own, tower};

    const BotGameObs obs = observe_view(v, 0);
    ASSERT_EQ(obs.my_units.size(), 1u);
    // The move target alone sets has_target. unit_type 0 is Square, and max_hp stays at the base
    // 100 while hp is 150.
    EXPECT_EQ(obs.my_units[0], (BotUnitObs{10, 100.0f, 100.0f, 0, 150, 100, true, true}));
    ASSERT_EQ(obs.enemy_units.size(), 1u);
    // The enemy's attack target and attack-move flag are both set, yet both come out false because
    // the private fields are blanked. unit_type 2 is Triangle.
    EXPECT_EQ(obs.enemy_units[0], (BotUnitObs{11, 300.0f, 300.0f, 2, 40, 100, false, false}));
    ASSERT_EQ(obs.my_buildings.size(), 1u);
    EXPECT_EQ(obs.my_buildings[0], (BotBuildingObs{20, 120.0f, 140.0f, 1, 1500, 1500, true, 17, {1, 2, 3, 0, 0, 1}}));
    ASSERT_EQ(obs.enemy_buildings.size(), 1u);
    // The enemy barracks' spawn state and its WeaponDamage level of 3 are all blanked to defaults.
    EXPECT_EQ(obs.enemy_buildings[0], (BotBuildingObs{21, 310.0f, 305.0f, 0, 1500, 1500, false, 0, {0, 0, 0, 0, 0, 0}}));

    // The other seat sees nothing of seat 0 with an all-hidden grid, but all of its own.
    const BotGameObs other = observe_view(v, 1);
    // Seat 1 owns the enemy and hidden units, the barracks and the tower, so all four are listed
    // despite its all-hidden grid. In source order rax, own, tower, its buildings are rax then the
    // tower, so index 1 is the tower.
    EXPECT_EQ(other.my_units.size(), 2u);
    ASSERT_EQ(other.my_buildings.size(), 2u);
    EXPECT_TRUE(other.enemy_units.empty());
    EXPECT_TRUE(other.enemy_buildings.empty());
    ASSERT_EQ(other.my_buildings[1].max_hp, 800);
}

TEST(BotObserveView, ListsKeepMatchOrder) {
    FixtureView v = fixture_view();
    // Every cell is visible, so only ownership and source order decide the lists.
    for (auto& g : v.fog_) g.assign(125 * 125, 1);
    v.units_ = {observed_unit(9, UnitType::Circle, 1, 1.0f, 1.0f, 60),
                observed_unit(3, UnitType::Square, 0, 1.0f, 1.0f, 100),
                observed_unit(7, UnitType::Catapult, 1, 1.0f, 1.0f, 200),
                observed_unit(1, UnitType::Square, 0, 1.0f, 1.0f, 100)};
    const BotGameObs obs = observe_view(v, 0);
    ASSERT_EQ(obs.my_units.size(), 2u);
    EXPECT_EQ(obs.my_units[0].id, 3u);
    EXPECT_EQ(obs.my_units[1].id, 1u);
    ASSERT_EQ(obs.enemy_units.size(), 2u);
    EXPECT_EQ(obs.enemy_units[0].id, 9u);
    EXPECT_EQ(obs.enemy_units[1].id, 7u);
    EXPECT_EQ(obs.enemy_units[1].max_hp, 200);
}

TEST(BotObserveView, NodesControlResourcesItemsTickAndResult) {
    FixtureView v = fixture_view();
    // Seen from seat 1, the nodes held by nobody, seat 1 and seat 0 map to control 0, 1 and 2.
    v.map_.resource_nodes = {{{100.0f, 200.0f}, 1.5f, std::nullopt},
                             {{300.0f, 400.0f}, 0.75f, PlayerId{1}},
                             {{500.0f, 600.0f}, 2.0f, PlayerId{0}}};
    v.resources_[1] = 345;
    // Only the number of entries reaches items_collected; their text is never read.
    v.buffs_[1].collected_items = {"a (Common)", "b (Rare)"};
    v.tick_ = 1234;
    v.result_ = 1;
    v.winner_ = 1;
    const BotGameObs obs = observe_view(v, 1);
    EXPECT_EQ(obs.tick, 1234u);
    EXPECT_EQ(obs.resources, 345);
    EXPECT_EQ(obs.items_collected, 2u);
    EXPECT_EQ(obs.result, 1);
    ASSERT_EQ(obs.resource_nodes.size(), 3u);
    EXPECT_EQ(obs.resource_nodes[0], (BotResourceNodeObs{100.0f, 200.0f, 1.5f, 0}));
    EXPECT_EQ(obs.resource_nodes[1], (BotResourceNodeObs{300.0f, 400.0f, 0.75f, 1}));
    EXPECT_EQ(obs.resource_nodes[2], (BotResourceNodeObs{500.0f, 600.0f, 2.0f, 2}));
    // The same match result seen from the losing seat maps to 2.
    EXPECT_EQ(observe_view(v, 0).result, 2);
}

TEST(BotObserveState, ReadsTheSeatsFieldsAndItsFogAsItStands) {
    GameState s = test::make_state(test::two_seat_map());
    // Seat 0 holds this node, so it reads control 1 for seat 0 and 2 for seat 1.
    s.map.resource_nodes = {{{700.0f, 700.0f}, 1.25f, PlayerId{0}}};
    s.units.push_back(test::unit(900, UnitType::Square, 0, {1000.0f, 1000.0f}));
    s.units.push_back(test::unit(901, UnitType::Circle, 1, {1030.0f, 1000.0f}));  // next to seat 0's Square
    s.resources = {11, 22, 0, 0, 0, 0, 0, 0};
    s.player_buffs[1].collected_items = {"x (Common)"};
    s.tick_count = 77;
    s.game_result = 1;
    s.winner = 1;

    // Nothing computed yet: no enemy is visible.
    BotGameObs obs = observe(s, 0);
    EXPECT_TRUE(obs.enemy_units.empty());
    EXPECT_TRUE(obs.enemy_buildings.empty());
    EXPECT_EQ(obs.my_units.size(), 1u);
    // The seat's own buildings from the state's setup are all listed even though no fog has been
    // computed.
    EXPECT_EQ(obs.my_buildings.size(), s.buildings_for_player(0).size());
    EXPECT_EQ(obs.resources, 11);
    EXPECT_EQ(obs.items_collected, 0u);
    EXPECT_EQ(obs.tick, 77u);
    EXPECT_EQ(obs.result, 2);
    ASSERT_EQ(obs.resource_nodes.size(), 1u);
    EXPECT_EQ(obs.resource_nodes[0].control, 1);

    // The caller recomputes the fog; observe then sees the Circle beside the Square.
    s.recompute_fow(0);
    obs = observe(s, 0);
    ASSERT_EQ(obs.enemy_units.size(), 1u);
    EXPECT_EQ(obs.enemy_units[0].id, 901u);
    EXPECT_TRUE(obs.enemy_buildings.empty());  // seat 1's base is far away

    const BotGameObs other = observe(s, 1);
    EXPECT_EQ(other.resources, 22);
    EXPECT_EQ(other.items_collected, 1u);
    EXPECT_EQ(other.result, 1);
    EXPECT_EQ(other.resource_nodes[0].control, 2);
}

TEST(BotObserveState, MatchesTheViewOfTheSameMatch) {
    GameState s = test::make_state(test::two_seat_map());
    s.units.push_back(test::unit(900, UnitType::Triangle, 1, {2000.0f, 2000.0f}));
    s.units.push_back(test::unit(901, UnitType::Square, 0, {2050.0f, 2050.0f}));
    s.recompute_fow(0);
    s.recompute_fow(1);
    // The view copies the state's map, entities, fog and resources, so both paths must build
    // identical records.
    FixtureView v = fixture_view();
    v.map_ = s.map;
    v.units_ = s.units;
    v.buildings_ = s.buildings;
    v.fog_[0] = s.fog[0];
    v.fog_[1] = s.fog[1];
    v.resources_ = s.resources;
    for (PlayerId seat = 0; seat < 2; ++seat) {
        SCOPED_TRACE(int(seat));
        const BotGameObs a = observe(s, seat);
        EXPECT_EQ(a, observe_view(v, seat));
        // A non-empty enemy list shows the fog actually passed through and was not left empty.
        EXPECT_GT(a.enemy_units.size() + a.enemy_buildings.size(), 0u);  // the fog has a say
    }
}

TEST(BotObsJson, EmptyRecordIsCompleteInKeyOrder) {
    // An empty record still writes every key, in declaration order, with empty lists.
    const Result<std::string> json = obs_to_json(BotGameObs{});
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json,
              R"({"tick":0,"resources":0,"my_units":[],"my_buildings":[],"enemy_units":[],)"
              R"("enemy_buildings":[],"resource_nodes":[],"items_collected":0,"result":0})");
}

TEST(BotObsJson, RecordsInKeyOrderWithShortestFloats) {
    BotGameObs obs;
    obs.tick = 96;
    obs.resources = -3;
    // 2500 is written as 2500.0, while 0.1 and 1e-7 use their shortest round-trip text. A negative
    // resources value passes through unchanged.
    obs.my_units = {{7, 2500.0f, 0.1f, 3, 200, 200, true, false}};
    obs.enemy_buildings = {{8, -0.5f, 1e-7f, 4, 1, 800, false, 0, {}}};
    // NaN and infinity are both written as null. The empty upgrades array expands to one zero per
    // upgrade type.
    obs.resource_nodes = {{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.25f, 2}};
    obs.items_collected = 4;
    obs.result = 3;
    const Result<std::string> json = obs_to_json(obs);
    ASSERT_TRUE(json.ok());
    EXPECT_EQ(*json,
              R"({"tick":96,"resources":-3,)"
              R"("my_units":[{"id":7,"x":2500.0,"y":0.1,"unit_type":3,"hp":200,"max_hp":200,"has_target":true,"attack_moving":false}],)"
              R"("my_buildings":[],"enemy_units":[],)"
              R"("enemy_buildings":[{"id":8,"x":-0.5,"y":1e-7,"kind":4,"hp":1,"max_hp":800,"spawn_toggle":false,"spawn_progress":0,"upgrades":[0,0,0,0,0,0]}],)"
              R"("resource_nodes":[{"x":null,"y":null,"richness":1.25,"control":2}],"items_collected":4,"result":3})");
}

}  // namespace
}  // namespace quill
