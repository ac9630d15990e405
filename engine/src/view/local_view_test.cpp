/*
 * Checks LocalGameView against hand-built GameState values: defeat follows who owns production
 * buildings, reads return the state's own storage, game over follows a nonzero result, and the
 * shared GameView queries and id lookup run over the state's lists.
 */
#include "view/local_view.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Only owner, kind and position vary between these buildings; every other field keeps its default.
Building building(PlayerId owner, BuildingKind kind, Position pos = {}) {
    Building b;
    b.owner = owner;
    b.kind = kind;
    b.pos = pos;
    b.hp = 0;  // hit points do not matter for defeat
    return b;
}

TEST(LocalGameView, DefeatFollowsProductionBuildings) {
    GameState s;
    s.buildings = {building(0, BuildingKind::Hematite), building(0, BuildingKind::ArrowTower),
                   building(1, BuildingKind::Triables)};
    const LocalGameView v(s);
    // Seat 0 owns only a Hematite and an ArrowTower and still counts as defeated, seat 1's
    // Triables keeps it in, and seats 2 and 9 own nothing; seat 9 is compared as it is, with no
    // masking to 0..7.
    const struct { PlayerId seat; bool want; } cases[] = {{0, true}, {1, false}, {2, true}, {9, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.seat));
        EXPECT_EQ(v.is_player_defeated(c.seat), c.want);
    }
}

TEST(LocalGameView, ReadsTheStateWithoutCopying) {
    GameState s;
    s.units.push_back(make_unit(5, UnitType::Circle, 1, {1.0f, 2.0f}, 60, 0.0f));
    s.resources[3] = 77;
    s.tick_count = 12;
    s.num_players = 4;
    const LocalGameView v(s);
    // Equal data pointers show that the span wraps the state's vector and is not a copy of it.
    EXPECT_EQ(v.units().data(), s.units.data());
    EXPECT_EQ(v.player_resources(3), 77);
    EXPECT_EQ(v.tick(), 12u);
    EXPECT_EQ(v.num_players(), 4u);
    EXPECT_TRUE(v.vis_for_player(2).empty());  // never computed
}

TEST(LocalGameView, GameOverFollowsResult) {
    // A zero result means the game is not over, yet game_result still returns the stored winner
    // beside it.
    const struct { uint8_t result; uint8_t winner; bool over; } cases[] = {{0, 3, false}, {1, 2, true}, {2, 0, true}};
    for (const auto& c : cases) {
        GameState s;
        s.game_result = c.result;
        s.winner = c.winner;
        const LocalGameView v(s);
        EXPECT_EQ(v.is_game_over(), c.over);
        EXPECT_EQ(v.game_result(), std::make_pair(c.result, c.winner));
    }
}

TEST(LocalGameView, SharedDefaultsMatchTheStateQueries) {
    GameState s;
    s.buildings = {building(2, BuildingKind::Squarracks, {0.0f, 0.0f}), building(1, BuildingKind::Hematite),
                   building(2, BuildingKind::Circhery, {10.0f, 20.0f})};
    const LocalGameView v(s);
    EXPECT_EQ(v.base_centroid(2), (Position{5.0f, 10.0f}));
    EXPECT_EQ(v.buildings_for_player(2).size(), 2u);
    EXPECT_EQ(v.base_centroid(4), std::nullopt);
}

TEST(LocalGameView, FindsUnitsById) {
    GameState s;
    s.units = {make_unit(5, UnitType::Circle, 1, {1.0f, 2.0f}, 60, 0.0f),
               make_unit(9, UnitType::Square, 0, {3.0f, 4.0f}, 60, 0.0f)};
    const LocalGameView v(s);
    EXPECT_EQ(v.find_unit(9), &s.units[1]);
    EXPECT_EQ(v.find_unit(5), &s.units[0]);
    EXPECT_EQ(v.find_unit(7), nullptr);
}

}  // namespace
}  // namespace quill
