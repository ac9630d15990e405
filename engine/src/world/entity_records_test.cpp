// Units and buildings as plain records: a fresh unit and the spawn interval table.
#include "world/entity_records.h"

#include <bit>
#include <cstdint>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace quill {
namespace {

// Level 1 gives 0.85 × 48 = 40.8 → 40 and 0.85 × 288 = 244.8 → 244. Base 48 hits the 30-tick floor
// from level 3 (26.4), and base 288 hits the 0.3 factor floor from level 5 (86.4 → 86).
TEST(SpawnInterval, FollowsTheLevelTable) {
    const uint32_t base48[] = {48, 40, 33, 30, 30, 30, 30};
    const uint32_t base288[] = {288, 244, 201, 158, 115, 86, 86};
    for (uint32_t level = 0; level < 7; ++level) {
        SCOPED_TRACE(level);
        Building b;
        b.kind = BuildingKind::Circhery;
        b.levels[static_cast<size_t>(UpgradeType::SpawnRate)] = level;
        EXPECT_EQ(b.spawn_interval(), base48[level]);
        // A non-Catapult spawn_type keeps the 48-tick base, so it matches the unset case.
        b.spawn_type = UnitType::Triangle;
        EXPECT_EQ(b.spawn_interval(), base48[level]);
        b.spawn_type = UnitType::Catapult;
        EXPECT_EQ(b.spawn_interval(), base288[level]);
    }
}

// Covers a Catapult on Squarracks (0.7 × 288 = 201.6 → 201), kinds with no spawn type returning
// NEVER_SPAWNS, and very large levels, even u32 max, still ending at the 30-tick floor.
TEST(SpawnInterval, KindsAndEdges) {
    const struct { BuildingKind kind; std::optional<UnitType> spawn; uint32_t level; uint32_t want; } cases[] = {
        {BuildingKind::Squarracks, UnitType::Catapult, 2, 201},
        {BuildingKind::Hematite, std::nullopt, 0, 4294967295u},
        {BuildingKind::ArrowTower, std::nullopt, 3, 4294967295u},
        {BuildingKind::Triables, std::nullopt, 9, 30},
        {BuildingKind::Squarracks, std::nullopt, 4294967295u, 30},
        {BuildingKind::Hematite, UnitType::Square, 1, 40},  // a set spawn type gives a base
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << building_kind_name(c.kind) << " level " << c.level);
        Building b;
        b.kind = c.kind;
        b.spawn_type = c.spawn;
        b.levels[static_cast<size_t>(UpgradeType::SpawnRate)] = c.level;
        EXPECT_EQ(b.spawn_interval(), c.want);
    }
}

// The hp and facing are passed in but not asserted here.
TEST(MakeUnit, FreshUnitDefaults) {
    const Unit u = make_unit(7, UnitType::Circle, 3, {10.0f, 20.0f}, 60, 0.5f);
    EXPECT_EQ(u.prev_pos, u.pos);
    EXPECT_FALSE(u.move_target || u.attack_target || u.engage_origin || u.patrol_point || u.attack_ground);
    EXPECT_EQ(u.stance, UnitStance::Attack);
    EXPECT_EQ(u.spacing, UnitSpacing::Normal);
    EXPECT_EQ(u.owner, 3);
    EXPECT_EQ(u.id, 7u);
}

}  // namespace
}  // namespace quill
