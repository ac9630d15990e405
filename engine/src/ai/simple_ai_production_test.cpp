/*
 * Tests steps 3 to 5 of the AI's economy for seat 0: which barracks spawn, the choice and hold of
 * the countered unit type, the healing aura, the rich upgrade walk, the build order and the
 * upgrade price. Each test builds a game state with the fixture helpers, runs the economy helper
 * once and compares the issued commands as text with an expected list, so both the set and the
 * order of commands matter. Many tests store ai.unit_choice with a far hold tick, so the preferred
 * type is known whatever enemies are seen.
 */
#include "ai/simple_ai_production.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ai/ai_test_fixture.h"
#include "ai/simple_ai.h"

namespace quill {
namespace {

using namespace ai_test;

constexpr Position FAR{2000.0f, 2000.0f};

struct Barracks {
    uint32_t squarracks, circhery, triables;
};

// Added in the order Squarracks, Circhery, Triables, so their toggles come out in that order; when
// added first, they are s.buildings 0 to 2.
Barracks add_barracks(GameState& s, bool spawning) {
    return {add_building(s, BuildingKind::Squarracks, 0, {380.0f, 400.0f}, spawning),
            add_building(s, BuildingKind::Circhery, 0, {400.0f, 380.0f}, spawning),
            add_building(s, BuildingKind::Triables, 0, {420.0f, 400.0f}, spawning)};
}

// Steps 3 to 5 of one call for seat 0 with every cell visible (5 only when not behind).
std::vector<PlayerCommand> economy(GameState& s, AiState& ai, uint8_t fog_value = 1) {
    // Every cell of the grid gets one fog value, so either every enemy is seen (1) or none is (0).
    const std::vector<uint8_t> fog = fog_grid(s, fog_value);
    AiCall c = begin_call(s, 0, fog, ai);
    settle_production(c, ai);
    check_healing_aura(c);
    // Matches the caller, which skips upgrades while the seat is behind.
    if (!c.behind) buy_upgrades(c);
    return c.out;
}

// In the opening Triables is always turned on and the choice is never stored. Circhery needs tick
// 120 and 400 resources, as {119, 400} and {120, 399} show; 2,500 or more turns all three on, so
// at {143, 5000} Squarracks joins them.
TEST(AiProduction, OpeningAlwaysPrefersTriangles) {
    const struct {
        uint32_t tick;
        int32_t resources;
        bool circhery_on;
    } cases[] = {
        {100, 1000, false}, {119, 400, false}, {120, 400, true}, {120, 399, false}, {143, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tick " << c.tick << " resources " << c.resources);
        GameState s = two_seats(c.tick);
        s.resources[0] = c.resources;
        const Barracks b = add_barracks(s, false);
        // Six visible enemy Triangles would make the counter choice Square after the opening; the
        // opening ignores them.
        add_units(s, 6, UnitType::Triangle, 1, {500.0f, 500.0f});  // seen: would call for Squares later
        add_units(s, 6, UnitType::Square, 0, BASE0);
        AiState ai;
        std::vector<PlayerCommand> want;
        if (c.resources >= 2500) want.push_back(toggle(0, b.squarracks, true));
        if (c.circhery_on) want.push_back(toggle(0, b.circhery, true));
        want.push_back(toggle(0, b.triables, true));
        std::vector<PlayerCommand> got = economy(s, ai);
        // Upgrade commands are dropped, since the same resources may also buy upgrades in step 5.
        std::erase_if(got, [](const PlayerCommand& p) { return p.command.get_if<Command::Upgrade>() != nullptr; });
        EXPECT_EQ(texts(got), texts(want));
        EXPECT_FALSE(ai.unit_choice.has_value());
    }
}

// Tick 400 is past the opening, so the choice is computed and held until 400 + 120 = 520. With {1,
// 0, 0, 9} the Catapults are not counted and the lone Square wins, giving Circle; with fog 0 the
// five Circles are unseen, so nothing wins and Square is chosen.
TEST(AiProduction, CountersTheMostCommonVisibleEnemyType) {
    const struct {
        uint32_t squares, circles, triangles, catapults;
        uint8_t fog;
        UnitType want;
    } cases[] = {
        {0, 0, 0, 0, 1, UnitType::Square},  {3, 3, 0, 0, 1, UnitType::Square},
        {3, 4, 0, 0, 1, UnitType::Triangle}, {4, 3, 0, 0, 1, UnitType::Circle},
        {1, 1, 2, 0, 1, UnitType::Square},   {2, 2, 2, 0, 1, UnitType::Square},
        {0, 0, 0, 5, 1, UnitType::Square},   {1, 0, 0, 9, 1, UnitType::Circle},
        {0, 5, 0, 0, 0, UnitType::Square},  // hidden enemies do not count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.squares << " squares, " << c.circles << " circles, " << c.triangles
                                          << " triangles, " << c.catapults << " catapults, fog " << int(c.fog));
        GameState s = two_seats(400);
        add_units(s, c.squares, UnitType::Square, 1, FAR);
        add_units(s, c.circles, UnitType::Circle, 1, FAR);
        add_units(s, c.triangles, UnitType::Triangle, 1, FAR);
        add_units(s, c.catapults, UnitType::Catapult, 1, FAR);
        add_units(s, 20, UnitType::Square, 0, BASE0);
        AiState ai;
        economy(s, ai, c.fog);
        ASSERT_TRUE(ai.unit_choice.has_value());
        EXPECT_EQ(ai.unit_choice->first, c.want);
        EXPECT_EQ(ai.unit_choice->second, 520u);
    }
}

// At tick 408 the hold tick 420 is not reached. At 420 three Squares call for Circle, held to 540.
// At 500 Circle is chosen again and keeps 420. At 504 no enemies give Square, held to 624.
TEST(AiProduction, ChoiceHoldsForAtLeast120TicksAndUnchangedKeepsItsTick) {
    const struct {
        const char* name;
        std::pair<UnitType, uint32_t> stored;
        uint32_t tick;
        uint32_t enemy_squares;  // 3 squares call for Circles; none calls for Squares
        std::pair<UnitType, uint32_t> want;
    } cases[] = {
        {"before its tick the choice stays", {UnitType::Square, 420}, 408, 3, {UnitType::Square, 420}},
        {"at its tick it changes", {UnitType::Square, 420}, 420, 3, {UnitType::Circle, 540}},
        {"unchanged keeps the old tick", {UnitType::Circle, 420}, 500, 3, {UnitType::Circle, 420}},
        {"changes on any later call", {UnitType::Circle, 420}, 504, 0, {UnitType::Square, 624}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(c.tick);
        add_units(s, c.enemy_squares, UnitType::Square, 1, FAR);
        add_units(s, 5, UnitType::Square, 0, BASE0);
        AiState ai;
        ai.unit_choice = c.stored;
        economy(s, ai);
        EXPECT_EQ(ai.unit_choice, std::optional(c.want));
    }
}

TEST(AiProduction, SwitchesProductionByCapRichesAndSecondary) {
    using Spawning = std::array<bool, 3>;  // Squarracks, Circhery, Triables
    const struct {
        const char* name;
        uint32_t own_units;
        uint32_t enemy_units;
        int32_t resources;
        Spawning before;
        Spawning want;
    } cases[] = {
        {"300 units at 2,499: all off", 300, 0, 2499, {true, true, true}, {false, false, false}},
        {"300 units at 2,500: cap 400, all on", 300, 0, 2500, {false, false, false}, {true, true, true}},
        {"400 units at 2,500: all off", 400, 0, 2500, {true, true, true}, {false, false, false}},
        {"behind: all on", 10, 20, 100, {false, false, false}, {true, true, true}},
        {"level with the enemy: preferred only", 15, 20, 100, {false, true, true}, {true, false, false}},
        {"secondary from 400", 5, 0, 400, {false, false, false}, {true, false, true}},
        {"already in the right state: nothing", 5, 0, 400, {true, false, true}, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        s.resources[0] = c.resources;
        const Barracks b = add_barracks(s, false);
        // Relies on the three barracks being the first buildings added.
        for (size_t k = 0; k < 3; ++k) s.buildings[k].spawn_active = c.before[k];
        add_units(s, c.own_units, UnitType::Square, 0, BASE0);
        add_units(s, c.enemy_units, UnitType::Square, 1, FAR);
        AiState ai;
        // The far hold tick keeps the choice from being recomputed at tick 400.
        ai.unit_choice = std::make_pair(UnitType::Square, 9999u);  // secondary: Triangle
        const uint32_t ids[] = {b.squarracks, b.circhery, b.triables};
        std::vector<PlayerCommand> want;
        for (size_t k = 0; k < 3; ++k)
            if (c.want[k] != c.before[k]) want.push_back(toggle(0, ids[k], c.want[k]));
        std::vector<PlayerCommand> got = economy(s, ai, 0);
        std::erase_if(got, [](const PlayerCommand& p) { return p.command.get_if<Command::Upgrade>() != nullptr; });
        EXPECT_EQ(texts(got), texts(want));
    }
}

// Hurt units get one hp less than the rest. With hp_mult 1.1 all eleven fall below the buffed
// maximum, so the aura is bought even with no unit marked hurt.
TEST(AiProduction, HealingAuraOnceElevenUnitsAreHurt) {
    const struct {
        const char* name;
        uint32_t hurt;
        int32_t resources;
        uint32_t aura_level;
        bool has_hematite;
        float hp_mult;
        bool want;
    } cases[] = {
        {"11 hurt at 500", 11, 500, 0, true, 1.0f, true},
        {"10 hurt", 10, 500, 0, true, 1.0f, false},
        {"499 Hematite", 11, 499, 0, true, 1.0f, false},
        {"aura already at level 1", 11, 500, 1, true, 1.0f, false},
        {"no Hematite", 11, 500, 0, false, 1.0f, false},
        {"full base hp under an HP item counts as hurt", 0, 500, 0, true, 1.1f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        s.resources[0] = c.resources;
        s.player_buffs[0].hp_mult = {c.hp_mult, c.hp_mult, c.hp_mult};
        uint32_t hematite = 0;
        if (c.has_hematite) {
            hematite = add_building(s, BuildingKind::Hematite, 0, BASE0);
            s.buildings.back().levels[static_cast<size_t>(UpgradeType::HealingAura)] = c.aura_level;
            // Mining level 6 caps every Hematite row, and no barracks exist, so the build order
            // issues nothing and only the aura can appear.
            s.buildings.back().levels[static_cast<size_t>(UpgradeType::MiningRate)] = 6;  // no build-order row
        }
        for (uint32_t i = 0; i < 11; ++i) add_unit(s, UnitType::Circle, 0, BASE0, i < c.hurt ? 59 : 60);
        AiState ai;
        std::vector<PlayerCommand> want;
        if (c.want) want.push_back(upgrade(0, hematite, UpgradeType::HealingAura));
        EXPECT_EQ(texts(economy(s, ai)), texts(want));
    }
}

// Sets the level on every building that has this id.
void set_level(GameState& s, uint32_t building_id, UpgradeType u, uint32_t level) {
    for (Building& b : s.buildings)
        if (b.id == building_id) b.levels[static_cast<size_t>(u)] = level;
}

// At 2,600 the rich walk runs. Mining at level 2 costs 300, then the Squarracks list is bought
// until the fourth upgrade stops the walk, before MoveSpeed and the other barracks.
TEST(AiUpgrades, RichWalkStopsAtFourUpgrades) {
    GameState s = two_seats(400);
    s.resources[0] = 2600;
    const uint32_t hematite = add_building(s, BuildingKind::Hematite, 0, BASE0);
    set_level(s, hematite, UpgradeType::MiningRate, 2);
    const Barracks b = add_barracks(s, true);
    AiState ai;
    const std::vector<PlayerCommand> want = {
        upgrade(0, hematite, UpgradeType::MiningRate),       // 300, 2,300 left
        upgrade(0, b.squarracks, UpgradeType::SpawnRate),    // 150
        upgrade(0, b.squarracks, UpgradeType::WeaponDamage),  // 200
        upgrade(0, b.squarracks, UpgradeType::Armor),         // 200, the fourth
    };
    EXPECT_EQ(texts(economy(s, ai)), texts(want));
}

// There is no Hematite, so no Mining is bought, and the ArrowTower walks nothing. SpawnRate at 16
// costs 150 x 17 = 2,550 and is skipped; WeaponDamage at 11 costs 200 x 12 = 2,400 and leaves 100,
// which pays for nothing after it.
TEST(AiUpgrades, RichWalkSkipsWhatTheRestCannotPay) {
    GameState s = two_seats(400);
    s.resources[0] = 2500;
    add_building(s, BuildingKind::ArrowTower, 0, {300.0f, 300.0f});
    const Barracks b = add_barracks(s, true);
    set_level(s, b.squarracks, UpgradeType::SpawnRate, 16);    // 2,550: too dear
    set_level(s, b.squarracks, UpgradeType::WeaponDamage, 11);  // 2,400: bought
    set_level(s, b.circhery, UpgradeType::SpawnRate, 0);        // 150 > the 100 left
    AiState ai;
    EXPECT_EQ(texts(economy(s, ai)), texts({upgrade(0, b.squarracks, UpgradeType::WeaponDamage)}));
}

// Each row needs its price plus 600. Mining at 1 caps row 1, so row 2 (WeaponDamage at level 0 on
// the main building) needs 200 + 600 = 800; at 799 every open row needs at least 800, so nothing
// is bought. With Mining at 4 and no main building, the Hematite rows up to cap 4 are capped and
// the main rows are skipped, so row 9 on Triables is reached.
TEST(AiUpgrades, BuildOrderTakesTheFirstAffordableRow) {
    const struct {
        const char* name;
        int32_t resources;
        bool hematite;
        uint32_t mining;
        bool squarracks;  // the main building (preferred Square)
        uint32_t main_weapon;
        const char* want;  // "hematite", "main", "second" or ""
        UpgradeType want_upgrade;
    } cases[] = {
        {"row 2 at 900", 900, true, 1, true, 0, "main", UpgradeType::WeaponDamage},
        {"row 2 needs 800", 799, true, 1, true, 0, "", UpgradeType::WeaponDamage},
        {"row 2 at exactly 800", 800, true, 1, true, 0, "main", UpgradeType::WeaponDamage},
        {"row 1 at 700", 700, true, 0, true, 0, "hematite", UpgradeType::MiningRate},
        {"no Hematite: row 2", 800, false, 0, true, 0, "main", UpgradeType::WeaponDamage},
        {"no main building: row 9 on the second", 800, true, 4, false, 0, "second", UpgradeType::WeaponDamage},
        {"row 3 after row 2", 800, true, 1, true, 1, "hematite", UpgradeType::MiningRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        s.resources[0] = c.resources;
        uint32_t hematite = 0, main = 0, second = 0;
        if (c.hematite) {
            hematite = add_building(s, BuildingKind::Hematite, 0, BASE0);
            set_level(s, hematite, UpgradeType::MiningRate, c.mining);
        }
        if (c.squarracks) {
            main = add_building(s, BuildingKind::Squarracks, 0, BASE0, true);
            set_level(s, main, UpgradeType::WeaponDamage, c.main_weapon);
        }
        // The Triables is always added and, with Square preferred, is the secondary's producer
        // that the Second rows use.
        second = add_building(s, BuildingKind::Triables, 0, BASE0, true);
        AiState ai;
        // Fixes Square as preferred, so the main building is Squarracks.
        ai.unit_choice = std::make_pair(UnitType::Square, 9999u);
        std::vector<PlayerCommand> want;
        const std::string which = c.want;
        if (which == "hematite") want.push_back(upgrade(0, hematite, c.want_upgrade));
        if (which == "main") want.push_back(upgrade(0, main, c.want_upgrade));
        if (which == "second") want.push_back(upgrade(0, second, c.want_upgrade));
        EXPECT_EQ(texts(economy(s, ai)), texts(want));
    }
}

// Every row's cap is reached: Mining 6, main WeaponDamage 5, Armor 3, MoveSpeed 3 and second
// WeaponDamage 3. 2,400 is below the rich line, so the build order runs and finds nothing.
TEST(AiUpgrades, BuildOrderEndsWhenEveryRowIsCapped) {
    GameState s = two_seats(400);
    s.resources[0] = 2400;
    const uint32_t hematite = add_building(s, BuildingKind::Hematite, 0, BASE0);
    set_level(s, hematite, UpgradeType::MiningRate, 6);
    const uint32_t main = add_building(s, BuildingKind::Squarracks, 0, BASE0, true);
    set_level(s, main, UpgradeType::WeaponDamage, 5);
    set_level(s, main, UpgradeType::Armor, 3);
    set_level(s, main, UpgradeType::MoveSpeed, 3);
    const uint32_t second = add_building(s, BuildingKind::Triables, 0, BASE0, true);
    set_level(s, second, UpgradeType::WeaponDamage, 3);
    AiState ai;
    ai.unit_choice = std::make_pair(UnitType::Square, 9999u);
    EXPECT_EQ(texts(economy(s, ai)), std::vector<std::string>{});
}

// Each case is base x (level + 1); for example, Armor at level 1 costs 200 x 2 = 400, and
// HealingAura answers 0.
TEST(AiUpgradeCost, BaseCostTimesNextLevel) {
    const struct {
        UpgradeType u;
        uint32_t level;
        int64_t want;
    } cases[] = {
        {UpgradeType::SpawnRate, 0, 150},  {UpgradeType::WeaponDamage, 2, 600}, {UpgradeType::Armor, 1, 400},
        {UpgradeType::MoveSpeed, 0, 250},  {UpgradeType::MiningRate, 2, 300},   {UpgradeType::HealingAura, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(upgrade_type_name(c.u));
        EXPECT_EQ(ai_upgrade_cost(c.u, c.level), c.want);
    }
}

}  // namespace
}  // namespace quill
