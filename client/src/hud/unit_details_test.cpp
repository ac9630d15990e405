/*
 * Tests the unit HUD drawing against the draw list it produces. The draw list covers the stat
 * block's attack, speed, armor and hit point lines with their upgrade and item shares, the effect
 * lines under them, the single-unit and group info panels, the selected-unit icon grid with its
 * ctrl-click removal, and the inspected-entity panel. Each test builds a bare match and adds
 * units, buildings or stars and player buffs. It then sets a controller's selection or an
 * inspected id, draws once into a fresh Ui, and compares the texts, their positions and colours,
 * or counts rectangles at exact coordinates. Every coordinate is relative to the fixed panel top
 * CENTRE_Y and width CENTRE_WIDTH.
 */
#include "hud/unit_details.h"

#include <gtest/gtest.h>

#include "hud/hud_style.h"
#include "hud/hud_test_support.h"
#include "hud/inspected_panel.h"

namespace quill {
namespace {

using namespace hud_test;

constexpr float CENTRE_Y = 800.0f - 148.0f;
// 1200 - 524 = 676 px, which the icon grid test expects to hold 44 columns.
constexpr float CENTRE_WIDTH = 1200.0f - 524.0f;

// Sets the first four upgrade levels in the order spawn, damage, armor, speed and clears the
// remaining two; hematite-only levels are set by UpgradeType index instead.
Building with_levels(Building b, uint32_t spawn, uint32_t damage, uint32_t armor, uint32_t speed) {
    b.levels = {spawn, damage, armor, speed, 0, 0};
    return b;
}

// A Circle with damage level 2 on its seat's Circhery and a 1.25 item in the Circle slot (index 1)
// gives 12 × 1.2 × 1.25 = 18. The stat lines sit 20 px apart from CENTRE_Y + 16 and start at x 232
// when drawn through the centre panel.
TEST(UnitStatBlock, CircleWithWeaponUpgradeAndDamageItem) {
    GameState s = bare_match();
    s.buildings.push_back(with_levels(test::building(50, BuildingKind::Circhery, 0, {300, 300}), 0, 2, 0, 0));
    s.player_buffs[0].damage_mult[1] = 1.25f;
    s.units.push_back(test::unit(10, UnitType::Circle, 0, {100, 100}));
    PlayerController pc;
    pc.selected_units = {10};
    Ui ui;
    draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, CENTRE_WIDTH);
    const std::vector<std::string> want{"ATK:   18  (base 12  +20% upg lv2  +25% item)", "SPD:   1.88", "Armor: 0"};
    EXPECT_EQ(texts_of(ui.dl), want);
    EXPECT_EQ(ui.dl.texts[0].x, 232.0f);
    EXPECT_EQ(ui.dl.texts[0].y, CENTRE_Y + 16.0f);
    EXPECT_EQ(ui.dl.texts[2].y, CENTRE_Y + 56.0f);
}

// A Catapult reads the seat's Squarracks levels and buff index 0, so the Circhery's level 5 and
// the 3.0 entries must not show. Traced: ATK 60 × 1.1 × 1.5 = 99, SPD 0.75 × 1.08 = 0.81, armor 0
// + 2 + 3 = 5, HP 200 × 1.5 = 300, with the fourth line at CENTRE_Y + 76.
TEST(UnitStatBlock, CatapultReadsTheSquareEntries) {
    GameState s = bare_match();
    s.buildings.push_back(with_levels(test::building(50, BuildingKind::Squarracks, 0, {300, 300}), 0, 1, 1, 1));
    s.buildings.push_back(with_levels(test::building(51, BuildingKind::Circhery, 0, {300, 300}), 0, 5, 5, 5));
    PlayerBuffs& b = s.player_buffs[0];
    b.damage_mult = {1.5f, 3.0f, 3.0f};
    b.armor = {3, 9, 9};
    b.hp_mult = {1.5f, 1.0f, 1.0f};
    b.circle_range_mult = 1.2f;  // Circle only: not shown for a Catapult
    const Unit cat = test::unit(10, UnitType::Catapult, 0, {100, 100});
    s.units.push_back(cat);
    Ui ui;
    draw_unit_stat_block(ui, LocalGameView(s), cat, 236.0f, CENTRE_Y);
    const std::vector<std::string> want{
        "ATK:   99  (base 60  +10% upg lv1  +50% item)",
        "SPD:   0.81  (base 0.75  +8% upg lv1)",
        "Armor: 5  (+2 upg lv1  +3 item)",
        "HP Max: 300  (base 200  +50% item)",
    };
    EXPECT_EQ(texts_of(ui.dl), want);
    EXPECT_EQ(ui.dl.texts[3].y, CENTRE_Y + 76.0f);
    EXPECT_EQ(ui.dl.texts[3].x, 236.0f);
}

// With no upgrades the three stat lines carry no breakdown. The six effect lines start at CENTRE_Y
// + 76 and step 18 px, which puts the sixth at +166. The first is gold and the range line light
// blue.
TEST(UnitStatBlock, EffectLinesFollowTheLastStatistic) {
    GameState s = bare_match();
    PlayerBuffs& b = s.player_buffs[0];
    b.extra_projectiles = 1;
    b.health_regen = 2;
    b.cleave = {false, true, false};
    b.ballistics = true;
    b.splash_damage = true;
    b.circle_range_mult = 1.2f;
    b.circle_fire_speed_mult = 1.005f;  // within 0.01 of 1: no line
    const Unit circle = test::unit(10, UnitType::Circle, 0, {100, 100});
    const Unit square = test::unit(11, UnitType::Square, 0, {100, 100});
    s.units = {circle, square};
    Ui ui;
    draw_unit_stat_block(ui, LocalGameView(s), circle, 232.0f, CENTRE_Y);
    const std::vector<std::string> want{
        "ATK:   12", "SPD:   1.88", "Armor: 0",
        "Extra Projectiles: +1", "Health Regen: +2 HP every 0.5s", "Cleave: hits adjacent enemies",
        "Ballistics: projectiles arc over terrain", "Splash Damage: AoE on projectile impact", "Range Boost: +20%",
    };
    EXPECT_EQ(texts_of(ui.dl), want);
    EXPECT_EQ(ui.dl.texts[3].y, CENTRE_Y + 76.0f);
    EXPECT_EQ(ui.dl.texts[8].y, CENTRE_Y + 76.0f + 5 * 18.0f);
    EXPECT_EQ(ui.dl.texts[3].color, to_color8(Color{1.0f, 0.85f, 0.3f, 1.0f}));
    EXPECT_EQ(ui.dl.texts[8].color, to_color8(Color{0.5f, 0.8f, 1.0f, 1.0f}));

    // A Square of the same seat: no cleave (Circle slot), no Circle-only lines.
    reset_draw_list(ui.dl);
    // For the Square, cleave (set only at index 1) is absent, and so are the splash and range
    // lines.
    draw_unit_stat_block(ui, LocalGameView(s), square, 232.0f, CENTRE_Y);
    const std::vector<std::string> want_square{"ATK:   15", "SPD:   1.50", "Armor: 0", "Extra Projectiles: +1",
                                               "Health Regen: +2 HP every 0.5s",
                                               "Ballistics: projectiles arc over terrain"};
    EXPECT_EQ(texts_of(ui.dl), want_square);
}

// Each case sets one mix of attack_target, attack_moving and move_target: an attack target wins
// over attack-moving, attack-moving with a move target reads Attack-Move, a move target alone
// reads Moving, and nothing set reads Idle.
TEST(UnitInfoPanel, StateWordOfOneUnit) {
    const struct { const char* want; void (*set)(Unit&); } cases[] = {
        {"Attacking", [](Unit& u) { u.attack_target = 99; u.attack_moving = true; }},
        {"Attack-Move", [](Unit& u) { u.attack_moving = true; u.move_target = Position{5, 5}; }},
        {"Moving", [](Unit& u) { u.move_target = Position{5, 5}; }},
        {"Idle", [](Unit&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        GameState s = bare_match();
        // Triangle slot multiplier: maximum HP is 100 × 1.5 = 150, so 30 HP fills 0.2 of the 190
        // px bar at x 12.
        s.player_buffs[1].hp_mult[2] = 1.5f;
        Unit u = test::unit(10, UnitType::Triangle, 1, {100, 100});
        u.hp = 30;
        c.set(u);
        s.units.push_back(u);
        PlayerController pc;
        pc.selected_units = {10};
        Ui ui;
        draw_unit_info_panel(ui, LocalGameView(s), pc, CENTRE_Y);
        const std::vector<std::string> want{"Triangle", "HP: 30 / 150", c.want};
        EXPECT_EQ(texts_of(ui.dl), want);
        EXPECT_EQ(ui.dl.texts[2].y, CENTRE_Y + 65.0f);
        // 30 / 150 = 0.2 of the bar, in red.
        const auto fill = testing_ui::shapes_at(ui.dl, ShapeKind::Rect, 12, CENTRE_Y + 41, 190.0f * 0.2f, 8);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0]->color, to_color8(HEALTH_BAR_RED));
    }
}

// Three of the four selected ids exist, yet the header counts 4. HP sums base values only: current
// 100 + 200 + 40 = 340 against maxima 100 + 200 + 100 = 400. That draws a 190 px background and a
// 161.5 px fill at CENTRE_Y + 88.
TEST(UnitInfoPanel, GroupSummaryCountsTypesAndBaseHitPoints) {
    GameState s = bare_match();
    s.units.push_back(test::unit(10, UnitType::Square, 0, {100, 100}));
    s.units.push_back(test::unit(11, UnitType::Catapult, 0, {100, 100}));
    s.units.push_back(test::unit(12, UnitType::Square, 0, {100, 100}));
    s.units.push_back(test::unit(13, UnitType::Circle, 0, {100, 100}));  // not selected
    s.units[2].hp = 40;
    s.player_buffs[0].hp_mult[0] = 2.0f;  // item hit points do not count here
    PlayerController pc;
    pc.selected_units = {10, 11, 12, 777};  // 777 no longer exists
    Ui ui;
    draw_unit_info_panel(ui, LocalGameView(s), pc, CENTRE_Y);
    const std::vector<std::string> want{"4 units selected", "Squares:   2", "Catapults: 1", "HP: 340/400"};
    EXPECT_EQ(texts_of(ui.dl), want);
    EXPECT_EQ(ui.dl.texts[1].y, CENTRE_Y + 36.0f);
    EXPECT_EQ(ui.dl.texts[2].y, CENTRE_Y + 53.0f);
    EXPECT_EQ(ui.dl.texts[3].y, CENTRE_Y + 74.0f);
    EXPECT_EQ(rects_at(ui.dl, 12, CENTRE_Y + 88, 190, 6), 1u);
    EXPECT_EQ(rects_at(ui.dl, 12, CENTRE_Y + 88, 190.0f * (340.0f / 400.0f), 6), 1u);
}

// n Squares of seat 0, ids 100 upward, all selected; every other one below half health.
GameState selected_squares(PlayerController& pc, size_t n) {
    GameState s = bare_match();
    for (size_t i = 0; i < n; ++i) {
        Unit u = test::unit(static_cast<uint32_t>(100 + i), UnitType::Square, 0, {100, 100});
        // Odd indices are set below half health, which the grid marks with a translucent red
        // overlay over the icon.
        if (i % 2 == 1) u.hp = 49;
        s.units.push_back(u);
        pc.selected_units.insert(u.id);
    }
    return s;
}

// With 61 selected, 60 icons are drawn, 30 of them hurt (odd indices 1 to 59). Icons step 15 px
// both ways from (236, CENTRE_Y + 4). Row two holds icons 44 to 59 in columns 0 to 15, so column
// 15 (index 59, odd) has two rectangles and column 16 none. The 61st unit stays selected.
TEST(UnitIconGrid, SixtyIconsAtMostRowByRow) {
    PlayerController pc;
    const GameState s = selected_squares(pc, 61);
    Ui ui;
    draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, CENTRE_WIDTH);
    size_t icons = 0;
    size_t hurt = 0;
    for (const Shape& sh : ui.dl.shapes) {
        // Icons and overlays are the 12 px wide rectangles; the colour tells an icon from its
        // overlay.
        if (sh.kind != ShapeKind::Rect || sh.p[2] != 12.0f) continue;
        if (sh.color == to_color8(PLAYER_COLORS[0])) icons += 1;
        if (sh.color == to_color8(Color{1, 0, 0, 0.3f})) hurt += 1;
    }
    EXPECT_EQ(icons, 60u);
    EXPECT_EQ(hurt, 30u);
    // 44 columns fit in 676 px: the 45th icon starts the second row.
    // (Odd icons carry the hurt overlay as a second rectangle.)
    EXPECT_EQ(rects_at(ui.dl, 236 + 15 * 43, CENTRE_Y + 4, 12, 12), 2u);
    EXPECT_EQ(rects_at(ui.dl, 236, CENTRE_Y + 19, 12, 12), 1u);
    EXPECT_EQ(rects_at(ui.dl, 236 + 15 * 15, CENTRE_Y + 19, 12, 12), 2u);
    EXPECT_EQ(rects_at(ui.dl, 236 + 15 * 16, CENTRE_Y + 19, 12, 12), 0u);
    EXPECT_EQ(pc.selected_units.size(), 61u);
}

// Game seat 1 maps through the seat map {0, 5} to lobby seat 5, whose colour every shape takes. A
// Circle is a radius-6 circle centred at x 242. A Triangle fills the second 15 px cell (apex 257,
// base 251 to 263). A Catapult is a diamond of two triangles, giving four shapes in all.
TEST(UnitIconGrid, ShapesByTypeInSeatColours) {
    GameState s = bare_match();
    s.units.push_back(test::unit(1, UnitType::Circle, 1, {0, 0}));
    s.units.push_back(test::unit(2, UnitType::Triangle, 1, {0, 0}));
    s.units.push_back(test::unit(3, UnitType::Catapult, 1, {0, 0}));
    PlayerController pc;
    pc.selected_units = {1, 2, 3};
    Ui ui;
    draw_unit_center_panel(ui, LocalGameView(s), pc, SeatMap{std::vector<uint64_t>{0, 5}}, CENTRE_Y, CENTRE_WIDTH);
    ASSERT_EQ(ui.dl.shapes.size(), 4u);
    EXPECT_EQ(ui.dl.shapes[0].kind, ShapeKind::Circle);
    EXPECT_EQ(ui.dl.shapes[0].p[0], 242.0f);
    EXPECT_EQ(ui.dl.shapes[0].p[2], 6.0f);
    EXPECT_EQ(ui.dl.shapes[1].kind, ShapeKind::Triangle);
    const std::array<float, 8> tri{257, CENTRE_Y + 4, 251, CENTRE_Y + 16, 263, CENTRE_Y + 16, 0, 0};
    EXPECT_EQ(ui.dl.shapes[1].p, tri);
    EXPECT_EQ(ui.dl.shapes[2].kind, ShapeKind::Triangle);  // the diamond's halves
    EXPECT_EQ(ui.dl.shapes[3].kind, ShapeKind::Triangle);
    for (const Shape& sh : ui.dl.shapes) EXPECT_EQ(sh.color, to_color8(PLAYER_COLORS[5]));
}

// Icon index 2 starts at 236 + 2 × 15 = 266. Only a press with a control key held removes the
// unit. A hovered icon under ctrl gets a second highlight rectangle without removal, and a plain
// press gets neither. x 279.5 lies in the 3 px gap after 278 and hits nothing, while the left edge
// 266 counts as inside.
TEST(UnitIconGrid, CtrlClickRemovesExactlyThatUnit) {
    // Icon 2 (id 102, unhurt) spans x 266..278 and y Y+4..Y+16.
    const struct { bool ctrl, press; float x; size_t left; bool highlight; } cases[] = {
        {true, true, 272, 4, true},
        {false, true, 272, 5, false},
        {true, false, 272, 5, true},
        {true, true, 279.5f, 5, false},  // the gap between two icons
        {true, true, 266, 4, true},      // left edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "ctrl " << c.ctrl << " press " << c.press << " x " << c.x);
        PlayerController pc;
        const GameState s = selected_squares(pc, 5);
        Ui ui;
        if (c.press) {
            click(ui, c.x, CENTRE_Y + 10);
        } else {
            hover(ui, c.x, CENTRE_Y + 10);
        }
        if (c.ctrl) press_key(ui.input, Key::RightControl, false);
        draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, CENTRE_WIDTH);
        EXPECT_EQ(pc.selected_units.size(), c.left);
        if (c.left == 4) {
            EXPECT_FALSE(pc.selected_units.contains(102));
        }
        EXPECT_EQ(rects_at(ui.dl, 266, CENTRE_Y + 4, 12, 12) == 2, c.highlight);
    }
}

// update_selection_view refills the selection with every own unit while manual_selection is false.
// The ctrl-click has to set that flag so the next frame keeps id 102 out instead of restoring it.
TEST(UnitIconGrid, CtrlClickRemovalOutlivesTheAutomaticSelection) {
    PlayerController pc;
    pc.local_humans[0] = true;
    const GameState s = selected_squares(pc, 5);
    update_selection_view(pc, LocalGameView(s));  // automatic: every own unit
    ASSERT_EQ(pc.selected_units.size(), 5u);
    ASSERT_FALSE(pc.manual_selection);
    Ui ui;
    click(ui, 272, CENTRE_Y + 10);
    press_key(ui.input, Key::LeftControl, false);
    draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, CENTRE_WIDTH);
    EXPECT_TRUE(pc.manual_selection);
    update_selection_view(pc, LocalGameView(s));  // the next frame's upkeep
    EXPECT_EQ(pc.selected_units.size(), 4u);
    EXPECT_FALSE(pc.selected_units.contains(102));
}

// The panel width is the window width minus 524. A window of 547 gives 23 px, enough for one
// column, while 546 gives 22, which fits none. Windows of 300 and 0 give negative widths, which
// also draw nothing. With a single column the three icons stack, the third at CENTRE_Y + 34.
TEST(UnitIconGrid, TooNarrowForOneColumnDrawsNoGrid) {
    const struct { float window_width; size_t icons; } cases[] = {{546, 0}, {547, 3}, {300, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window_width);
        PlayerController pc;
        const GameState s = selected_squares(pc, 3);
        Ui ui;
        draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, c.window_width - 524.0f);
        // Index 1 is hurt, so three icons draw four rectangles.
        EXPECT_EQ(shapes_of_kind(ui.dl, ShapeKind::Rect) - (c.icons > 0 ? 1 : 0), c.icons);  // one hurt overlay
        if (c.icons == 3) {
            EXPECT_EQ(rects_at(ui.dl, 236, CENTRE_Y + 34, 12, 12), 1u);  // one column: third row
        }
    }
}

// Selected ids with no matching unit leave the grid empty, and a placeholder text is drawn at
// CENTRE_Y + 20 instead.
TEST(UnitIconGrid, NoIconWhenNoSelectedUnitExists) {
    GameState s = bare_match();
    PlayerController pc;
    pc.selected_units = {5, 6};
    Ui ui;
    draw_unit_center_panel(ui, LocalGameView(s), pc, std::nullopt, CENTRE_Y, CENTRE_WIDTH);
    ASSERT_NE(find_text(ui.dl, "(no units)"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "(no units)")->y, CENTRE_Y + 20.0f);
}

// Ids 1 to 5 are a Square, a Hematite, an ArrowTower, a medium star and a weak star; id 6 exists
// nowhere. Owner names come from `names` by seat, so seat 4, beyond the two names, reads Unknown.
// A star with aggro set reads Aggressive with an orange title, and one without reads Passive. The
// unit's 185 px HP bar sits at x 16, filled 80 / 100.
TEST(InspectedPanel, EachKindOfEntityAndALostTarget) {
    GameState s = bare_match();
    Unit u = test::unit(1, UnitType::Square, 1, {0, 0});
    u.hp = 80;
    s.units.push_back(u);
    Building hem = test::building(2, BuildingKind::Hematite, 1, {0, 0});
    hem.levels[static_cast<size_t>(UpgradeType::MiningRate)] = 2;
    hem.levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
    s.buildings.push_back(hem);
    s.buildings.push_back(with_levels(test::building(3, BuildingKind::ArrowTower, 4, {0, 0}), 1, 2, 3, 4));
    Star star;
    star.id = 4;
    star.tier = StarTier::Medium;
    star.hp = 300;
    star.max_hp = 400;
    star.aggro = 1;
    s.stars.push_back(star);
    star.id = 5;
    star.tier = StarTier::Weak;
    star.aggro.reset();
    s.stars.push_back(star);
    const std::vector<std::string> names{"You", "Bot Ann"};

    using V = std::vector<std::string>;
    const struct { uint32_t id; V want; } cases[] = {
        {1, V{"Square", "Bot Ann", "HP: 80 / 100", "ATK:   15", "SPD:   1.50", "Armor: 0"}},
        {2, V{"Hematite", "Bot Ann", "HP: 1500 / 1500", "Upgrades - Mine:2 Aura:ON"}},
        {3, V{"ArrowTower", "Unknown", "HP: 800 / 800", "Upgrades - Spawn:1 Dmg:2 Arm:3 Spd:4"}},
        {4, V{"Medium Star", "Aggressive", "HP: 300 / 400", "Melee DMG: 25  Ranged DMG: 18", "Drops loot when killed"}},
        {5, V{"Weak Star", "Passive", "HP: 300 / 400", "Melee DMG: 15  (no ranged)", "Drops loot when killed"}},
        {6, V{"Target lost"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Ui ui;
        draw_inspected_hud(ui, LocalGameView(s), c.id, names, CENTRE_Y);
        EXPECT_EQ(texts_of(ui.dl), c.want);
    }
    Ui ui;
    draw_inspected_hud(ui, LocalGameView(s), 4, names, CENTRE_Y);
    EXPECT_EQ(ui.dl.texts[0].color, to_color8(Color{1.0f, 0.647059f, 0.0f, 1.0f}));
    reset_draw_list(ui.dl);
    draw_inspected_hud(ui, LocalGameView(s), 1, names, CENTRE_Y);
    EXPECT_EQ(ui.dl.texts[3].x, 236.0f);  // the statistics block
    EXPECT_EQ(rects_at(ui.dl, 16, CENTRE_Y + 55, 185.0f * 0.8f, 8), 1u);
}

}  // namespace
}  // namespace quill
