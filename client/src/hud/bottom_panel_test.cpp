/*
 * Draws the bottom panel into a fresh Ui through the Panel fixture and checks the draw list:
 * rectangle positions and fills, text runs and their coordinates, and the commands a click made
 * before the draw pushes onto pc.pending. Panel holds a bare match with a local human at seat 0,
 * so draw_bottom_hud takes the player branch unless a test clears local_humans. Expected
 * coordinates such as 1200 - 276 assume the Ui's default 1200 by 800 frame.
 */
#include "hud/bottom_panel.h"

#include <gtest/gtest.h>

#include "hud/building_panel.h"
#include "hud/hud_style.h"
#include "hud/hud_test_support.h"

namespace quill {
namespace {

using namespace hud_test;

// The panel is 160 px tall at the bottom of an 800 px frame.
constexpr float TOP = 800.0f - 160.0f;
constexpr float SLOT_Y = TOP + 12.0f;
// Slot fills for a plain affordable slot, the hovered slot, an unaffordable slot and a slot
// flashing after a refused buy.
constexpr Color AFFORDABLE{0.18f, 0.18f, 0.22f, 1.0f};
constexpr Color HOVERED{0.25f, 0.25f, 0.32f, 1.0f};
constexpr Color UNAFFORDABLE{0.12f, 0.12f, 0.14f, 1.0f};
constexpr Color FLASH{0.5f, 0.08f, 0.08f, 1.0f};

// One match, one human at seat 0, and a frame to draw the panel into.
struct Panel {
    GameState state = bare_match();
    PlayerController pc;
    KeyBindings kb = KeyBindings::defaults();
    std::vector<std::string> names{"You", "Bot"};
    Ui ui;

    // Seat 0 is a local human, so draw takes the player branch by default.
    Panel() { pc.local_humans[0] = true; }
    void draw(std::span<const uint8_t> vis = {}) {
        // Draws with no seat map, against a fresh LocalGameView of the current state.
        draw_bottom_hud(ui, LocalGameView(state), pc, kb, vis, std::nullopt, names);
    }
    void draw_clicking(float x, float y) {
        click(ui, x, y);
        draw();
    }
    // The building is pushed with id 50 at (300, 300) and selected; the returned reference lets a
    // test change its levels or spawn state before drawing.
    Building& select_building(BuildingKind kind, PlayerId owner = 0) {
        state.buildings.push_back(test::building(50, kind, owner, {300, 300}));
        pc.selected_building = 50;
        return state.buildings.back();
    }
};

// Returns the colour of the first rectangle with exactly this box, or a default Color8 when there
// is none.
Color8 fill_at(const DrawList& dl, float x, float y, float w, float h) {
    const auto found = testing_ui::shapes_at(dl, ShapeKind::Rect, x, y, w, h);
    return found.empty() ? Color8{} : found.front()->color;
}

// At width 517 the centre box is 1 px wide; at 516 it would be 0 and at 300 negative, so it is
// left out. No rectangle may ever have a negative width.
TEST(BottomPanel, FrameAndBoxesFollowTheWindowWidth) {
    const struct { float w; bool centre; } cases[] = {{1200, true}, {517, true}, {516, false}, {300, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        Panel p;
        p.ui.width = c.w;
        p.draw();
        EXPECT_EQ(fill_at(p.ui.dl, 0, TOP, c.w, 160), to_color8(HUD_PANEL_FILL));
        EXPECT_EQ(rects_at(p.ui.dl, 8, TOP + 8, 212, 144), 1u);
        EXPECT_EQ(rects_at(p.ui.dl, 228, TOP + 8, c.w - 516, 144), c.centre ? 1u : 0u);
        EXPECT_EQ(rects_at(p.ui.dl, c.w - 280, TOP + 8, 272, 144), 1u);
        // p[2] is the rectangle's width.
        for (const Shape& s : p.ui.dl.shapes) {
            if (s.kind == ShapeKind::Rect) {
                EXPECT_GE(s.p[2], 0.0f);
            }
        }
    }
}

// Spawn Rate level 0 costs exactly 150, so a stock of 150 buys and 149 does not. A flash overrides
// the fill but blocks neither the purchase nor the label colour.
TEST(BottomPanel, UpgradeAffordableAtExactlyItsCost) {
    const struct { int32_t stock; float flash; bool pushes; Color fill; } cases[] = {
        {150, 0.0f, true, HOVERED},  // the cursor is on it
        {149, 0.0f, false, UNAFFORDABLE},
        {150, 0.2f, true, FLASH},   // a flashing slot still buys
        {149, 0.2f, false, FLASH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.stock << " flash " << c.flash);
        Panel p;
        p.select_building(BuildingKind::Squarracks);
        p.state.resources[0] = c.stock;
        p.pc.upgrade_flash[0] = c.flash;
        p.draw_clicking(192, SLOT_Y + 28);  // bottom-right corner of slot 0, edges included
        EXPECT_EQ(fill_at(p.ui.dl, 12, SLOT_Y, 180, 28), to_color8(c.fill));
        const TextRun* label = find_text(p.ui.dl, "Spawn Rate Lv1 (150\u2B21)");
        ASSERT_NE(label, nullptr);
        // The label colour follows only whether the stock covers the price.
        EXPECT_EQ(label->color, to_color8(c.stock >= 150 ? HUD_LIGHT : HUD_GREY));
        EXPECT_EQ(label->x, 32.0f);
        EXPECT_EQ(label->y, SLOT_Y + 19.0f);
        const std::vector<PlayerCommand> want =
            c.pushes ? std::vector<PlayerCommand>{{0, Command::Upgrade{50, UpgradeType::SpawnRate}}}
                     : std::vector<PlayerCommand>{};
        // A successful click pushes one Upgrade for building 50 under seat 0.
        EXPECT_EQ(p.pc.pending, want);
    }
}

// Slots stack 32 px apart with labels 19 px below each slot top. Each slot also shows the key
// bound to Upgrade0 plus its index.
TEST(BottomPanel, UpgradeButtonsPerKind) {
    using V = std::vector<std::string>;
    const struct { BuildingKind kind; V labels; } cases[] = {
        {BuildingKind::Triables, V{"Spawn Rate Lv3 (450\u2B21)", "Wpn Damage Lv1 (200\u2B21)", "Armor Lv1 (200\u2B21)",
                                   "Move Speed Lv2 (500\u2B21)"}},
        {BuildingKind::Circhery, V{"Spawn Rate Lv3 (450\u2B21)", "Wpn Damage Lv1 (200\u2B21)", "Armor Lv1 (200\u2B21)"}},
        {BuildingKind::Hematite, V{"Mining Rate +25% (100\u2B21)", "Healing Aura (500H)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(building_kind_name(c.kind));
        Panel p;
        Building& b = p.select_building(c.kind);
        // Level 2 gives Spawn Rate Lv3 at 150 × 3 = 450, and level 1 gives Move Speed Lv2 at 250 ×
        // 2 = 500.
        b.levels = {2, 0, 0, 1, 0, 0};
        p.state.resources[0] = 100000;
        p.draw();
        for (size_t i = 0; i < c.labels.size(); ++i) {
            const TextRun* t = find_text(p.ui.dl, c.labels[i]);
            ASSERT_NE(t, nullptr) << c.labels[i];
            EXPECT_EQ(t->y, SLOT_Y + 32.0f * static_cast<float>(i) + 19.0f);
            const TextRun* key = text_starting(p.ui.dl, p.kb.key_label(static_cast<KeyAction>(
                                                            static_cast<size_t>(KeyAction::Upgrade0) + i)));
            ASSERT_NE(key, nullptr);
        }
        // No slot rectangle is drawn below the last upgrade of a kind.
        EXPECT_EQ(rects_at(p.ui.dl, 12, SLOT_Y + 32.0f * static_cast<float>(c.labels.size()), 180, 28), 0u);
        EXPECT_EQ(fill_at(p.ui.dl, 12, SLOT_Y, 180, 28), to_color8(AFFORDABLE));
    }
    Panel tower;
    tower.select_building(BuildingKind::ArrowTower);
    tower.draw();
    ASSERT_NE(find_text(tower.ui.dl, "No upgrades available"), nullptr);
    EXPECT_EQ(find_text(tower.ui.dl, "No upgrades available")->y, SLOT_Y + 20.0f);
    EXPECT_EQ(find_text(tower.ui.dl, "HP: 800 / 800")->x, 1200.0f - 276.0f);
    EXPECT_EQ(shapes_of_kind(tower.ui.dl, ShapeKind::Quad), 3u);  // top edge line and the two bars of the cross
}

// Once the aura level is 1, the slot stays grey and unaffordable and a click on it pushes nothing,
// whatever the stock.
TEST(BottomPanel, BoughtAuraStaysDisabledWhateverTheStock) {
    Panel p;
    Building& b = p.select_building(BuildingKind::Hematite);
    b.levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
    p.state.resources[0] = 1000000;
    p.draw_clicking(100, SLOT_Y + 32 + 10);  // slot 1
    const TextRun* label = find_text(p.ui.dl, "Healing Aura (ACTIVE)");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->color, to_color8(HUD_GREY));
    EXPECT_EQ(fill_at(p.ui.dl, 12, SLOT_Y + 32, 180, 28), to_color8(UNAFFORDABLE));
    EXPECT_TRUE(p.pc.pending.empty());
    ASSERT_NE(find_text(p.ui.dl, "Healing Aura: ACTIVE (120u base radius, 1HP/s)"), nullptr);
}

// Seat 0 owns nodes 0.5 and 1.7, seat 1 owns 2.0, and the last node has no owner and counts for
// nobody. The existing factors show a 1.5 multiplier at mining level 2, matching the "+50% income"
// line below; at level 0, 0.5 truncates to 0 and is raised to the floor of 1.
TEST(HematiteEconomy, BaseIncomeTruncatesPerNodeWithAFloorOfOne) {
    GameMap map = test::two_seat_map();
    map.resource_nodes = {{{0, 0}, 0.5f, PlayerId{0}}, {{0, 0}, 1.7f, PlayerId{0}}, {{0, 0}, 2.0f, PlayerId{1}},
                          {{0, 0}, 2.0f, std::nullopt}};
    EXPECT_EQ(hematite_base_income(map, 0, 2), 3);  // max(trunc(0.75), 1) + trunc(2.55)
    EXPECT_EQ(hematite_base_income(map, 0, 0), 2);  // 1 + 1
    EXPECT_EQ(hematite_base_income(map, 1, 0), 2);
    // Seat 2 owns no node, so even level 9 gives 0: the floor applies per node.
    EXPECT_EQ(hematite_base_income(map, 2, 9), 0);
}

TEST(HematiteEconomy, SummaryLinesWithItemsAndAura) {
    const struct { float mult; uint32_t aura; const char* income; float items_y; } cases[] = {
        {1.0f, 0, "  3", SLOT_Y + 112},
        {1.25f, 0, "  Base 3  +25% items  = 3", SLOT_Y + 112},
        {1.25f, 1, "  Base 3  +25% items  = 3", SLOT_Y + 130},
        {0.5f, 0, "  1", SLOT_Y + 112},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.income);
        Panel p;
        Building& b = p.select_building(BuildingKind::Hematite);
        b.levels[static_cast<size_t>(UpgradeType::MiningRate)] = 2;
        b.levels[static_cast<size_t>(UpgradeType::HealingAura)] = c.aura;
        // Seat 0 controls two nodes and seat 1 one, so "Nodes controlled: 2".
        p.state.map.resource_nodes = {{{0, 0}, 0.5f, PlayerId{0}}, {{0, 0}, 1.7f, PlayerId{0}},
                                      {{0, 0}, 1.0f, PlayerId{1}}};
        PlayerBuffs& buffs = p.state.player_buffs[0];
        buffs.resource_rate_mult = c.mult;
        buffs.collected_items = {"+30% resource income rate (Rare)", "Ballistics (Common)", "+150 Hematite (Common)"};
        p.draw();
        for (const char* t : {"Hematite Refinery", "Mining Level: 2", "+50% income", "Nodes controlled: 2",
                              "Income / economy tick:", c.income}) {
            EXPECT_NE(find_text(p.ui.dl, t), nullptr) << t;
        }
        EXPECT_EQ(find_text(p.ui.dl, c.income)->y, SLOT_Y + 90.0f);
        EXPECT_EQ(find_text(p.ui.dl, "+50% income")->x, 352.0f);
        ASSERT_NE(find_text(p.ui.dl, "Resource items:"), nullptr);
        EXPECT_EQ(find_text(p.ui.dl, "Resource items:")->y, c.items_y);
        EXPECT_EQ(find_text(p.ui.dl, "  +30% resource income rate (Rare)")->y, c.items_y + 18);
        EXPECT_EQ(find_text(p.ui.dl, "  +150 Hematite (Common)")->y, c.items_y + 34);
        // Only resource items are listed, so "Ballistics (Common)" is left out.
        EXPECT_EQ(find_text(p.ui.dl, "  Ballistics (Common)"), nullptr);
    }
}

// A view whose seat list holds a hundred thousand resource items that no frame may walk: only
// the lines the view hands over are drawn, so what the frame costs does not grow with the list.
struct ListedLinesView final : ForwardingView {
    // A hundred thousand items that a frame walking the seat's list would have to visit.
    PlayerBuffs huge;
    std::vector<std::string> lines{"+30% resource income rate (Rare)", "+150 Hematite (Common)"};
    // Counts resource_items calls; it is mutable because the override is const.
    mutable size_t asked = 0;

    explicit ListedLinesView(const GameView& v) : ForwardingView(v) {
        huge.collected_items.reserve(100000);
        for (int i = 0; i < 100000; ++i) huge.collected_items.push_back("Hematite " + std::to_string(i));
    }
    const PlayerBuffs& player_buffs(PlayerId) const override { return huge; }
    std::vector<std::string_view> resource_items(PlayerId) const override {
        ++asked;
        return {lines.begin(), lines.end()};
    }
};

TEST(HematiteEconomy, AFrameDrawsTheLinesTheViewHandsOverWithoutWalkingTheSeatsList) {
    Panel p;
    p.select_building(BuildingKind::Hematite);
    const LocalGameView local(p.state);
    const ListedLinesView view(local);
    draw_bottom_hud(p.ui, view, p.pc, p.kb, {}, std::nullopt, p.names);
    // The view is asked exactly once per frame.
    EXPECT_EQ(view.asked, 1u);
    EXPECT_EQ(text_starting(p.ui.dl, "  Hematite "), nullptr);
    const TextRun* first = find_text(p.ui.dl, "  +30% resource income rate (Rare)");
    const TextRun* second = find_text(p.ui.dl, "  +150 Hematite (Common)");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // With no aura, the two lines fall at the same offsets as in the aura-free summary case: the
    // header at +112, then +130 and +146.
    EXPECT_EQ(first->y, SLOT_Y + 130);
    EXPECT_EQ(second->y, SLOT_Y + 146);
}

// With no mining level the panel shows "no bonus yet" and an income of 0. With no resource items
// the "Resource items:" header is left out.
TEST(HematiteEconomy, NoMiningLevelYet) {
    Panel p;
    p.select_building(BuildingKind::Hematite);
    p.draw();
    EXPECT_NE(find_text(p.ui.dl, "no bonus yet"), nullptr);
    EXPECT_NE(find_text(p.ui.dl, "  0"), nullptr);
    EXPECT_EQ(find_text(p.ui.dl, "Resource items:"), nullptr);
}

TEST(BottomPanel, ProductionButtonAndProgress) {
    Panel p;
    Building& b = p.select_building(BuildingKind::Squarracks);
    b.spawn_active = true;
    b.spawn_type = UnitType::Catapult;
    b.spawn_progress = 144;  // half of 288
    const float r = 1200.0f - 276.0f;
    // A click at the left edge of the production button while spawning queues ToggleSpawn off.
    p.draw_clicking(r + 1, SLOT_Y + 70);
    EXPECT_NE(find_text(p.ui.dl, "Produces: Catapults"), nullptr);
    EXPECT_NE(find_text(p.ui.dl, "Stop Spawn"), nullptr);
    EXPECT_EQ(fill_at(p.ui.dl, r, SLOT_Y + 68, 180, 28), to_color8(Color{0.15f, 0.35f, 0.15f, 1.0f}));
    // Progress 144 of 288 fills half of the 180 px bar: 90 px.
    EXPECT_EQ(rects_at(p.ui.dl, r, SLOT_Y + 132, 90, 6), 1u);
    EXPECT_EQ(p.pc.pending, (std::vector<PlayerCommand>{{0, Command::ToggleSpawn{50, false}}}));
    EXPECT_EQ(rects_at(p.ui.dl, 252, SLOT_Y + 20, 60, 60), 1u);  // the big square in seat blue

    b.spawn_active = false;
    b.spawn_type.reset();
    p.pc.pending.clear();
    // A click at the bottom-right corner of the button while idle queues ToggleSpawn on, so both
    // edges count as inside. No progress bar is drawn while idle.
    p.draw_clicking(r + 180, SLOT_Y + 96);
    EXPECT_NE(find_text(p.ui.dl, "Produces: Squares"), nullptr);
    EXPECT_NE(find_text(p.ui.dl, "Start Spawn"), nullptr);
    EXPECT_EQ(rects_at(p.ui.dl, r, SLOT_Y + 132, 180, 6), 0u);
    EXPECT_EQ(p.pc.pending, (std::vector<PlayerCommand>{{0, Command::ToggleSpawn{50, true}}}));
}

// Whether the building is gone or belongs to seat 1, the panel draws no text.
TEST(BottomPanel, SelectedBuildingGoneOrForeignLeavesOnlyTheBoxes) {
    for (const bool foreign : {false, true}) {
        Panel p;
        p.select_building(BuildingKind::Squarracks, foreign ? 1 : 0);
        if (!foreign) p.state.buildings.clear();
        p.draw();
        EXPECT_TRUE(p.ui.dl.texts.empty());
        // Four rectangles: the panel fill and the three boxes.
        EXPECT_EQ(shapes_of_kind(p.ui.dl, ShapeKind::Rect), 4u);
    }
}

// Five own units selected (ids 10..14, listed in reverse), plus an enemy that is not.
Panel with_five_units(UnitStance first_stance, UnitSpacing first_spacing) {
    Panel p;
    // Inserted from 14 down to 10, so the view lists id 14 first; only that unit carries the
    // chosen stance and spacing.
    for (uint32_t id = 14; id >= 10; --id) {
        Unit u = test::unit(id, UnitType::Square, 0, {100, 100});
        u.stance = id == 14 ? first_stance : UnitStance::Attack;
        u.spacing = id == 14 ? first_spacing : UnitSpacing::Normal;
        p.state.units.push_back(u);
        p.pc.selected_units.insert(id);
    }
    // Unit 20 belongs to seat 1 and is not selected.
    p.state.units.push_back(test::unit(20, UnitType::Square, 1, {100, 100}));
    return p;
}

// Commands come out in ascending id, 10 to 14, although the view lists the units in reverse.
TEST(UnitButtons, OrdersPerSelectedUnitInIdOrder) {
    const float r = 1200.0f - 276.0f;
    const auto per_unit = [](auto make) {
        std::vector<PlayerCommand> out;
        for (uint32_t id = 10; id <= 14; ++id) out.push_back({0, make(id)});
        return out;
    };
    // Each point lies on or inside a button edge. The "gap" point at r + 130 falls between Attack
    // Stance (to r + 128) and Defensive (from r + 132), so it hits nothing.
    const struct { const char* name; float x, y; std::vector<PlayerCommand> want; } cases[] = {
        {"Halt", r + 259, SLOT_Y + 59, per_unit([](uint32_t id) { return Command::HaltUnit{id}; })},
        {"Attack Stance", r, SLOT_Y + 64,
         per_unit([](uint32_t id) { return Command::SetStance{id, UnitStance::Attack}; })},
        {"Defensive", r + 132, SLOT_Y + 90,
         per_unit([](uint32_t id) { return Command::SetStance{id, UnitStance::Defensive}; })},
        {"Normal Spacing", r + 60, SLOT_Y + 100,
         per_unit([](uint32_t id) { return Command::SetSpacing{id, UnitSpacing::Normal}; })},
        {"Tactical", r + 260, SLOT_Y + 120,
         per_unit([](uint32_t id) { return Command::SetSpacing{id, UnitSpacing::Tactical}; })},
        {"gap", r + 130, SLOT_Y + 70, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p = with_five_units(UnitStance::Attack, UnitSpacing::Normal);
        p.draw_clicking(c.x, c.y);
        EXPECT_EQ(p.pc.pending, c.want);
    }
}

// Unit 14 is first in the view, so its Defensive stance and Tactical spacing light the buttons
// even though the other four units differ.
TEST(UnitButtons, ShownStanceAndSpacingComeFromTheFirstListedSelectedUnit) {
    const Color8 active = to_color8(Color{0.15f, 0.35f, 0.15f, 1.0f});
    const float r = 1200.0f - 276.0f;
    Panel p = with_five_units(UnitStance::Defensive, UnitSpacing::Tactical);
    p.draw();
    EXPECT_NE(fill_at(p.ui.dl, r, SLOT_Y + 64, 128, 26), active);
    EXPECT_EQ(fill_at(p.ui.dl, r + 132, SLOT_Y + 64, 128, 26), active);
    EXPECT_NE(fill_at(p.ui.dl, r, SLOT_Y + 94, 128, 26), active);
    EXPECT_EQ(fill_at(p.ui.dl, r + 132, SLOT_Y + 94, 128, 26), active);
    EXPECT_EQ(fill_at(p.ui.dl, r, SLOT_Y, 84, 28), active);  // Move: nothing armed
    EXPECT_NE(fill_at(p.ui.dl, r, SLOT_Y + 32, 260, 28), active);  // Halt is never active
    // The Normal Spacing button has no key label.
    const TextRun* normal = find_text(p.ui.dl, "Normal Spacing");
    ASSERT_NE(normal, nullptr);
    EXPECT_EQ(normal->x, r + 6);
}

// Both modes start armed; each button must leave exactly its own mode set and push no command.
TEST(UnitButtons, ArmingModes) {
    const float r = 1200.0f - 276.0f;
    const struct { const char* name; float x; bool attack_move, patrol; } cases[] = {
        {"Move", r + 40, false, false},
        {"Atk Move", r + 88 + 40, true, false},
        {"Patrol", r + 176 + 40, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p = with_five_units(UnitStance::Attack, UnitSpacing::Normal);
        p.pc.attack_move_armed = true;
        p.pc.patrol_armed = true;
        p.draw_clicking(c.x, SLOT_Y + 10);
        EXPECT_EQ(p.pc.attack_move_armed, c.attack_move);
        EXPECT_EQ(p.pc.patrol_armed, c.patrol);
        EXPECT_TRUE(p.pc.pending.empty());
    }
}

// Only a player is stopped by fog: a viewer sees the inspected unit and its owner's name whether
// its cell is visible or not.
TEST(BottomPanel, HiddenInspectedEnemyShowsOnlyToAViewer) {
    const struct { bool human; bool visible; bool shown; } cases[] = {
        {true, false, false}, {true, true, true}, {false, false, true}, {false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "human " << c.human << " visible " << c.visible);
        Panel p;
        p.pc.local_humans[0] = c.human;
        p.state.units.push_back(test::unit(30, UnitType::Triangle, 1, {410, 230}));  // cell (11, 20)
        p.pc.inspected = 30;
        // A 125 by 125 grid indexed row × 125 + column, as in point_visible.
        std::vector<uint8_t> vis(125 * 125, 0);
        vis[11 * 125 + 20] = c.visible ? 1 : 0;
        p.draw(vis);
        EXPECT_EQ(find_text(p.ui.dl, "Triangle") != nullptr, c.shown);
        EXPECT_EQ(find_text(p.ui.dl, "Bot") != nullptr, c.shown);
    }
}

// A seat's name from a match server or a feed, as long as a service text: the inspected unit's or
// building's owner is cut with "..." before the stats column at x 236.
TEST(BottomPanel, AnInspectedOwnersLongNameEndsBeforeTheStats) {
    // The owner's name must be cut with "..." so it ends at or before x 236, for both a unit and a
    // building.
    for (const bool building : {false, true}) {
        SCOPED_TRACE(building ? "building" : "unit");
        Panel p;
        p.pc.local_humans[0] = false;
        p.names[1] = std::string(256, 'W');
        if (building) {
            p.state.buildings.push_back(test::building(30, BuildingKind::Hematite, 1, {410, 230}));
        } else {
            p.state.units.push_back(test::unit(30, UnitType::Triangle, 1, {410, 230}));
        }
        p.pc.inspected = 30;
        // Every cell is visible, so fog never hides the inspected entity.
        p.draw(std::vector<uint8_t>(125 * 125, 1));
        const TextRun* owner = testing_ui::find_text_holding(p.ui.dl, "WWW");
        ASSERT_NE(owner, nullptr);
        EXPECT_TRUE(owner->text.ends_with("...")) << owner->text;
        EXPECT_LE(testing_ui::text_extent(p.ui, *owner).right, 236.0f);
    }
}

// Id 99 matches nothing: a player sees no text at all, while a viewer sees only "Target lost".
TEST(BottomPanel, LostInspectionShowsNothingToAPlayerAndTargetLostToAViewer) {
    for (const bool human : {true, false}) {
        Panel p;
        p.pc.local_humans[0] = human;
        p.pc.inspected = 99;
        p.draw(std::vector<uint8_t>(125 * 125, 1));
        EXPECT_EQ(find_text(p.ui.dl, "Target lost") != nullptr, !human);
        EXPECT_EQ(p.ui.dl.texts.size(), human ? 0u : 1u);
    }
}

// The player help joins the camera keys into "WASD" and adds the menu hint. The viewer help
// separates them with slashes and starts at x 70. Both end with the same pause, speed and restart
// text.
TEST(BottomPanel, HelpTextsForAPlayerAndForAViewer) {
    Panel player;
    player.draw();
    const auto& kb = player.kb;
    const std::string tail = kb.key_label(KeyAction::Pause) + ": pause  " + kb.key_label(KeyAction::SpeedUp) + "/" +
                             kb.key_label(KeyAction::SpeedDown) + ": speed  R: restart";
    const std::vector<std::string> want_player{
        "No selection", "Click units or buildings to select. Drag to box-select.",
        "Ctrl+0-9: assign group  0-9: recall (2x: camera)", "WASD: pan  Scroll: zoom  " + tail + "  Esc: menu"};
    EXPECT_EQ(texts_of(player.ui.dl), want_player);
    // The key line sits 68 px below the panel top.
    EXPECT_EQ(player.ui.dl.texts[3].y, TOP + 68);

    Panel viewer;
    viewer.pc.local_humans = {};
    viewer.draw();
    const std::vector<std::string> want_viewer{"Spectator Mode", "W/A/S/D: pan  Scroll: zoom  " + tail};
    EXPECT_EQ(texts_of(viewer.ui.dl), want_viewer);
    EXPECT_EQ(viewer.ui.dl.texts[0].x, 70);
}

// A viewer with selected units sees the unit summary but no order buttons. A click where Halt
// would be pushes nothing.
TEST(BottomPanel, ViewerSeesSelectedUnitsWithoutButtons) {
    Panel p = with_five_units(UnitStance::Attack, UnitSpacing::Normal);
    p.pc.local_humans = {};
    p.draw_clicking(1200 - 276 + 100, SLOT_Y + 40);  // where Halt would be
    EXPECT_NE(find_text(p.ui.dl, "5 units selected"), nullptr);
    EXPECT_EQ(find_text(p.ui.dl, "Halt"), nullptr);
    EXPECT_TRUE(p.pc.pending.empty());
}

}  // namespace
}  // namespace quill
