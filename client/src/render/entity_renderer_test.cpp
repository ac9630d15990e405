/*
 * Tests for the entity drawing functions: each one builds a small game state with the test
 * helpers, wraps it in a LocalGameView, draws one frame, and then counts or locates the shapes
 * left in the draw list by kind and colour. Visibility comes from grid(1) when fog plays no part,
 * or from corner_visible when it does. Seat colours go through NO_SEATS unless a case supplies its
 * own seat map. The pure helpers unit_body_color, star_blink_period and draw_star_shape are also
 * checked directly against worked numbers.
 */
#include "render/entity_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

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
// Seat 0's colour. With NO_SEATS, anything owned by seat 0 (the viewer in every call here) is
// drawn in it, so the tests find the viewer's shapes by this colour.
const Color BLUE = PLAYER_COLORS[0];

// Everything visible in the top-left 10 x 10 cells (world 0 to 200), fog elsewhere.
std::vector<uint8_t> corner_visible() {
    std::vector<uint8_t> vis = grid(0);
    // Rows are 125 cells wide, so a cell's byte sits at row * 125 + col. Cells are 20 world units
    // across, so 10 cells cover world 0 to 200.
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 10; ++col) vis[static_cast<size_t>(row * 125 + col)] = 1;
    return vis;
}

TEST(UnitBody, DamageFlashWhiteThenRedTintThenSeatColour) {
    // At 5 ticks after the hit e = 0.5. k is how far the tint has faded across the 0.3 to 1.0
    // stretch that follows the white flash: (0.5 - 0.3) / 0.7 = 0.2857. Red keeps (1 - k) of its
    // half step towards 1, and green and blue are scaled by k.
    const float k = (0.5f - 0.3f) / 0.7f;
    const Color tint{BLUE.r + (1.0f - k) * (1.0f - BLUE.r) * 0.5f, k * BLUE.g, k * BLUE.b, 1.0f};
    // The 9-tick case compares against the colour for tick 10 and damage tick 1, which is the same
    // 9-tick gap, so it checks that only the gap matters without writing out the fade.
    const struct { const char* name; uint32_t tick, last_damage; Color want; } cases[] = {
        {"2 ticks after the hit: white", 100, 98, DAMAGE_FLASH},
        {"5 ticks: red tint", 100, 95, tint},
        {"9 ticks: almost back", 100, 91, unit_body_color(BLUE, 10, 1)},
        {"10 ticks: plain", 100, 90, BLUE},
        {"never damaged", 100, 0, BLUE},
        {"tick 0 never flashes", 0, 0, BLUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Colours are compared after to_color8, the 8-bit form the draw list stores, so float
        // rounding inside one step does not fail the case.
        EXPECT_EQ(to_color8(unit_body_color(BLUE, c.tick, c.last_damage)), to_color8(c.want));
        // The same colour reaches the square's body.
        GameState state = test::empty_state();
        state.tick_count = c.tick;
        state.units = {test::unit(1, UnitType::Square, 0, {100, 100})};
        state.units[0].last_damage_tick = c.last_damage;
        Ui ui = frame();
        // Alpha 1 draws the unit at pos, and grid(1) keeps fog out of the check.
        draw_units(ui, LocalGameView(state), camera_at(100, 100), PlayerController{}, c.tick, grid(1), 1.0f, 0, NO_SEATS);
        ASSERT_FALSE(ui.dl.shapes.empty());
        // The body is the first shape drawn for a unit, and a Square's body is a Rect.
        EXPECT_EQ(ui.dl.shapes[0].kind, ShapeKind::Rect);
        EXPECT_EQ(ui.dl.shapes[0].color, to_color8(c.want));
    }
    EXPECT_NEAR(tint.r, 0.5082f, 1e-4f);  // e = 0.5, k = 0.2857
}

TEST(Units, InterpolationFogOwnershipAndDeadUnits) {
    GameState state = test::empty_state();
    // The walker moves from x 60, which is visible, to x 300, which is hidden. The dead square is
    // selected so that its missing ring can be checked.
    Unit walker = test::unit(1, UnitType::Circle, 1, {300, 100});  // enemy walking out of sight
    walker.prev_pos = {60, 100};
    Unit dead = test::unit(2, UnitType::Square, 0, {50, 50});
    dead.hp = 0;
    state.units = {walker, dead, test::unit(3, UnitType::Circle, 0, {1000, 500})};  // own, in fog
    PlayerController pc;
    pc.selected_units = {2, 3};
    const std::vector<uint8_t> vis = corner_visible();
    const LocalGameView view(state);
    const Color red = PLAYER_COLORS[1];

    Ui ui = frame();
    // camera_at(600, 336) at zoom 1 maps world points onto the same screen points, because (600,
    // 336) is the window centre. Alpha 0 puts the walker at prev_pos, x 60.
    draw_units(ui, view, camera_at(600, 336), pc, 1, vis, 0.0f, 0, NO_SEATS);
    auto enemy = testing_render::shapes_of(ui.dl, ShapeKind::Circle, red);
    ASSERT_EQ(enemy.size(), 1u);  // at its previous point, which is visible
    EXPECT_EQ(enemy[0]->p[0], 60.0f);
    EXPECT_EQ(enemy[0]->p[2], 5.0f);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Circle, BLUE), 1u);  // own unit drawn in fog
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Ring, SELECTION_OUTLINE), 1u);  // not the dead one's
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, BLUE), 0u);  // the dead square is not drawn

    Ui half = frame();
    draw_units(half, view, camera_at(600, 336), pc, 1, vis, 0.5f, 0, NO_SEATS);
    // Alpha 0.5 gives 60 + (300 - 60) * 0.5 = 180, still inside the visible band from 0 to 200.
    EXPECT_EQ(testing_render::shapes_of(half.dl, ShapeKind::Circle, red).at(0)->p[0], 180.0f);

    Ui moved = frame();
    draw_units(moved, view, camera_at(600, 336), pc, 1, vis, 1.0f, 0, NO_SEATS);
    // Alpha 1 puts the walker at x 300, cell column 15, which is hidden. The cull follows the
    // interpolated point, not prev_pos.
    EXPECT_EQ(count_of(moved.dl, ShapeKind::Circle, red), 0u);  // now in a hidden cell
}

TEST(Units, SeatColourGoesThroughSeatMapAndFolds) {
    GameState state = test::empty_state();
    state.units = {test::unit(1, UnitType::Circle, 1, {100, 100}), test::unit(2, UnitType::Circle, 9, {120, 100})};
    // Without a map, the owner is masked directly: 1 and 9 & 7 both give colour 1. With the map,
    // owner 1 becomes lobby seat 10, giving colour 2, while owner 9 has no entry and falls back to
    // 9 & 7 = 1.
    const struct { SeatMap seats; size_t first, second; } cases[] = {
        {std::nullopt, 1, 1},                     // 9 & 7 = 1
        {std::vector<uint64_t>{0, 10}, 2, 1},     // seat 1 plays for lobby seat 10 & 7 = 2; 9 is past the map
    };
    for (const auto& c : cases) {
        Ui ui = frame();
        draw_units(ui, LocalGameView(state), camera_at(100, 100), PlayerController{}, 1, grid(1), 1.0f, 0, c.seats);
        const auto circles = [&](size_t colour) {
            return testing_render::shapes_of(ui.dl, ShapeKind::Circle, PLAYER_COLORS[colour]);
        };
        if (c.first == c.second) {
            EXPECT_EQ(circles(c.first).size(), 2u);
        } else {
            ASSERT_EQ(circles(c.first).size(), 1u);
            // camera_at(100, 100) puts world x 100, unit 1's position, on the screen centre at
            // 600.
            EXPECT_EQ(circles(c.first)[0]->p[0], 600.0f);
            EXPECT_EQ(circles(c.second).size(), 1u);
        }
    }
}

TEST(Units, HealthBarsOnlyForHurtUnitsAboveZoomOneTenth) {
    GameState state = test::empty_state();
    Unit hurt = test::unit(1, UnitType::Catapult, 0, {100, 100});
    hurt.hp = 150;  // 0.75 of 200
    Unit weak = test::unit(2, UnitType::Circle, 0, {100, 100});
    weak.hp = 30;  // one half: yellow
    Unit buffed = test::unit(3, UnitType::Square, 0, {100, 100});
    buffed.hp = 130;  // above the type's base maximum: no bar
    state.units = {hurt, weak, buffed};
    // Zoom 0.1 exactly draws no bars, so bars need a zoom strictly above 0.1. Of the three units,
    // only the hurt catapult and the weak circle get one.
    const struct { float zoom; size_t bars; } cases[] = {{0.1f, 0}, {0.11f, 2}, {1.0f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        Ui ui = frame();
        draw_units(ui, LocalGameView(state), camera_at(100, 100, c.zoom), PlayerController{}, 1, grid(1), 1.0f, 0,
                   NO_SEATS);
        EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_BACK), c.bars);
        // Only at zoom 1 do the bar coordinates equal the round numbers below.
        if (c.zoom != 1.0f) continue;
        const auto green = testing_render::shapes_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_GREEN);
        ASSERT_EQ(green.size(), 1u);  // the catapult: 15 units each side, under its half-width
        // The bar spans 30 units centred on screen x 600, so it starts at 585. Its green part is
        // 30 * 0.75 = 22.5 wide.
        EXPECT_EQ(green[0]->p[0], 585.0f);
        EXPECT_EQ(green[0]->p[1], 336.0f + 16.0f);
        EXPECT_EQ(green[0]->p[2], 22.5f);
        EXPECT_EQ(green[0]->p[3], 2.0f);
        EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_YELLOW), 1u);
    }
}

TEST(Units, MeleeStrikeOrCleaveFanOnlyForSquaresAndTriangles) {
    GameState state = test::empty_state();
    state.player_buffs[0].cleave = {false, false, true};  // Triangles cleave
    const struct { UnitType type; size_t dashes, fan_lines; } cases[] = {
        {UnitType::Square, 1, 0}, {UnitType::Triangle, 0, 18}, {UnitType::Circle, 0, 0}, {UnitType::Catapult, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Unit u = test::unit(1, c.type, 0, {100, 100});
        // With attack_flash 6, the fan alpha is 0.3 + 0.7 * 6 / 6 = 1, so fan lines match the
        // plain seat colour exactly.
        u.attack_flash = 6;
        state.units = {u};
        Ui ui = frame();
        draw_units(ui, LocalGameView(state), camera_at(100, 100), PlayerController{}, 1, grid(1), 1.0f, 0, NO_SEATS);
        EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, STRIKE_DASH), c.dashes);
        EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, BLUE), c.fan_lines);  // alpha 0.3 + 0.7 x 6 / 6 = 1
    }
}

// Seat 0 owns buildings at x 100 and x 500, and seat 1 owns one hidden building at x 900 and one
// visible tower at (150, 150). corner_visible opens only world 0 to 200.
TEST(Buildings, FogBarsSelectionAndHealingAura) {
    GameState state = test::empty_state();
    Building hematite = test::building(1, BuildingKind::Hematite, 0, {100, 100});
    hematite.levels[static_cast<size_t>(UpgradeType::HealingAura)] = 1;
    // 1499 is one point under the Hematite's maximum, enough to show a bar.
    hematite.hp = 1499;
    Building own_in_fog = test::building(2, BuildingKind::Squarracks, 0, {500, 100});
    own_in_fog.spawn_active = true;
    const Building enemy_in_fog = test::building(3, BuildingKind::Circhery, 1, {900, 100});
    Building enemy_in_sight = test::building(4, BuildingKind::ArrowTower, 1, {150, 150});
    enemy_in_sight.hp = 200;  // a quarter of 800: red
    state.buildings = {hematite, own_in_fog, enemy_in_fog, enemy_in_sight};
    PlayerController pc;
    pc.selected_building = 2;

    Ui ui = frame();
    draw_buildings(ui, LocalGameView(state), camera_at(600, 336), pc, corner_visible(), 0, NO_SEATS);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Circle, PLAYER_COLORS_DARK[0]), 1u);   // Hematite body
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, BLUE), 1u);                      // Squarracks in fog
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Circle, PLAYER_COLORS[1]), 0u);        // hidden Circhery
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, PLAYER_COLORS[1]), 2u);          // tower cross
    // The aura sits on the base centre (mean of seat 0's buildings), not on the Hematite.
    const auto auras = testing_render::shapes_of(ui.dl, ShapeKind::Ring, with_alpha(BLUE, 0.12f));
    ASSERT_EQ(auras.size(), 1u);
    // The aura's x is the mean of seat 0's building positions: (100 + 500) / 2 = 300.
    EXPECT_EQ(auras[0]->p[0], 300.0f);
    EXPECT_EQ(testing_render::ring_radius(*auras[0]), 120.0f);
    const auto dots = testing_render::shapes_of(ui.dl, ShapeKind::Circle, HEALTH_BAR_GREEN);
    ASSERT_EQ(dots.size(), 1u);  // production dot above the Squarracks
    // The dot sits at y 70, which is 25 above the Squarracks centre and then another 5.
    EXPECT_EQ(dots[0]->p[1], 100.0f - 25.0f - 5.0f);
    const auto selected = testing_render::shapes_of(ui.dl, ShapeKind::Ring, SELECTION_OUTLINE);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(testing_render::ring_radius(*selected[0]), 29.0f);
    // Bars: the Hematite one hit point down (green), the tower at a quarter (red); none at full health.
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_BACK), 2u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_GREEN), 1u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_RED), 1u);
}

TEST(Stars, BlinkPeriodQuickensWithTheCharge) {
    // Integer division drops fractions, so Medium charge 19 takes only one step off 10 and gives
    // 9. The charge of 4000000000 would pass 32 bits once multiplied by 8, and it must still clamp
    // to 2.
    const struct { StarTier tier; uint32_t charge, want; } cases[] = {
        {StarTier::Medium, 75, 6}, {StarTier::Medium, 19, 9}, {StarTier::Medium, 150, 2},
        {StarTier::Strong, 60, 6}, {StarTier::Strong, 4000000000u, 2}, {StarTier::Weak, 5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charge);
        EXPECT_EQ(star_blink_period(c.tier, c.charge), c.want);
    }
}

TEST(Stars, MediumStarAtCharge75) {
    GameState state = test::empty_state();
    Star star;
    star.id = 5;
    star.pos = {100, 100};
    star.hp = star.max_hp = 300;
    star.tier = StarTier::Medium;
    star.charge_ticks = 75;
    state.stars = {star};
    Ui ui = frame();
    // The draw tick is 200, so last_damage_tick 195 below falls 5 ticks back.
    draw_stars(ui, LocalGameView(state), camera_at(100, 100), 200, grid(1));
    // 75 mod 6 = 3, not under 3: the tier colour, ten triangles.
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Triangle, STAR_MEDIUM), 10u);
    // The charge ring's alpha is 90 of 255, so its colour is matched with that alpha and checked
    // again on the stored byte.
    const auto rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, with_alpha(STAR_CHARGE_RING, 90.0f / 255.0f));
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(testing_render::ring_radius(*rings[0]), 45.0f);
    EXPECT_EQ(rings[0]->color.a, 90);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, STAR_OUTLINE), 10u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Rect, HEALTH_BAR_BACK), 0u);  // full health

    // Charge 4 on a Weak star gives 4 mod 2 = 0, so it blinks. Charge 5 gives 1, so it does not. A
    // charge of 0 draws no ring.
    const struct { const char* name; uint32_t charge, last_damage; StarTier tier; Color body; size_t rings; } cases[] = {
        {"charge 72: period 7, 72 mod 7 = 2 blinks", 72, 0, StarTier::Medium, STAR_BLINK, 1},
        {"damage beats the charge", 72, 195, StarTier::Medium, DAMAGE_FLASH, 1},
        {"a Weak star blinks at period 2 but has no ring", 4, 0, StarTier::Weak, STAR_BLINK, 0},
        {"a Weak star between blinks", 5, 0, StarTier::Weak, STAR_WEAK, 0},
        {"a Strong star at rest", 0, 0, StarTier::Strong, STAR_STRONG, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three fields are set on every pass, so nothing carries over from the case before.
        state.stars[0].charge_ticks = c.charge;
        state.stars[0].last_damage_tick = c.last_damage;
        state.stars[0].tier = c.tier;
        Ui u = frame();
        draw_stars(u, LocalGameView(state), camera_at(100, 100), 200, grid(1));
        EXPECT_EQ(count_of(u.dl, ShapeKind::Triangle, c.body), 10u);
        EXPECT_EQ(std::count_if(u.dl.shapes.begin(), u.dl.shapes.end(),
                                [](const Shape& s) { return s.kind == ShapeKind::Ring; }),
                  c.rings);
    }
}

TEST(StarShape, FirstPointStraightUp) {
    DrawList dl;
    // Outer radius 36 around (50, 50) puts the first point at y 50 - 36 = 14 when rotation is 0.
    draw_star_shape(dl, STAR_WEAK, 50, 50, 36, 14.4f, 0.0f);
    ASSERT_EQ(dl.shapes.size(), 10u);
    EXPECT_NEAR(dl.shapes[0].p[0], 50.0f, 1e-4f);
    EXPECT_NEAR(dl.shapes[0].p[1], 14.0f, 1e-4f);
    EXPECT_EQ(dl.shapes[0].p[4], 50.0f);  // each triangle closes on the centre
}

TEST(Projectiles, ArcShadowSplashRingAndColours) {
    GameState state = test::empty_state();
    Projectile timeless;  // no flight time, splashing: full ring at once, no arc
    timeless.pos = timeless.prev_pos = {100, 100};
    timeless.velocity = {3, 4};
    timeless.splash = true;
    timeless.splash_radius = 25.0f;
    timeless.shooter = PlayerId{1};
    Projectile boulder;  // halfway: arc 4 x 40 x 0.25 = 40
    boulder.pos = boulder.prev_pos = {150, 100};
    boulder.flight_ticks = 10;
    boulder.ticks_left = 5;
    boulder.arc_height = 40.0f;
    boulder.splash = true;
    boulder.splash_radius = 35.0f;
    boulder.shell = true;
    boulder.shooter = PlayerId{0};
    Projectile star_shot;
    star_shot.pos = star_shot.prev_pos = {180, 100};
    star_shot.velocity = {0, -2};
    Projectile hidden = star_shot;
    hidden.pos = hidden.prev_pos = {900, 900};
    state.projectiles = {timeless, boulder, star_shot, hidden};

    Ui ui = frame();
    // With camera_at(100, 100), world points move by (+500, +236) on screen. corner_visible hides
    // the copy at (900, 900).
    draw_projectiles(ui, LocalGameView(state), camera_at(100, 100), corner_visible(), NO_SEATS, 1.0f);
    const Color red = PLAYER_COLORS[1];
    // A shooter's colour is its seat colour moved halfway to white, with alpha 0.9.
    const Color light_red{(red.r + 1) / 2, (red.g + 1) / 2, (red.b + 1) / 2, 0.9f};
    const auto full_rings = testing_render::shapes_of(ui.dl, ShapeKind::Ring, with_alpha(light_red, 0.5f));
    ASSERT_EQ(full_rings.size(), 1u);
    EXPECT_NEAR(testing_render::ring_radius(*full_rings[0]), 25.0f, 1e-4f);
    const auto shadows = testing_render::shapes_of(ui.dl, ShapeKind::Circle, SHOT_SHADOW);
    ASSERT_EQ(shadows.size(), 1u);  // only the boulder has an arc
    // The boulder's shadow stays on its ground point: world x 150 becomes screen 650.
    EXPECT_EQ(shadows[0]->p[0], 650.0f);
    // The boulder flies 20 px (arc / 2) above its ground point; its marker ring stays at 4 units (min 3 px).
    const Color light_blue{(BLUE.r + 1) / 2, (BLUE.g + 1) / 2, (BLUE.b + 1) / 2, 0.9f};
    // The rock colour is a quarter of the shooter's light colour plus a fixed brown-grey offset.
    const Color rock{light_blue.r * 0.25f + 0.220588f, light_blue.g * 0.25f + 0.191176f,
                     light_blue.b * 0.25f + 0.147059f, 0.9f};
    const auto rocks = testing_render::shapes_of(ui.dl, ShapeKind::Circle, rock);
    ASSERT_EQ(rocks.size(), 1u);
    // The ground y is 336, lifted by half the arc (40 / 2 = 20), giving 316.
    EXPECT_EQ(rocks[0]->p[1], 316.0f);
    EXPECT_EQ(rocks[0]->p[2], 3.2f);
    EXPECT_EQ(testing_render::ring_radius(*testing_render::shapes_of(ui.dl, ShapeKind::Ring, with_alpha(light_blue, 0.25f)).at(0)), 4.0f);
    // The star's arrow: shaft and head in the star-shot colour, pointing up.
    const auto head = testing_render::shapes_of(ui.dl, ShapeKind::Triangle, STAR_SHOT);
    ASSERT_EQ(head.size(), 1u);
    // The arrow tip sits 3.8 px above the shot's screen point because its velocity (0, -2) points
    // up.
    EXPECT_NEAR(head[0]->p[1], 336.0f - 3.8f, 1e-4f);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Quad, STAR_SHOT), 1u);  // one shot: the hidden one is not drawn
}

TEST(DroppedItems, RarityColoursWithUnknownRarityAsCommon) {
    GameState state = test::empty_state();
    DroppedItem legendary;
    legendary.pos = {100, 100};
    legendary.rarity = ItemRarity::Legendary;
    DroppedItem odd = legendary;
    // 9 is outside the rarity table, so this item takes the Common colours.
    odd.rarity = static_cast<ItemRarity>(9);
    state.dropped_items = {legendary, odd};
    Ui ui = frame();
    draw_dropped_items(ui, LocalGameView(state), camera_at(100, 100), 0, grid(1));
    const Color legendary_body{0.823529f, 0.666667f, 0.078431f, 0.901961f};
    const Color common_body{0.784314f, 0.784314f, 0.784314f, 0.901961f};
    // Each diamond is two triangles, so two per item.
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Triangle, legendary_body), 2u);
    EXPECT_EQ(count_of(ui.dl, ShapeKind::Triangle, common_body), 2u);
    const auto glow = testing_render::shapes_of(ui.dl, ShapeKind::Circle, Color{1, 1, 1, 0.18f});
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_NEAR(glow[0]->p[2], 1.8f * 6.0f * 0.7f, 1e-5f);  // sin(0) = 0
}

}  // namespace
}  // namespace quill
