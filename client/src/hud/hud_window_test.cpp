// The heads-up display rasterised in a headless window: pixels at the standard size and
// frames at degenerate sizes.
#include <gtest/gtest.h>

#include "hud/bottom_panel.h"
#include "hud/hud_style.h"
#include "hud/hud_test_support.h"
#include "hud/item_card.h"
#include "hud/pause_menu.h"
#include "hud/top_bar.h"
#include "platform/window.h"
#include "platform/window_test_support.h"
#include "ui/palette.h"

namespace quill {
namespace {

using namespace hud_test;

// Opens a headless window using the project's own rasteriser, so captured pixels follow the blend
// that over reproduces; the result may be null, which every caller asserts against.
std::unique_ptr<Window> open_sized(int w, int h) {
    WindowConfig cfg;
    cfg.width = w;
    cfg.height = h;
    cfg.rasteriser = Rasteriser::Own;
    return testing_ui::open_test_window(cfg);
}

// Source over destination, as the rasteriser blends, in 0..255.
Color8 over(Color src, Color8 dst) {
    // Adds 0.5 before truncating, so each channel rounds to nearest; the result's alpha is forced
    // to 255. Example: HUD_PANEL_FILL red over a destination byte d gives 0.06*255*0.94 + d*0.06 +
    // 0.5, about 14.9 + 0.06d.
    const auto mix = [&](float s, uint8_t d) {
        return static_cast<uint8_t>(s * 255.0f * src.a + static_cast<float>(d) * (1.0f - src.a) + 0.5f);
    };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

// Allows 2 per colour channel for rounding in the rasteriser and ignores alpha.
void expect_pixel(const Image& img, int x, int y, Color8 want) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    const Color8 got = pixel_at(img, x, y);
    EXPECT_NEAR(got.r, want.r, 2);
    EXPECT_NEAR(got.g, want.g, 2);
    EXPECT_NEAR(got.b, want.b, 2);
}

// The top bar covers rows 0 to 31 (height 32), so row 32 shows the cleared background. The bottom
// panel of height 160 starts at 800 - 160 = 640, so row 638 is still background and row 645 is
// panel.
TEST(HudPixels, TopBarAndBottomPanelAt1200By800) {
    auto win = open_sized(1200, 800);
    ASSERT_NE(win, nullptr);
    GameState s = bare_match();
    PlayerController pc;
    pc.local_humans[0] = true;
    const KeyBindings kb = KeyBindings::defaults();
    const std::vector<std::string> names{"You", "AI"};
    Ui& ui = win->ui;
    clear_background(ui, MENU_BACKGROUND);
    draw_top_bar(ui, LocalGameView(s), false, 1, pc, std::nullopt, 1.0, TickMode::Normal);
    draw_bottom_hud(ui, LocalGameView(s), pc, kb, {}, std::nullopt, names);
    const Image img = capture_frame(*win);

    const Color8 clear = to_color8(MENU_BACKGROUND);
    const Color8 panel = over(HUD_PANEL_FILL, clear);
    EXPECT_NEAR(panel.r, 15, 1);
    EXPECT_NEAR(panel.b, 20, 1);
    // The boxes are drawn on top of the panel, so their expected colour is the box fill blended
    // over the panel colour, not over the background.
    const Color8 box = over(HUD_BOX_FILL, panel);
    for (const int y : {0, 31}) expect_pixel(img, 400, y, panel);
    expect_pixel(img, 400, 32, clear);
    expect_pixel(img, 400, 638, clear);
    expect_pixel(img, 4, 645, panel);
    // Along row 780, the boxes span x 8..219, 228..911 and 920..1191, with 8-pixel gaps of plain
    // panel between them. Vertically they cover rows 648 to 791.
    const struct { int x; bool in_box; } row[] = {
        {7, false}, {8, true}, {219, true}, {220, false}, {227, false}, {228, true}, {911, true},
        {912, false}, {919, false}, {920, true}, {1191, true}, {1192, false},
    };
    for (const auto& c : row) expect_pixel(img, c.x, 780, c.in_box ? box : panel);
    expect_pixel(img, 100, 647, panel);
    expect_pixel(img, 100, 648, box);
    expect_pixel(img, 100, 791, box);
    expect_pixel(img, 100, 792, panel);
}

// At 1200 x 800 the panel corner is (440, 290) and Resign sits at (500, 421), 200 x 44. The
// expected 64, 26, 26 is RESIGN_FILL times 255, rounded: 0.25*255 = 63.75 and 0.1*255 = 25.5.
TEST(HudPixels, ResignButtonOfThePauseMenu) {
    auto win = open_sized(1200, 800);
    ASSERT_NE(win, nullptr);
    clear_background(win->ui, MENU_BACKGROUND);
    ASSERT_EQ(draw_pause_menu(win->ui), PauseMenuChoice::StayOpen);
    const Image img = capture_frame(*win);
    const Color8 resign{64, 26, 26, 255};
    for (const auto& [x, y] : {std::pair{503, 424}, std::pair{510, 430}, std::pair{696, 461}}) {
        expect_pixel(img, x, y, resign);
    }
    // x 498 lies inside the panel but two pixels left of the button, so the pixel is the panel
    // fill over the 60% black dimmer over the background.
    expect_pixel(img, 498, 430, over(HUD_PANEL_FILL, over(Color{0, 0, 0, 0.6f}, to_color8(MENU_BACKGROUND))));
}

// Every panel in every state the bottom panel knows, then the overlays.
void draw_everything(Ui& ui, GameState& s, int variant) {
    // Variant 4 makes seat 0 non-local and inspects id 3, the star. Variants 0 and 1 select the
    // two buildings, 2 selects all units, 3 selects the first unit, and 5 selects nothing.
    PlayerController pc;
    pc.local_humans[0] = variant != 4;
    const KeyBindings kb = KeyBindings::defaults();
    const std::vector<std::string> names{"You"};
    switch (variant) {
        case 0: pc.selected_building = 1; break;
        case 1: pc.selected_building = 2; break;
        case 2:
            for (const Unit& u : s.units) pc.selected_units.insert(u.id);
            break;
        case 3: pc.selected_units = {s.units.front().id}; break;
        case 4: pc.inspected = 3; break;
        default: break;
    }
    const LocalGameView view(s);
    draw_top_bar(ui, view, true, 7, pc, std::nullopt, 64.0, TickMode::Uncapped);
    draw_player_stats_overlay(ui, view, std::nullopt);
    draw_bottom_hud(ui, view, pc, kb, view.vis_for_player(0), std::nullopt, names);
    draw_item_card(ui, ItemKind{ItemKindId::Cleave}, 9, true, 10, 10);
    draw_pause_menu(ui);
}

// Packs extremes into one state: eight seats, a barracks with negative hp, a star whose max_hp of
// 0 makes health_fraction return 0, 100 units at ±1e30, one unit with huge hp, and a finished
// result.
GameState busy_match() {
    GameState s = bare_match(8);
    Building hem = test::building(1, BuildingKind::Hematite, 0, {100, 100});
    hem.levels = {0, 0, 0, 0, 3, 1};
    s.buildings.push_back(hem);
    Building barracks = test::building(2, BuildingKind::Squarracks, 0, {100, 100});
    barracks.spawn_active = true;
    barracks.spawn_progress = 100000;  // past its interval: the bar stays in its box
    barracks.hp = -5;
    s.buildings.push_back(barracks);
    Star star;
    star.id = 3;
    star.max_hp = 0;
    s.stars.push_back(star);
    for (uint32_t i = 0; i < 100; ++i) {
        s.units.push_back(test::unit(10 + i, static_cast<UnitType>(i % 4), 0, {1e30f, -1e30f}));
    }
    s.units[0].hp = 1000000;
    s.game_result = 1;
    s.winner = 7;
    return s;
}

// The sizes include 0 x 0, a 100-pixel-high window and a narrow one. In every variant, each filled
// or outlined rectangle must have non-negative width and height, and some text must still be
// drawn.
TEST(HudDegenerateSizes, RecordedFramesHaveNoNegativeSizes) {
    const struct { float w, h; } sizes[] = {{300, 200}, {4000, 3000}, {1200, 100}, {546, 800}, {0, 0}};
    for (const auto& sz : sizes) {
        for (int variant = 0; variant < 6; ++variant) {
            SCOPED_TRACE(::testing::Message() << sz.w << "x" << sz.h << " variant " << variant);
            GameState s = busy_match();
            Ui ui;
            ui.width = sz.w;
            ui.height = sz.h;
            draw_everything(ui, s, variant);
            EXPECT_FALSE(ui.dl.texts.empty());
            for (const Shape& sh : ui.dl.shapes) {
                if (sh.kind != ShapeKind::Rect && sh.kind != ShapeKind::RectOutline) continue;
                EXPECT_GE(sh.p[2], 0.0f);
                EXPECT_GE(sh.p[3], 0.0f);
            }
        }
    }
}

// Rasterises only variant 2, with all 100 units selected, and checks that the captured image keeps
// the window's size.
TEST(HudDegenerateSizes, RasterisedWithoutACrash) {
    for (const auto& [w, h] : {std::pair{300, 200}, std::pair{4000, 3000}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        auto win = open_sized(w, h);
        ASSERT_NE(win, nullptr);
        GameState s = busy_match();
        draw_everything(win->ui, s, 2);
        const Image img = capture_frame(*win);
        EXPECT_EQ(img.width, w);
        EXPECT_EQ(img.height, h);
    }
}

}  // namespace
}  // namespace quill
