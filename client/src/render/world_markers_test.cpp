/*
 * Checks the world-marker drawing calls by drawing each into a fresh frame and reading back the
 * display list's shapes and texts. Each test sets up a game state or player controller, a
 * visibility grid where 1 is visible and 0 hidden, and a camera. camera_at(x, y) puts world point
 * (x, y) at screen (600, 336), so at zoom 1 a world offset equals a pixel offset. The cases pin
 * fade and fog rules, ring sizes, thresholds and precedence.
 */
#include "render/world_markers.h"

#include <gtest/gtest.h>

#include "platform/input.h"
#include "render/render_test_support.h"
#include "render/world_draw.h"
#include "view/local_view.h"

namespace quill {
namespace {

using testing_render::camera_at;
using testing_render::count_of;
using testing_render::frame;
using testing_render::grid;

using testing_render::NO_SEATS;

// An event's age is tick_count minus its tick. The cases pin the fade: full alpha through age 24,
// then a linear fall over 72 ticks, alpha = 1 - (age - 24) / 72. So age 60 gives 0.5, age 95 gives
// 1/72, and age 96 reaches zero and draws nothing. Player 0 is the viewer passed below: a hidden
// cell hides other players' events but not the viewer's own.
TEST(GameEvents, FadeRiseExpireAndFog) {
    GameState state = test::empty_state();
    state.tick_count = 1000;
    const struct { uint32_t age; PlayerId player; bool in_fog; bool shown; float alpha; } cases[] = {
        {0, 1, false, true, 1.0f},   {23, 1, false, true, 1.0f}, {24, 1, false, true, 1.0f},
        {60, 1, false, true, 0.5f},  {95, 1, false, true, 1.0f - 71.0f / 72.0f},
        {96, 1, false, false, 0.0f}, {500, 0, false, false, 0.0f},
        {10, 0, true, true, 1.0f},   // the viewer's own event shows in fog
        {10, 1, true, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "age " << c.age << " player " << int{c.player} << " fog " << c.in_fog);
        // The list is replaced per case, created at tick 1000 - age so its age comes out exactly
        // as in the table.
        state.events = {GameEvent{"+50", {100, 100}, 1000 - c.age, c.player}};
        std::vector<uint8_t> vis = grid(c.in_fog ? 0 : 1);
        Ui ui = frame();
        draw_game_events(ui, LocalGameView(state), camera_at(100, 100), vis, 0, NO_SEATS);
        // ASSERT rather than EXPECT, because the lines below index texts[0] and shapes[0].
        ASSERT_EQ(ui.dl.texts.size(), c.shown ? 1u : 0u);
        if (!c.shown) {
            EXPECT_TRUE(ui.dl.shapes.empty());
            continue;
        }
        const TextRun& t = ui.dl.texts[0];
        const float width = measure_text(ui, "+50", 18).width;
        EXPECT_EQ(t.size, 18.0f);
        EXPECT_FLOAT_EQ(t.x, 600.0f - width / 2);
        // The text rises 0.6 px per tick from 40 px above the point: at age 60, y = 336 - 36 - 40
        // = 260.
        EXPECT_FLOAT_EQ(t.y, 336.0f - 0.6f * static_cast<float>(c.age) - 40.0f);
        EXPECT_EQ(t.color, to_color8(with_alpha(PLAYER_COLORS[c.player], c.alpha)));
        // The first shape is a black backing box at half the text's alpha, 6 px wider than the
        // text and 22 px tall.
        const Shape& back = ui.dl.shapes[0];
        EXPECT_EQ(back.color, to_color8(Color{0, 0, 0, c.alpha * 0.5f}));
        EXPECT_FLOAT_EQ(back.p[2], width + 6.0f);
        EXPECT_EQ(back.p[3], 22.0f);
    }
}

// The marker lives half a second. With left seconds remaining, its radius is 10 + 10 * (0.5 -
// left) world units and its alpha 255 * left / 0.5. So 0.25 left gives radius 12.5 and alpha
// 127.5, which becomes 128, and 0.01 left gives 14.9 and 5.
TEST(ClickMarker, GrowsAndFadesOverHalfASecond) {
    const struct { float left; bool attack; float radius; uint8_t alpha; } cases[] = {
        {0.5f, false, 10.0f, 255}, {0.25f, false, 12.5f, 128}, {0.25f, true, 12.5f, 128}, {0.01f, true, 14.9f, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        PlayerController pc;
        pc.click_marker = ClickMarker{{200, 100}, c.left, c.attack};
        Ui ui = frame();
        draw_click_marker(ui, pc, camera_at(200, 100, 2.0f));
        ASSERT_EQ(ui.dl.shapes.size(), 3u);  // ring and two cross lines
        const Shape& ring = ui.dl.shapes[0];
        // The camera's zoom of 2 doubles the world radius on screen.
        EXPECT_NEAR(testing_render::ring_radius(ring), 2.0f * c.radius, 1e-4f);
        EXPECT_EQ(ring.p[3] - ring.p[2], 2.0f);
        // Attack and move clicks differ only in colour, and the ring and both cross lines share
        // it.
        const Color8 want = to_color8(c.attack ? CLICK_MARKER_ATTACK : CLICK_MARKER_MOVE);
        for (const Shape& s : ui.dl.shapes) {
            EXPECT_EQ(s.color.r, want.r);
            EXPECT_EQ(s.color.g, want.g);
            EXPECT_EQ(s.color.a, c.alpha);
        }
    }
    Ui none = frame();
    draw_click_marker(none, PlayerController{}, camera_at(0, 0));
    EXPECT_TRUE(none.dl.shapes.empty());
}

// The focused unit gets two rings, radius 11 and 7.15 (0.65 of the outer), and four quads, all in
// the ring colour at the faded alpha.
TEST(FocusFireRing, FollowsTheTargetAndVanishesWithIt) {
    GameState state = test::empty_state();
    state.tick_count = 0;
    state.units = {test::unit(7, UnitType::Square, 1, {300, 100})};
    state.buildings = {test::building(8, BuildingKind::Squarracks, 1, {500, 100})};
    PlayerController pc;
    pc.focus_fire = FocusFire{7, 1.0f};  // half faded; sin(0) = 0: alpha 0.85 x 0.5
    Ui ui = frame();
    draw_focus_fire_ring(ui, LocalGameView(state), pc, camera_at(300, 100), 0);
    const Color c = with_alpha(FOCUS_FIRE_RING, 0.425f);
    const auto rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, c);
    ASSERT_EQ(rings.size(), 2u);
    // The target sits under the camera, so its ring centres on screen x 600.
    EXPECT_EQ(rings[0]->p[0], 600.0f);
    EXPECT_EQ(testing_render::ring_radius(*rings[0]), 11.0f);
    EXPECT_NEAR(testing_render::ring_radius(*rings[1]), 7.15f, 1e-5f);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, c), 4u);

    // A building id works as a target too: at world x 500, 200 right of the camera, its ring
    // centres at 800.
    pc.focus_fire = FocusFire{8, 2.0f};  // a building target
    Ui building = frame();
    draw_focus_fire_ring(building, LocalGameView(state), pc, camera_at(300, 100), 0);
    ASSERT_FALSE(building.dl.shapes.empty());
    EXPECT_EQ(building.dl.shapes[0].p[0], 800.0f);

    state.units.clear();  // the unit died: nothing, seconds left or not
    pc.focus_fire = FocusFire{7, 2.0f};
    Ui gone = frame();
    draw_focus_fire_ring(gone, LocalGameView(state), pc, camera_at(300, 100), 0);
    EXPECT_TRUE(gone.dl.shapes.empty());
}

// Only selected catapults get rings: the Square is ignored even when selected, and unselected
// catapult 3 draws nothing. Radii of 80 and 25 px at zoom 0.5 mean 160 and 50 world units.
// Catapult 2 at world x 200 lands at 600 + (200 - 300) * 0.5 = 550.
TEST(CatapultRangeRings, OnePairPerSelectedCatapult) {
    GameState state = test::empty_state();
    state.units = {test::unit(1, UnitType::Square, 0, {100, 100}), test::unit(2, UnitType::Catapult, 0, {200, 100}),
                   test::unit(3, UnitType::Catapult, 0, {300, 100}), test::unit(4, UnitType::Catapult, 0, {400, 100})};
    const struct { std::set<uint32_t> selected; size_t pairs; } cases[] = {{{}, 0}, {{1}, 0}, {{1, 2, 4}, 2}};
    for (const auto& c : cases) {
        PlayerController pc;
        pc.selected_units = c.selected;
        Ui ui = frame();
        draw_catapult_range_rings(ui, LocalGameView(state), pc, camera_at(300, 100, 0.5f));
        const auto max_rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, CATAPULT_MAX_RANGE);
        const auto min_rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, CATAPULT_MIN_RANGE);
        ASSERT_EQ(max_rings.size(), c.pairs);
        ASSERT_EQ(min_rings.size(), c.pairs);
        if (c.pairs == 0) continue;
        EXPECT_EQ(testing_render::ring_radius(*max_rings[0]), 80.0f);
        EXPECT_EQ(testing_render::ring_radius(*min_rings[0]), 25.0f);
        EXPECT_EQ(max_rings[0]->p[0], 550.0f);
    }
}

// The box needs the left button held and the cursor at least 5 px from drag_start. (103, 104) is
// sqrt(9 + 16) = 5 from (100, 100) and draws; (104, 100) is 4 away and does not. The fill comes
// first, then the outline.
TEST(DragBox, FromFivePixelsWhileTheButtonIsHeld) {
    const struct { float mx, my; bool held; bool drawn; } cases[] = {
        {104, 100, true, false},  // 4 px
        {103, 104, true, true},   // exactly 5 px
        {60, 70, true, true},     // up and left of the start
        {160, 170, false, false}, // released
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mx << "," << c.my);
        PlayerController pc;
        pc.drag_start = std::pair{100.0f, 100.0f};
        Ui ui = frame();
        ui.input.mouse_x = c.mx;
        ui.input.mouse_y = c.my;
        if (c.held) press_button(ui.input, MouseButton::Left);
        draw_drag_box(ui, pc);
        ASSERT_EQ(ui.dl.shapes.size(), c.drawn ? 2u : 0u);
        if (!c.drawn) continue;
        const auto& fill = ui.dl.shapes[0];
        EXPECT_EQ(fill.color, to_color8(DRAG_BOX_FILL));
        // The rectangle is normalised: dragging to (60, 70) gives origin (60, 70) and size 40 x
        // 30, never a negative width.
        EXPECT_EQ(fill.p[0], std::min(100.0f, c.mx));
        EXPECT_EQ(fill.p[1], std::min(100.0f, c.my));
        EXPECT_EQ(fill.p[2], std::abs(c.mx - 100.0f));
        EXPECT_EQ(fill.p[3], std::abs(c.my - 100.0f));
        EXPECT_EQ(ui.dl.shapes[1].color, to_color8(DRAG_BOX_OUTLINE));
    }
}

// With the camera at (600, 336) and zoom 1, world and screen coordinates coincide. Only remembered
// buildings on hidden cells and not owned by viewer 0 draw. The Hematite draws as a circle body
// plus a ring, and the ArrowTower as two crossed outline quads: four shapes in all.
TEST(Ghosts, OnlyForHiddenCellsAndNeverTheViewersOwn) {
    const GameMap map = test::two_seat_map();
    std::map<uint32_t, RememberedBuilding> buildings{
        {1, {{100, 100}, 1, BuildingKind::Squarracks}},   // in sight now: the live one draws instead
        {2, {{500, 100}, 1, BuildingKind::Hematite}},     // hidden: body and ring
        {3, {{700, 100}, 0, BuildingKind::Circhery}},     // the viewer's own
        {4, {{900, 100}, 2, BuildingKind::ArrowTower}},   // hidden: grey cross
    };
    std::map<uint32_t, RememberedStar> stars{{5, {{100, 150}, StarTier::Strong}}, {6, {{300, 150}, StarTier::Weak}}};
    std::vector<uint8_t> vis = grid(0);
    // The grid is 125 cells wide with 20-unit cells and is indexed row * 125 + column, so (100,
    // 100) is column 5, row 5.
    vis[5 * 125 + 5] = 1;  // (100, 100)
    // 150 / 20 = 7.5, so y 150 falls in row 7.
    vis[7 * 125 + 5] = 1;  // (100, 150)
    Ui ui = frame();
    draw_building_ghosts(ui, camera_at(600, 336), buildings, vis, 0, map);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, GHOST_BODY), 0u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Circle, GHOST_BODY), 1u);  // the Hematite, not the own Circhery
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Ring, GHOST_OUTLINE), 1u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, GHOST_OUTLINE), 2u);
    EXPECT_EQ(ui.dl.shapes.size(), 4u);

    Ui star_ui = frame();
    draw_star_ghosts(star_ui, camera_at(600, 336), stars, vis, map);
    const auto tris = testing_render::shapes_of(star_ui.dl, ShapeKind::Triangle, GHOST_BODY);
    ASSERT_EQ(tris.size(), 10u);  // one star, unrotated, 25.2 units tall
    // The first triangle's apex lies straight above the star's centre.
    EXPECT_NEAR(tris[0]->p[0], 300.0f, 1e-4f);
    EXPECT_NEAR(tris[0]->p[1], 150.0f - 25.2f, 1e-4f);
}

// The camera at (600, 336) makes world and screen coordinates equal. Units and buildings are
// labelled with the owner's name from names, two spaces, the kind and hp/max. A star has no owner
// and shows its tier instead. Star 9 at 10 of 300 hp gets a red fill and the others green. A
// hidden cell or an unknown id draws nothing.
TEST(InspectedEntity, RingBarAndLabelUnlessHidden) {
    GameState state = test::empty_state();
    Unit enemy = test::unit(7, UnitType::Square, 1, {100, 100});
    enemy.hp = 80;
    state.units = {enemy};
    Building tower = test::building(8, BuildingKind::ArrowTower, 1, {120, 100});
    state.buildings = {tower};
    Star star;
    star.id = 9;
    star.pos = {140, 100};
    star.hp = 10;
    star.max_hp = 300;
    star.tier = StarTier::Strong;
    state.stars = {star};
    const std::vector<std::string> names{"You", "Bot"};
    const struct { uint32_t id; bool in_fog; const char* label; float ring; float bar_top; Color fill; } cases[] = {
        {7, false, "Bot  Square 80/100", 8.0f, 100.0f - 13.0f, HEALTH_BAR_GREEN},
        {8, false, "Bot  ArrowTower 800/800", 28.0f, 100.0f - 35.0f, HEALTH_BAR_GREEN},
        {9, false, "Strong Star 10/300", 41.0f, 100.0f - 48.0f, HEALTH_BAR_RED},
        {7, true, nullptr, 0, 0, {}},
        {9, true, nullptr, 0, 0, {}},
        {42, false, nullptr, 0, 0, {}},  // gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.id << (c.in_fog ? " in fog" : ""));
        PlayerController pc;
        pc.inspected = c.id;
        Ui ui = frame();
        draw_inspected_entity(ui, LocalGameView(state), camera_at(600, 336), pc, grid(c.in_fog ? 0 : 1), 0, names);
        if (c.label == nullptr) {
            EXPECT_TRUE(ui.dl.shapes.empty());
            continue;
        }
        const auto rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, INSPECTED_RING);
        ASSERT_EQ(rings.size(), 1u);
        EXPECT_EQ(testing_render::ring_radius(*rings[0]), c.ring);
        const auto fills = testing_render::shapes_of(ui.dl, ShapeKind::Rect, c.fill);
        ASSERT_EQ(fills.size(), 1u);  // drawn even at full health
        // The bar top sits 13, 35 or 48 units above the centre for the three entities, and the
        // label 2 px above the bar.
        EXPECT_EQ(fills[0]->p[1], c.bar_top);
        ASSERT_EQ(ui.dl.texts.size(), 1u);
        EXPECT_EQ(ui.dl.texts[0].text, c.label);
        EXPECT_EQ(ui.dl.texts[0].y, c.bar_top - 2.0f);
        EXPECT_EQ(ui.dl.texts[0].size, 12.0f);
    }
    // A names list too short: the owner part is empty.
    PlayerController pc;
    pc.inspected = 7;
    Ui ui = frame();
    draw_inspected_entity(ui, LocalGameView(state), camera_at(600, 336), pc, grid(1), 0, {});
    ASSERT_EQ(ui.dl.texts.size(), 1u);
    // The two-space separator stays even without an owner name.
    EXPECT_EQ(ui.dl.texts[0].text, "  Square 80/100");
}

// Armed attack-ground takes precedence over hovering an enemy and draws four shapes in its colour.
// A hovered enemy alone draws three, and neither draws none.
TEST(CursorReticle, AttackGroundBeatsHover) {
    const struct { bool armed, hover; Color c; size_t shapes; } cases[] = {
        {true, true, RETICLE_ATTACK_GROUND, 4}, {false, true, RETICLE_ENEMY, 3}, {false, false, {}, 0},
    };
    for (const auto& c : cases) {
        PlayerController pc;
        pc.attack_ground_armed = c.armed;
        pc.hover_enemy = c.hover;
        Ui ui = frame();
        ui.input.mouse_x = 300;
        ui.input.mouse_y = 200;
        draw_cursor_reticle(ui, pc);
        ASSERT_EQ(ui.dl.shapes.size(), c.shapes);
        for (const Shape& s : ui.dl.shapes) EXPECT_EQ(s.color, to_color8(c.c));
    }
}

}  // namespace
}  // namespace quill
