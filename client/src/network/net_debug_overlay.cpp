// The F3 statistics overlay of a network match: how the snapshot stream is doing.
#include "network/net_debug_overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/f32.h"
#include "network/net_draw.h"

namespace quill {
namespace {

// The panel is black at about 78 % opacity.
constexpr Color PANEL{0.0f, 0.0f, 0.0f, 200.0f / 255.0f};
constexpr Color LABEL = rgb255(160, 160, 180);
constexpr Color NET_DEBUG_GREEN = rgb255(100, 220, 100);
constexpr Color NET_DEBUG_ORANGE = rgb255(255, 180, 60);
constexpr Color NET_DEBUG_RED = rgb255(255, 80, 80);
constexpr float TEXT = 14.0f;
constexpr float LABEL_X = 8.0f;
constexpr float VALUE_X = 158.0f;
// Each step is one pixel wider than a bar, which leaves a 1 px gap between bars.
constexpr float BAR_STEP = 8.866667f;
constexpr float INTERVAL_BAR_WIDTH = 7.866667f;
constexpr float BAR_BOTTOM = 170.0f;
constexpr float BAR_MAX_HEIGHT = 18.0f;

std::string with_one_decimal(float v, const char* unit) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f%s", static_cast<double>(v), unit);
    return buf;
}

void row(Ui& ui, float y, const char* label, const std::string& value, Color c) {
    draw_text(ui, label, LABEL_X, y, TEXT, LABEL);
    draw_text(ui, value, VALUE_X, y, TEXT, c);
}

// Above 120 ms is red, above 55 ms is orange, and anything else is green; for example, 60 ms is
// orange.
Color latency_color(float ms) { return ms > 120.0f ? NET_DEBUG_RED : ms > 55.0f ? NET_DEBUG_ORANGE : NET_DEBUG_GREEN; }
Color interval_color(float ms) { return ms > 65.0f ? NET_DEBUG_RED : ms > 50.0f ? NET_DEBUG_ORANGE : NET_DEBUG_GREEN; }
Color jitter_color(float ms) { return ms > 8.0f ? NET_DEBUG_RED : ms > 4.0f ? NET_DEBUG_ORANGE : NET_DEBUG_GREEN; }

}  // namespace

// A zero or negative frame time gives 0 rather than dividing by zero; the result is saturated into
// the int32 range.
int32_t frames_per_second(float frame_time) { return frame_time > 0.0f ? sat_cast<int32_t>(1.0f / frame_time) : 0; }

void draw_net_debug_overlay(Ui& ui, const std::deque<float>& intervals_ms, uint32_t missed_ticks, uint64_t received,
                            uint64_t last_size, uint64_t last_tick, int32_t fps, float ms_since_last) {
    fill_rect(ui.dl, 4.0f, 26.0f, 270.0f, 154.0f, PANEL);
    row(ui, 40.0f, "Since last update", with_one_decimal(ms_since_last, " ms"), latency_color(ms_since_last));
    row(ui, 56.0f, "Server tick", std::to_string(last_tick), NET_WHITE);
    // 30 fps and above is green.
    row(ui, 72.0f, "FPS", std::to_string(fps), fps > 29 ? NET_DEBUG_GREEN : NET_DEBUG_RED);
    row(ui, 88.0f, "Total updates", std::to_string(received), NET_WHITE);
    row(ui, 104.0f, "Missed ticks", std::to_string(missed_ticks), missed_ticks != 0 ? NET_DEBUG_RED : NET_DEBUG_GREEN);
    row(ui, 120.0f, "Last msg size", std::to_string(last_size) + " bytes", NET_WHITE);
    draw_text(ui, "Update intervals (ms):", LABEL_X, 136.0f, TEXT, LABEL);
    // With no intervals only the heading is drawn, which also keeps the mean and jitter from
    // dividing by a zero count.
    if (intervals_ms.empty()) return;

    float sum = 0.0f;
    float largest = intervals_ms.front();
    for (const float v : intervals_ms) {
        sum += v;
        largest = std::max(largest, v);
    }
    const float count = static_cast<float>(intervals_ms.size());
    const float mean = sum / count;
    // Bars are scaled against at least 100 ms. A 50 ms interval is 9 px tall when the largest is
    // under 100 ms, but only 4.5 px when the largest is 200 ms.
    const float scale = largest > 100.0f ? largest : 100.0f;
    float k = 0.0f;
    for (const float v : intervals_ms) {
        // Every bar is at least 1 px tall, so a zero interval still shows.
        const float h = std::max(v / scale * BAR_MAX_HEIGHT, 1.0f);
        fill_rect(ui.dl, LABEL_X + BAR_STEP * k, BAR_BOTTOM - h, INTERVAL_BAR_WIDTH, h, interval_color(v));
        k += 1.0f;
    }
    float squares = 0.0f;
    for (const float v : intervals_ms) squares += (v - mean) * (v - mean);
    // Jitter is the population standard deviation of the intervals: it divides by the count, not
    // by the count minus one.
    const float jitter = std::sqrt(squares / count);
    draw_text(ui, "avg " + with_one_decimal(mean, " ms") + "  jitter " + with_one_decimal(jitter, " ms"), LABEL_X, 172.0f, 13.0f,
              jitter_color(jitter));
}

}  // namespace quill
