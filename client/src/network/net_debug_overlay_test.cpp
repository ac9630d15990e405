// The statistics overlay: its rows, colour thresholds, bars and the average line.
#include "network/net_debug_overlay.h"

#include <gtest/gtest.h>

#include "network/net_draw.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using testing_ui::find_text;

// The three colours the overlay gives a value by its threshold; each check compares against
// to_color8 of one of them.
constexpr Color NET_DEBUG_GREEN = rgb255(100, 220, 100);
constexpr Color NET_DEBUG_ORANGE = rgb255(255, 180, 60);
constexpr Color NET_DEBUG_RED = rgb255(255, 80, 80);

// Counts the interval bars, found as the rectangles whose width is 7.866667; the bars start
// 8.866667 apart, so neighbouring bars have a one-pixel gap.
size_t bars(const DrawList& dl) {
    size_t n = 0;
    for (const Shape& s : dl.shapes) {
        if (s.kind == ShapeKind::Rect && s.p[2] == 7.866667f) n += 1;
    }
    return n;
}

// With an empty ring, the seven labels still show. The since value is rounded to one decimal and
// drawn at (158, 40). No bar and no "avg" line is drawn.
TEST(NetDebugOverlay, EmptyRingShowsTheRowsOnly) {
    Ui ui;
    draw_net_debug_overlay(ui, {}, 0, 12, 480, 99, 60, 12.34f);
    for (const char* label : {"Since last update", "Server tick", "FPS", "Total updates", "Missed ticks",
                              "Last msg size", "Update intervals (ms):"}) {
        EXPECT_NE(find_text(ui.dl, label), nullptr) << label;
    }
    const TextRun* since = find_text(ui.dl, "12.3 ms");
    ASSERT_NE(since, nullptr);
    EXPECT_EQ(since->x, 158.0f);
    EXPECT_EQ(since->y, 40.0f);
    EXPECT_NE(find_text(ui.dl, "480 bytes"), nullptr);
    EXPECT_NE(find_text(ui.dl, "99"), nullptr);
    EXPECT_EQ(bars(ui.dl), 0u);
    for (const TextRun& t : ui.dl.texts) EXPECT_FALSE(t.text.starts_with("avg")) << t.text;
}

// Each case sits on one side of a threshold. Since 55.0 is green, 55.1 and 120.0 are orange, and
// 120.5 is red. FPS 30 is green and 29 is red. Missed 0 is green and 1 is red.
TEST(NetDebugOverlay, ValueColoursFollowTheirThresholds) {
    const struct {
        float since;
        int32_t fps;
        uint32_t missed;
        Color since_c, fps_c, missed_c;
    } cases[] = {
        {55.0f, 30, 0, NET_DEBUG_GREEN, NET_DEBUG_GREEN, NET_DEBUG_GREEN},
        {55.1f, 29, 1, NET_DEBUG_ORANGE, NET_DEBUG_RED, NET_DEBUG_RED},
        {120.0f, 60, 0, NET_DEBUG_ORANGE, NET_DEBUG_GREEN, NET_DEBUG_GREEN},
        {120.5f, 60, 0, NET_DEBUG_RED, NET_DEBUG_GREEN, NET_DEBUG_GREEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.since);
        Ui ui;
        draw_net_debug_overlay(ui, {}, c.missed, 0, 0, 0, c.fps, c.since);
        // Texts come as label/value pairs in row order, so index 1 is the since value and index 9
        // is the missed-ticks value.
        EXPECT_EQ(ui.dl.texts[1].color, to_color8(c.since_c));
        EXPECT_EQ(find_text(ui.dl, std::to_string(c.fps))->color, to_color8(c.fps_c));
        EXPECT_EQ(ui.dl.texts[9].color, to_color8(c.missed_c));
    }
}

// With the ring 40, 60 and 200, the largest value 200 fills the 18-pixel height, and 40 gives 40 /
// 200 * 18 = 3.6.
TEST(NetDebugOverlay, BarsScaleToTheLargestAboveOneHundred) {
    Ui ui;
    const std::deque<float> ring = {40.0f, 60.0f, 200.0f};
    draw_net_debug_overlay(ui, ring, 0, 0, 0, 0, 60, 0.0f);
    ASSERT_EQ(bars(ui.dl), 3u);
    std::vector<const Shape*> b;
    for (const Shape& s : ui.dl.shapes) {
        if (s.kind == ShapeKind::Rect && s.p[2] == 7.866667f) b.push_back(&s);
    }
    EXPECT_EQ(b[0]->p[0], 8.0f);
    // The third bar starts two steps from x 8: 8 + 2 * 8.866667.
    EXPECT_EQ(b[2]->p[0], 8.0f + 8.866667f * 2.0f);
    EXPECT_FLOAT_EQ(b[2]->p[3], 18.0f);  // the largest fills the height
    EXPECT_FLOAT_EQ(b[0]->p[3], 40.0f / 200.0f * 18.0f);
    // Bars grow upward from a shared bottom edge at y 170.
    EXPECT_FLOAT_EQ(b[0]->p[1] + b[0]->p[3], 170.0f);
    EXPECT_EQ(b[0]->color, to_color8(NET_DEBUG_GREEN));
    EXPECT_EQ(b[1]->color, to_color8(NET_DEBUG_ORANGE));
    EXPECT_EQ(b[2]->color, to_color8(NET_DEBUG_RED));
    // mean 100, jitter sqrt((3600 + 1600 + 10000) / 3) = 71.2
    const TextRun* avg = find_text(ui.dl, "avg 100.0 ms  jitter 71.2 ms");
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(avg->color, to_color8(NET_DEBUG_RED));
}

// A 0.5 ms interval would scale below a pixel, so its bar is held at a height of 1. Equal
// intervals give a jitter of 0.
TEST(NetDebugOverlay, SmallIntervalsKeepAOnePixelBar) {
    Ui ui;
    draw_net_debug_overlay(ui, {0.5f, 0.5f}, 0, 0, 0, 0, 60, 0.0f);
    for (const Shape& s : ui.dl.shapes) {
        if (s.kind == ShapeKind::Rect && s.p[2] == 7.866667f) {
            EXPECT_EQ(s.p[3], 1.0f);
        }
    }
    EXPECT_EQ(find_text(ui.dl, "avg 0.5 ms  jitter 0.0 ms")->color, to_color8(NET_DEBUG_GREEN));
}

TEST(FramesPerSecond, IsTheTruncatedInverseOfTheFrameTime) {
    EXPECT_EQ(frames_per_second(1.0f / 60.0f), 59);  // 1 / (1/60 in f32) is just below 60
    EXPECT_EQ(frames_per_second(0.05f), 20);
    // A zero frame time gives 0, not an infinite rate.
    EXPECT_EQ(frames_per_second(0.0f), 0);
}

}  // namespace
}  // namespace quill
