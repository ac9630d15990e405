/*
 * Drives the two world-scene calls end to end. One test draws a small match through a headless
 * window with the program's own rasteriser and probes real pixels for terrain, fog darkening and
 * seat colour. The other builds a match full of NaN, huge, negative and out-of-range values. It
 * draws that match across window sizes, zooms, camera centres and visibility grids, requiring no
 * negative shape sizes and a rasterisation that completes.
 */
#include "render/world_scene.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/sanitized_test_fixture.h"
#include "platform/raster.h"
#include "platform/window_test_support.h"
#include "render/map_layers.h"
#include "render/render_test_support.h"
#include "view/local_view.h"

namespace quill {
namespace {

using testing_render::camera_at;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Real pixels through the headless window: terrain, fog at 60 % and a building's seat colour.
TEST(WorldScenePixels, TerrainFogAndSeatColour) {
    WindowConfig cfg;
    cfg.rasteriser = Rasteriser::Own;
    auto win = testing_ui::open_test_window(cfg);
    ASSERT_NE(win, nullptr);
    GameState state = test::empty_state();
    state.map.tiles[62][50] = Terrain::HighGround;  // world (1000..1020, 1240..1260): screen (350..370, 326..346)
    state.buildings = {test::building(1, BuildingKind::Circhery, 0, {1100, 1250}),
                       test::building(2, BuildingKind::Circhery, 1, {1400, 1250})};  // enemy in fog
    std::vector<uint8_t> vis = testing_render::grid(0);
    // Columns 0 to 61 cover world x below 62 * 20 = 1240, which is screen x below 590 with the
    // camera at 1250. So the enemy at 1400 (screen 750) is fogged and the own building at 1100
    // (screen 450) is not.
    for (size_t row = 0; row < 125; ++row)
        for (size_t col = 0; col < 62; ++col) vis[row * 125 + col] = 1;  // west of x = 1240 visible
    const LocalGameView view(state);
    const PlayerController pc;
    const SeatMap seats;
    const FogMemory memory;
    const WorldScene scene{view, camera_at(1250, 1250), pc, vis, 0, seats, memory, {}, 1.0f};

    clear_background(win->ui, Color{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f});
    const uint64_t fog_rects = draw_world_below_markers(win->ui, scene);
    EXPECT_EQ(fog_rects, 31u);  // one per row in view: from column 62 to the right edge
    const Image img = capture_frame(*win);
    // Fog at 60 % leaves 40 % of the colour below, so flat terrain (30, 35, 30) becomes (12, 14,
    // 12). The enemy probe matches plain fogged terrain, so nothing of that building is drawn.
    const struct { const char* what; int x, y; Color8 want; } probes[] = {
        {"flat terrain", 200, 200, {30, 35, 30, 255}},
        {"high ground", 360, 336, {95, 85, 55, 255}},
        {"flat under fog at 60 %", 900, 200, {12, 14, 12, 255}},
        {"own Circhery in seat blue", 450, 336, {60, 140, 255, 255}},
        {"enemy Circhery hidden by fog", 750, 336, {12, 14, 12, 255}},
    };
    for (const auto& p : probes) {
        SCOPED_TRACE(p.what);
        const Color8 got = pixel_at(img, p.x, p.y);
        // A tolerance of 1 per channel absorbs rounding in blending; alpha is not compared.
        EXPECT_NEAR(got.r, p.want.r, 1);
        EXPECT_NEAR(got.g, p.want.g, 1);
        EXPECT_NEAR(got.b, p.want.b, 1);
    }
}

// A match carrying everything a remote view might: values out of range, not numbers, huge.
GameState odd_match() {
    GameState s = test::empty_state(8);
    s.tick_count = 500;
    s.buildings = {test::building(1, BuildingKind::Hematite, 0, {400, 400}),
                   test::building(2, BuildingKind::ArrowTower, 200, {NaN, 300}),
                   test::building(3, BuildingKind::Squarracks, 3, {2500, 2500})};
    s.buildings[0].levels[5] = 2;
    s.buildings[2].hp = -100;
    s.units = {test::unit(10, UnitType::Catapult, 0, {420, 400}), test::unit(11, UnitType::Triangle, 9, {1e30f, 1e30f}),
               test::unit(12, UnitType::Square, 255, {NaN, NaN}), test::unit(13, UnitType::Circle, 1, {2500, 0})};
    s.units[1].attack_flash = 40;
    s.units[2].last_damage_tick = 499;
    Star star;
    star.id = 20;
    star.pos = {450, 450};
    star.hp = -5;
    star.max_hp = 0;
    star.charge_ticks = 4000000000u;
    star.tier = StarTier::Medium;
    star.aggro = PlayerId{7};
    s.stars = {star};
    Projectile shot;
    shot.pos = shot.prev_pos = {430, 430};
    shot.velocity = {NaN, 0};
    shot.ticks_left = 9;
    shot.flight_ticks = 3;  // more left than total: negative progress
    shot.splash = true;
    shot.splash_radius = 1e30f;
    shot.shooter = PlayerId{130};
    s.projectiles = {shot};
    DroppedItem item;
    item.pos = {-40, 2600};
    item.rarity = static_cast<ItemRarity>(200);
    s.dropped_items = {item};
    // One event has empty text, and the other has a NaN position, a tick beyond tick_count and
    // player 12.
    s.events = {GameEvent{"", {410, 410}, 900, 0}, GameEvent{"future", {NaN, 0}, 800, 12}};
    // Resource nodes with NaN richness and owner 77, plus one far outside the map with no owner.
    s.map.resource_nodes = {{{420, 420}, NaN, PlayerId{77}}, {{1e20f, -1e20f}, 1.0f, std::nullopt}};
    return s;
}

TEST(WorldScene, DegenerateWindowsZoomsAndValuesDrawWithoutNegativeSizes) {
    const GameState state = odd_match();
    const LocalGameView view(state);
    PlayerController pc;
    // The selection includes the units at huge and NaN positions. The inspected and focus-fire id
    // is the star with negative hp and zero max_hp, and the drag start lies far off screen.
    pc.selected_units = {10, 11, 12};
    pc.inspected = 20;
    pc.click_marker = ClickMarker{{NaN, 5}, 0.4f, true};
    pc.focus_fire = FocusFire{20, 5.0f};
    pc.drag_start = std::pair{-50.0f, 1e9f};
    pc.attack_ground_armed = true;
    FogMemory memory;
    memory.buildings[30] = RememberedBuilding{{NaN, 1e30f}, 4, BuildingKind::Triables};
    memory.stars[31] = RememberedStar{{-1e30f, 10}, StarTier::Strong};
    // Two seat entries and a single name, while owners reach 255.
    const SeatMap seats = std::vector<uint64_t>{3, 99};
    const std::vector<std::string> names{"only one"};
    const std::vector<uint8_t> full = testing_render::grid(1);
    // A 100-cell grid is shorter than the 125-wide map grid and the empty one has no cells, so
    // lookups beyond the span's end are exercised.
    const std::vector<uint8_t> short_grid(100, 1);
    const std::vector<uint8_t> no_grid;

    const struct { float w, h; } windows[] = {{300, 200}, {4000, 3000}, {1200, 800}, {200, 150}};
    const float zooms[] = {0.05f, 1.0f};
    const Position centres[] = {{1250, 1250}, {0, 0}, {2500, 2500}};
    const std::vector<uint8_t>* grids[] = {&full, &short_grid, &no_grid};
    // Under the sanitizers a third of the table: every window and zoom with each centre and
    // each grid once.
    const size_t step = test::sanitized_run() ? 3 : 1;
    for (const auto& w : windows) {
        for (float zoom : zooms) {
            for (size_t at = 0; at < std::size(centres) * std::size(grids); ++at) {
                const Position c = centres[at / std::size(grids)];
                const std::vector<uint8_t>* vis = grids[at % std::size(grids)];
                // at walks the nine centre-grid pairs, with centre at / 3 and grid at % 3. With
                // step 3, (at / 3 + at) is a multiple of 3 only for at = 0, 5 and 7. That gives
                // centre 0 with the full grid, centre 1 with no grid and centre 2 with the short
                // grid.
                if ((at / std::size(grids) + at) % step != 0) continue;
                SCOPED_TRACE(::testing::Message() << w.w << "x" << w.h << " zoom " << zoom << " at " << c.x << ","
                                                  << c.y << " grid " << vis->size());
                Ui ui = testing_render::frame(w.w, w.h);
                ui.input.mouse_x = 100;
                ui.input.mouse_y = 100;
                // Holding the left button at (100, 100) with drag_start at (-50, 1e9) puts a drag
                // box on the path.
                press_button(ui.input, MouseButton::Left);
                const Camera cam = camera_at(c.x, c.y, zoom);
                const WorldScene scene{view, cam, pc, *vis, 0, seats, memory, names, 0.5f};
                draw_world_below_markers(ui, scene);
                draw_world_shots_and_markers(ui, scene);
                // Sizes are checked on the display list first; then the same list is rasterised
                // into a framebuffer of the window's size.
                testing_render::expect_no_negative_sizes(ui.dl);
                Framebuffer fb;
                resize_framebuffer(fb, static_cast<int>(w.w), static_cast<int>(w.h));
                rasterize(fb, ui.dl, ui.text.pages, 1.0f);
            }
        }
    }
}

}  // namespace
}  // namespace quill
