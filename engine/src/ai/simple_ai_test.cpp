/*
 * Tests for the AI entry points: fow_pos, which reads a seat's fog grid at a world position, and
 * generate_commands, which acts only on every fourth tick, gives nothing to seats past 7, and on
 * an acting tick rebuilds the seat's fog grid and emits every step's orders in step order. The
 * fixture's two-seat state gives a 125 x 125 grid over a 2,500 map.
 */
#include "ai/simple_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ai/ai_test_fixture.h"

namespace quill {
namespace {

using namespace ai_test;

// Each cell spans 20 world units; x picks the column and y the row, truncated toward zero and
// clamped to 0..124, so (20, 60) reads column 1, row 3. A grid too short for the index, or empty,
// reads as unseen.
TEST(FowPos, ReadsTheTruncatedClampedCell) {
    GameState s = two_seats();
    std::vector<uint8_t> grid = fog_grid(s, 0);
    // Row-major, 125 cells per row.
    const auto mark = [&](size_t row, size_t col, uint8_t v) { grid[row * 125 + col] = v; };
    mark(0, 0, 1);
    mark(0, 124, 2);
    mark(124, 0, 3);
    mark(3, 1, 4);
    mark(2, 1, 5);
    // NaN coordinates are expected to land on cell 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float x, y;
        uint8_t want;
    } cases[] = {
        {-5.0f, -5.0f, 1},          // truncation toward zero, then clamped
        {-100.0f, 0.0f, 1},         // clamped into column 0
        {nan, nan, 1},              // NaN reads cell 0
        {19.99f, 0.0f, 1},          // still column 0
        {20.0f, 60.0f, 4},          // column 1, row 3
        {39.99f, 59.99f, 5},        // column 1, row 2
        {2600.0f, 10.0f, 2},        // beyond the east edge: column 124
        {1e30f, -1e30f, 2},         // saturates, then clamps
        {10.0f, 2499.9f, 3},
        {1000.0f, 1000.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        EXPECT_EQ(fow_pos(grid, s, c.x, c.y), c.want);
    }
    const std::vector<uint8_t> short_grid(10, 1);
    EXPECT_EQ(fow_pos(short_grid, s, 1000.0f, 1000.0f), 0);  // beyond a short grid: unseen
    EXPECT_EQ(fow_pos({}, s, 0.0f, 0.0f), 0);
}

// Every field the cadence test compares holds a non-default value, so a reset or rewrite on an
// idle tick would show.
AiState busy_ai_state() {
    AiState ai;
    ai.attack_squad = std::vector<uint32_t>{1, 2};
    ai.attack_target = Position{5.0f, 6.0f};
    ai.attack_started = 3;
    ai.scout = 9;
    ai.unit_choice = std::make_pair(UnitType::Circle, 77u);
    ai.patrol_index = 2;
    return ai;
}

// On an idle tick the output is empty and the seeded fog, its stamp and the AI state stay as they
// were; on an acting tick the seat's fog is rebuilt to 125 x 125 and stamped with the tick.
TEST(GenerateCommands, ActsOnlyOnTicksDivisibleByFour) {
    const struct {
        uint32_t tick;
        bool acts;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {4, true}, {6, false}, {9, false}, {12, true}, {402, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tick " << c.tick);
        GameState s = two_seats(c.tick);
        add_building(s, BuildingKind::Squarracks, 0, BASE0);  // would be switched on
        add_building(s, BuildingKind::Squarracks, 1, BASE1);
        add_units(s, 10, UnitType::Square, 0, {900.0f, 900.0f});  // would rally home
        // A one-cell grid and a negative stamp that an acting tick must replace.
        s.fog[0] = {7};
        s.fog_stamp[0] = -5;
        AiState ai = busy_ai_state();
        const std::vector<PlayerCommand> out = generate_commands(s, 0, ai);
        if (c.acts) {
            EXPECT_FALSE(out.empty());
            EXPECT_EQ(s.fog_stamp[0], static_cast<int32_t>(c.tick));
            EXPECT_EQ(s.fog[0].size(), 125u * 125u);
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(s.fog[0], std::vector<uint8_t>{7});
            EXPECT_EQ(s.fog_stamp[0], -5);
            const AiState untouched = busy_ai_state();
            EXPECT_EQ(ai.attack_squad, untouched.attack_squad);
            EXPECT_EQ(ai.scout, untouched.scout);
            EXPECT_EQ(ai.unit_choice, untouched.unit_choice);
            EXPECT_EQ(ai.patrol_index, untouched.patrol_index);
        }
    }
}

// Seat 8 gets nothing even on tick 0, which is an acting tick.
TEST(GenerateCommands, SeatsBeyondSevenGetNothing) {
    GameState s = two_seats(0);
    AiState ai;
    EXPECT_TRUE(generate_commands(s, 8, ai).empty());
}

// One call in which most steps speak, to pin the order of the whole list.
TEST(GenerateCommands, OrdersLeaveInStepOrder) {
    // Seat 0 has buildings to switch on and upgrade, a wounded Circle that sees an enemy, a
    // five-Square attack squad, eight home guards, a fetcher and a Triangle miner; the expected
    // list runs toggles, upgrade, retreat, squad attack-moves, item fetch and miner, in that
    // order.
    GameState s = two_seats(400);
    s.resources[0] = 900;
    const uint32_t squarracks = add_building(s, BuildingKind::Squarracks, 0, {360.0f, 400.0f});
    const uint32_t circhery = add_building(s, BuildingKind::Circhery, 0, {400.0f, 360.0f});
    add_building(s, BuildingKind::Triables, 0, {440.0f, 400.0f});
    const uint32_t hematite = add_building(s, BuildingKind::Hematite, 0, {400.0f, 440.0f});
    add_building(s, BuildingKind::Squarracks, 1, BASE1);
    s.map.resource_nodes.push_back(ResourceNode{{1200.0f, 700.0f}, 1.0f, std::nullopt});
    DroppedItem item;
    item.id = 900;
    item.pos = Position{800.0f, 800.0f};
    s.dropped_items.push_back(item);

    const uint32_t wounded = add_unit(s, UnitType::Circle, 0, {1000.0f, 1000.0f}, 10);
    std::vector<uint32_t> squad;
    for (int i = 0; i < 5; ++i) squad.push_back(add_unit(s, UnitType::Square, 0, {1500.0f, 1500.0f}));
    add_units(s, 8, UnitType::Square, 0, {420.0f, 420.0f});  // the home guard: held without orders
    const uint32_t fetcher = add_unit(s, UnitType::Square, 0, {700.0f, 500.0f});
    // 300 from the node, outside the 96 hold range, so it stays free and, as the only Triangle, is
    // the preferred miner.
    const uint32_t miner = add_unit(s, UnitType::Triangle, 0, {1200.0f, 400.0f});
    add_unit(s, UnitType::Square, 1, {1000.0f, 1080.0f});  // seen by the wounded Circle

    AiState ai;
    ai.attack_squad = squad;
    ai.attack_target = BASE1;
    ai.attack_started = 400;
    const std::vector<PlayerCommand> out = generate_commands(s, 0, ai);

    std::vector<PlayerCommand> want = {
        toggle(0, squarracks, true),  // secondary Square (seen Squares call for Circles)
        toggle(0, circhery, true),    // preferred Circle
        upgrade(0, hematite, UpgradeType::MiningRate),
        move(0, wounded, BASE0),
    };
    for (const uint32_t id : squad) want.push_back(attack_move(0, id, BASE1));
    want.push_back(move(0, fetcher, item.pos));
    want.push_back(attack_move(0, miner, {1200.0f, 700.0f}));
    EXPECT_EQ(texts(out), texts(want));
    EXPECT_EQ(ai.unit_choice, std::optional(std::make_pair(UnitType::Circle, 520u)));
    EXPECT_EQ(ai.attack_squad, std::optional(squad));
    EXPECT_FALSE(ai.scout.has_value());
    EXPECT_FALSE(ai.raid_squad.has_value());
}

}  // namespace
}  // namespace quill
