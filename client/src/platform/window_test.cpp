/*
 * Checks the headless window end to end: it opens at the requested logical size, both rasterisers
 * put the same pixels where shapes and text belong, injected input reaches the next frame with
 * press and release edges lasting one frame, a close is reported instead of ending the process,
 * and the frame floor follows the display's rate and really paces frames. Most tests open windows
 * through open_test_window, which makes them headless and unpaced. The pacing test opens its own
 * window so that its 20 ms floor applies.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include "platform/window_test_support.h"

namespace quill {
namespace {

// The defaults give a 320x200 window. Under headless, Auto ends up as our own rasteriser, as the
// first test checks.
std::unique_ptr<Window> open_headless(int w = 320, int h = 200, Rasteriser r = Rasteriser::Auto) {
    WindowConfig cfg;
    cfg.rasteriser = r;
    cfg.width = w;
    cfg.height = h;
    return testing_ui::open_test_window(cfg);
}

TEST(HeadlessWindow, OpensAtTheRequestedLogicalSize) {
    auto win = open_headless(320, 200);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(renderer_name(*win), "own");
    // The logical size equals the captured physical size here, so the headless window has a scale
    // of 1.
    EXPECT_EQ(win->ui.width, 320.0f);
    EXPECT_EQ(win->ui.height, 200.0f);
    const Image img = capture_frame(*win);
    EXPECT_EQ(img.width, 320);
    EXPECT_EQ(img.height, 200);
}

// Both ways of drawing (ours, and SDL's renderer fed with triangles) give the same pixels.
class BothRasterisers : public ::testing::TestWithParam<Rasteriser> {};
INSTANTIATE_TEST_SUITE_P(HeadlessWindow, BothRasterisers, ::testing::Values(Rasteriser::Own, Rasteriser::Renderer));

TEST_P(BothRasterisers, ShapesLandOnTheirPixelsWithBlending) {
    auto win = open_headless(320, 200, GetParam());
    ASSERT_NE(win, nullptr);
    // In the headless window, SDL's renderer reports its name as "software".
    EXPECT_EQ(renderer_name(*win), GetParam() == Rasteriser::Own ? "own" : "software");
    clear_background(win->ui, Color{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f});
    fill_rect(win->ui.dl, 20, 30, 40, 50, Color{1, 0, 0, 1});
    fill_rect(win->ui.dl, 40, 30, 40, 50, Color{0, 0, 1, 0.5f});  // half over the red one
    fill_circle(win->ui.dl, 200, 100, 20, Color{0, 1, 0, 1});
    stroke_rect(win->ui.dl, 100, 150, 60, 30, 2, Color{1, 1, 0.3f, 1});
    const Image img = capture_frame(*win);
    // Expected values follow alpha blending on 0..255 channels. Blue at alpha 0.5 over red gives r
    // ≈ 127 and b ≈ 128. Over the background it gives r = 10 × 0.5 = 5 and b = 15 × 0.5 + 127.5 ≈
    // 135. The red rect covers x 20..59 and y 30..79, and the circle reaches 20 pixels from (200,
    // 100). The outline's yellow b is 0.3 × 255 ≈ 77.
    const struct { int x, y; Color8 want; } cases[] = {
        {5, 5, {10, 10, 15, 255}},      // background
        {25, 35, {255, 0, 0, 255}},     // red only
        {39, 79, {255, 0, 0, 255}},     // last red-only pixel of the bottom row
        {19, 35, {10, 10, 15, 255}},    // left of the red one
        {45, 50, {127, 0, 128, 255}},   // blue at half alpha over red
        {70, 50, {5, 5, 135, 255}},     // blue at half alpha over the background
        {60, 81, {10, 10, 15, 255}},    // below both
        {200, 100, {0, 255, 0, 255}},   // circle centre
        {200, 85, {0, 255, 0, 255}},
        {200, 125, {10, 10, 15, 255}},  // outside the circle
        {100, 165, {255, 255, 77, 255}},  // outline's left band
        {130, 165, {10, 10, 15, 255}},    // outline's hollow inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        const Color8 got = pixel_at(img, c.x, c.y);
        // A tolerance of 2 absorbs rounding differences between the two rasterisers; alpha is not
        // compared.
        EXPECT_NEAR(got.r, c.want.r, 2);
        EXPECT_NEAR(got.g, c.want.g, 2);
        EXPECT_NEAR(got.b, c.want.b, 2);
    }
}

TEST_P(BothRasterisers, TextDrawsInkInsideItsMeasuredBox) {
    auto win = open_headless(320, 200, GetParam());
    ASSERT_NE(win, nullptr);
    clear_background(win->ui, Color{0, 0, 0, 1});
    const float x = 30.0f, baseline = 100.0f;
    draw_text(win->ui, "Exit ◈ ⬡ •", x, baseline, 20, Color{1, 1, 1, 1});
    const TextDimensions d = measure_text(win->ui, "Exit ◈ ⬡ •", 20);
    const Image img = capture_frame(*win);
    int inside = 0, outside = 0;
    for (int y = 0; y < img.height; ++y) {
        for (int px = 0; px < img.width; ++px) {
            // Ink is any pixel whose red is at least 128 on the black background.
            if (pixel_at(img, px, y).r < 128) continue;
            // The box is the measured one placed on the baseline, with its top offset_y above it
            // and one pixel of slack on each side.
            const bool in_box = px >= x - 1 && px <= x + d.width + 1 && y >= baseline - d.offset_y - 1 &&
                                y <= baseline - d.offset_y + d.height + 1;
            (in_box ? inside : outside) += 1;
        }
    }
    // More than 100 ink pixels shows the glyphs, symbols included, were really drawn; none outside
    // shows that drawing and measuring agree.
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
}

TEST(HeadlessWindow, InjectedInputArrivesWithTheNextFrame) {
    auto win = open_headless();
    ASSERT_NE(win, nullptr);
    inject_mouse_move(*win, 40, 50);
    inject_mouse_button(*win, MouseButton::Left, true);
    inject_mouse_button(*win, MouseButton::Left, false);  // a click within one frame
    inject_key(*win, Key::P, true);
    inject_text(*win, "pé");
    inject_wheel(*win, 0, -2);
    // This one next_frame delivers all six events.
    next_frame(*win);
    const Input& in = win->ui.input;
    EXPECT_EQ(in.mouse_x, 40.0f);
    EXPECT_EQ(in.mouse_y, 50.0f);
    // A press and a release in one frame give both edges, and the button ends the frame up.
    EXPECT_TRUE(mouse_pressed(in, MouseButton::Left));
    EXPECT_TRUE(mouse_released(in, MouseButton::Left));
    EXPECT_FALSE(mouse_down(in, MouseButton::Left));
    EXPECT_TRUE(key_pressed(in, Key::P));
    EXPECT_TRUE(key_down(in, Key::P));
    EXPECT_EQ(in.last_key_pressed, Key::P);
    // Typed text arrives decoded as UTF-32 code points, so the accented letter counts as one
    // character.
    EXPECT_EQ(in.chars_typed, U"pé");
    EXPECT_EQ(in.wheel_y, -2.0f);

    next_frame(*win);  // edges last one frame; held keys stay
    EXPECT_FALSE(mouse_pressed(win->ui.input, MouseButton::Left));
    EXPECT_FALSE(key_pressed(win->ui.input, Key::P));
    EXPECT_TRUE(key_down(win->ui.input, Key::P));
    EXPECT_FALSE(win->ui.input.last_key_pressed.has_value());
    EXPECT_TRUE(win->ui.input.chars_typed.empty());
    EXPECT_EQ(win->ui.input.wheel_y, 0.0f);

    // Releasing the held key gives its release edge on the next frame.
    inject_key(*win, Key::P, false);
    next_frame(*win);
    EXPECT_TRUE(key_released(win->ui.input, Key::P));
    EXPECT_FALSE(key_down(win->ui.input, Key::P));
}

TEST(HeadlessWindow, EveryMappedKeyArrivesAsItself) {
    auto win = open_headless();
    ASSERT_NE(win, nullptr);
    // Starts at index 1, skipping the enum's first value. Each key is pressed and released within
    // one frame, so last_key_pressed must name it.
    for (std::size_t i = 1; i < KEY_COUNT; ++i) {
        const Key k = static_cast<Key>(i);
        if (k == Key::F25) continue;  // no such key on this platform
        SCOPED_TRACE(std::string(key_name(k)));
        inject_key(*win, k, true);
        inject_key(*win, k, false);
        next_frame(*win);
        EXPECT_EQ(win->ui.input.last_key_pressed, k);
    }
}

// open_test_window turns exit_on_close off, so a close only sets close_requested instead of ending
// the test process.
TEST(HeadlessWindow, CloseIsReportedWhenTheProcessIsToCarryOn) {
    auto win = open_headless();
    ASSERT_NE(win, nullptr);
    EXPECT_FALSE(win->close_requested);
    inject_close(*win);
    next_frame(*win);
    EXPECT_TRUE(win->close_requested);
}

// Menus are paced by the display: a fast display is not held to 60 frames per second.
TEST(FrameFloor, NeverLongerThanOneRefreshOfTheDisplay) {
    // At 120 Hz one period is 1e9 / 120 = 8,333,333.3 ns, rounded up to 8,333,334; at 144 Hz,
    // 6,944,444.4 becomes 6,944,445. A 20 ms floor at 60 Hz drops to the 16,666,667 ns period. At
    // 59 Hz the period is about 16.95 ms, so the configured floor stays. Zero or negative rates
    // keep the floor as configured.
    const struct { int64_t configured; int refresh_hz; int64_t want; } cases[] = {
        {16'666'667, 0, 16'666'667},   // rate unknown (virtual displays): the floor as configured
        {16'666'667, 60, 16'666'667},
        {16'666'667, 59, 16'666'667},  // a slower display never lengthens it
        {16'666'667, 120, 8'333'334},   // periods round up
        {16'666'667, 144, 6'944'445},
        {0, 120, 0},                   // off stays off
        {20'000'000, 60, 16'666'667},
        {16'666'667, -1, 16'666'667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.configured << " ns at " << c.refresh_hz << " Hz");
        EXPECT_EQ(frame_floor_ns(c.configured, c.refresh_hz), c.want);
    }
}

TEST(HeadlessWindow, FrameFloorPacesFramesAndDrawListStartsEmpty) {
    // Built by hand rather than with open_test_window, which would set the floor to 0.
    WindowConfig cfg;
    cfg.headless = true;
    cfg.exit_on_close = false;
    cfg.min_frame_ns = 20'000'000;
    std::string error;
    auto win = open_window(cfg, error);
    ASSERT_NE(win, nullptr) << error;
    fill_rect(win->ui.dl, 0, 0, 10, 10, Color{1, 1, 1, 1});
    next_frame(*win);
    next_frame(*win);
    // The rectangle recorded before the first next_frame is gone, since each frame starts with an
    // empty draw list.
    EXPECT_TRUE(win->ui.dl.shapes.empty());
    // With a 20 ms floor, a frame lasts at least 0.02 s, so two frames add at least 0.04 s of
    // elapsed time.
    EXPECT_GE(win->ui.frame_time, 0.02f);
    EXPECT_GE(win->ui.elapsed, 0.04);
}

}  // namespace
}  // namespace quill
