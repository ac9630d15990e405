// Tests of the combat scratch: prepare sizes, zeroes and empties while keeping storage.
#include "sim/combat_scratch.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Passing zero for the building count must give an empty list, not leave it unsized; the other
// counts check that every per-entity array is sized to its count and filled with zero or absent,
// and that the shot and swing lists and the focus flag are reset.
TEST(CombatScratch, PrepareSizesAndClears) {
    CombatScratch s;
    s.prepare(3, 0, 2);
    EXPECT_EQ(s.unit_damage, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(s.melee_struck, (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_TRUE(s.building_damage.empty());
    EXPECT_EQ(s.star_damage, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(s.star_last_attacker, (std::vector<std::optional<PlayerId>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(s.cleave_swings.empty());
    EXPECT_TRUE(s.circle_shots.empty());
    EXPECT_TRUE(s.catapult_shots.empty());
    EXPECT_TRUE(s.tower_shots.empty());
    EXPECT_FALSE(s.any_focus_target);
}

// Fills every list and flag with last tick's values, then prepares again with fewer units. The
// test relies on assign() keeping the buffer when the new count fits the capacity already grown.
TEST(CombatScratch, PrepareResetsLastTicksValuesAndKeepsStorage) {
    CombatScratch s;
    s.prepare(4, 2, 1);
    s.unit_damage[1] = 37;
    s.melee_struck[3] = 1;
    s.building_damage[0] = 5;
    s.star_damage[0] = 9;
    s.star_last_attacker[0] = PlayerId{6};
    s.cleave_swings.push_back(CleaveSwing{2, 0.6f, 0.8f});
    s.circle_shots.push_back(CircleShot{1, Position{3, 4}, 12, 2, 77u});
    s.catapult_shots.push_back(CatapultShot{std::nullopt, 0, Position{1, 1}, 60, 1, Position{9, 9}});
    s.tower_shots.push_back(TowerShot{1, 3, Position{5, 5}});
    s.any_focus_target = true;
    // Taken before the second prepare so the data pointer and capacity can be compared after it.
    const int32_t* unit_storage = s.unit_damage.data();
    const size_t shot_capacity = s.circle_shots.capacity();

    s.prepare(2, 2, 1);  // fewer units than last tick: no reallocation
    EXPECT_EQ(s.unit_damage, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(s.unit_damage.data(), unit_storage);
    EXPECT_EQ(s.melee_struck, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(s.building_damage, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(s.star_damage, (std::vector<int32_t>{0}));
    // The star count is unchanged (1 then 1), yet the recorded attacker must still go back to
    // absent.
    EXPECT_EQ(s.star_last_attacker[0], std::nullopt);
    EXPECT_TRUE(s.cleave_swings.empty());
    EXPECT_TRUE(s.circle_shots.empty());
    EXPECT_EQ(s.circle_shots.capacity(), shot_capacity);
    EXPECT_TRUE(s.catapult_shots.empty());
    EXPECT_TRUE(s.tower_shots.empty());
    EXPECT_FALSE(s.any_focus_target);
}

}  // namespace
}  // namespace quill
