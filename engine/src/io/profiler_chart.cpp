// Profiler chart: stacked bars of at most 1,300 tick runs as a one-line SVG file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/f32.h"
#include "core/diagnostics.h"
#include "core/strprintf.h"
#include "io/file_write.h"
#include "io/profiler.h"

namespace quill {
namespace {

// The plot spans x 70 to 1370 and y 30 to 410; SVG y grows downward, so PLOT_BOTTOM is the zero
// line.
constexpr double PLOT_X = 70.0;
constexpr double PLOT_WIDTH = 1300.0;
constexpr double PLOT_BOTTOM = 410.0;
constexpr double PLOT_HEIGHT = 380.0;
// This caps the bar count so that bars never get narrower than one unit of PLOT_WIDTH.
constexpr size_t MAX_BARS = 1300;

struct ChartPhase {
    // A pointer to member lets one loop read any of the eight TickRecord timings.
    uint32_t TickRecord::*field;
    const char* label;
    const char* colour;
    int legend_x;
};
// Stacking order, bottom first.
constexpr ChartPhase CHART_PHASES[8] = {
    {&TickRecord::target_tracking_us, "Target tracking", "e06c75", 70},
    {&TickRecord::flow_fields_us, "Flow fields", "61afef", 225},
    {&TickRecord::hold_positions_us, "Hold positions", "56b6c2", 380},
    {&TickRecord::apply_movement_us, "Apply movement", "98c379", 535},
    {&TickRecord::separation_us, "Separation", "d19a66", 690},
    {&TickRecord::combat_us, "Combat", "c678dd", 845},
    {&TickRecord::projectiles_us, "Projectiles", "e5c07b", 1000},
    {&TickRecord::commands_us, "Commands", "abb2bf", 1155},
};

// Holds the tick number of a window's first record and the per-phase averages over that window, in
// CHART_PHASES order.
struct Bar {
    double first_tick = 0.0;
    std::array<double, 8> avg_us{};
};

}  // namespace

std::string PerfReport::svg_text(double tps) const {
    const size_t n = tick_records.size();
    if (n == 0) return {};
    const double budget = 1000.0 / tps;
    // budget_us is truncated: 24 TPS gives 41.666… ms, which is 41666 µs. A tick of exactly 41666
    // µs is therefore not over budget.
    const uint64_t budget_us = sat_cast<uint64_t>(budget * 1000.0);

    // The window is ceil(n / 1300) and the bar count is ceil(n / window). With n = 1301 that gives
    // a window of 2 and 651 bars, each 1300 / 651 ≈ 2.0 wide. With n = 2600 it gives 1300 bars of
    // width 1.0.
    const size_t window = (n + MAX_BARS - 1) / MAX_BARS;
    const size_t bar_count = (n + window - 1) / window;
    const double bar_width = PLOT_WIDTH / static_cast<double>(bar_count);

    std::vector<Bar> bars(bar_count);
    double peak = 0.0;
    for (size_t i = 0; i < bar_count; ++i) {
        const size_t begin = i * window;
        // The last window can be shorter, and its averages divide by its own length.
        const size_t end = std::min((i + 1) * window, n);
        bars[i].first_tick = static_cast<double>(tick_records[begin].tick);
        double stacked = 0.0;
        for (size_t p = 0; p < 8; ++p) {
            double sum = 0.0;
            // Only the eight phases are stacked; total_us is not, so a bar's height is the sum of
            // these phases rather than the tick total.
            for (size_t r = begin; r < end; ++r) sum += static_cast<double>(tick_records[r].*CHART_PHASES[p].field);
            bars[i].avg_us[p] = sum / static_cast<double>(end - begin);
            stacked += bars[i].avg_us[p];
        }
        peak = std::max(peak, stacked);
    }
    // Gives the scale top in ms with 15% headroom, and never less than 0.00115 so that y_of never
    // divides by zero. A peak of 500 µs gives 0.575.
    const double top = std::max(peak / 1000.0, 0.001) * 1.15;
    auto y_of = [&](double v_ms) { return PLOT_BOTTOM - v_ms / top * PLOT_HEIGHT; };

    // A tick counts as over only when it is strictly above budget_us.
    size_t over = 0;
    for (const TickRecord& r : tick_records)
        if (r.total_us > budget_us) ++over;
    const bool any_over = over > 0;

    std::string s;
    s.reserve(64 * 1024);
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1390\" height=\"600\" "
         "style=\"background:#1e2127;font-family:monospace\">";
    s += strprintf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#1e2127\"/>", 0, 0, 1390, 600);
    s += strprintf("<text x=\"%d\" y=\"20\" fill=\"#abb2bf\" font-size=\"13\">Quillrow-RTS | %zu ticks | budget %.2fms/tick</text>",
             70, n, budget);
    s += strprintf("<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#21252b\"/>", 70, 30, 1300, 380);

    // Picks the smallest step that gives at most eight grid lines. With top 0.575 the first step,
    // 0.1, fits and gives lines at 0.1 to 0.5; with top 11.5 the steps fail until 2, which gives
    // lines at 2 to 10. If no step fits, 50 is kept.
    static constexpr double STEPS[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50};
    double step = 50.0;
    for (double candidate : STEPS) {
        if (top / candidate <= 8.0) {
            step = candidate;
            break;
        }
    }
    for (double v = step; v <= top; v += step) {
        const double y = y_of(v);
        s += strprintf("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#3a3f4b\" stroke-width=\"1\"/>", 70, y, 1370, y);
        // Steps below 1 ms get one decimal place so that labels such as 0.1 and 0.2 stay distinct.
        const std::string label = step < 1.0 ? strprintf("%.1f", v) : strprintf("%.0f", v);
        s += strprintf("<text x=\"%.0f\" y=\"%.1f\" fill=\"#636d83\" font-size=\"11\" text-anchor=\"end\">%s</text>",
                 66.0, y + 4.0, label.c_str());
    }

    // The dashed budget line is drawn only when some tick exceeded the budget and the budget lies
    // inside the scale.
    if (any_over && top >= budget) {
        const double y = y_of(budget);
        s += strprintf("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#e06c75\" stroke-width=\"1\" "
                 "stroke-dasharray=\"4 3\"/>", 70, y, 1370, y);
        s += strprintf("<text x=\"%.0f\" y=\"%.1f\" fill=\"#e06c75\" font-size=\"10\">%.1fms budget</text>", 1290.0,
                 y - 3.0, budget);
    }

    for (size_t i = 0; i < bar_count; ++i) {
        const double x = static_cast<double>(i) * bar_width + PLOT_X;
        double c = 0.0;
        // c is the running top of the stack in ms. Each segment's rect starts at y_of(c), its
        // upper edge, and extends down by its own height. Segments under 0.0001 ms emit nothing.
        for (size_t p = 0; p < 8; ++p) {
            const double a = bars[i].avg_us[p] / 1000.0;
            c += a;
            if (a >= 0.0001) {
                const double h = a > 0.0 ? a / top * PLOT_HEIGHT : 0.0;
                s += strprintf("<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"#%s\"/>", x, y_of(c),
                         bar_width, h, CHART_PHASES[p].colour);
            }
        }
    }

    // Puts a tick label on every (bar_count / 10)-th bar, which gives about ten labels. Fewer than
    // ten bars get a label on each bar.
    const size_t label_step = std::max<size_t>(bar_count / 10, 1);
    for (size_t i = 0; i < bar_count; i += label_step) {
        s += strprintf("<text x=\"%.1f\" y=\"%.0f\" fill=\"#636d83\" font-size=\"10\">%.0f</text>",
                 static_cast<double>(i) * bar_width + PLOT_X, 424.0, bars[i].first_tick);
    }
    if (window > 1) {
        s += strprintf("<text x=\"%.0f\" y=\"%.0f\" fill=\"#636d83\" font-size=\"10\">(each bar = avg of %zu ticks)</text>",
                 1170.0, 424.0, window);
    }
    s += strprintf("<text x=\"12\" y=\"%.0f\" fill=\"#abb2bf\" font-size=\"12\" transform=\"rotate(-90 12 %.0f)\">ms / tick</text>",
             220.0, 220.0);
    for (const ChartPhase& p : CHART_PHASES) {
        s += strprintf("<rect x=\"%.0f\" y=\"%.0f\" width=\"12\" height=\"12\" fill=\"#%s\"/>",
                 static_cast<double>(p.legend_x), 440.0, p.colour);
        s += strprintf("<text x=\"%.0f\" y=\"%.0f\" fill=\"#abb2bf\" font-size=\"11\">%s</text>",
                 static_cast<double>(p.legend_x + 16), 451.0, p.label);
    }

    // The statistics use tick totals, not the stacked phases. A sorted copy gives the median and
    // percentiles, and the sum is 64-bit so that many 32-bit totals cannot overflow it.
    std::vector<uint32_t> totals;
    totals.reserve(n);
    uint64_t sum = 0;
    for (const TickRecord& r : tick_records) {
        totals.push_back(r.total_us);
        sum += r.total_us;
    }
    std::sort(totals.begin(), totals.end());
    const double nd = static_cast<double>(n);
    double median = 0.0;
    // For even n the two middle values are averaged as doubles: 1 and 2 µs give 1.5 µs.
    if (n == 1) median = totals[0];
    else if (n % 2 == 1) median = totals[n / 2];
    else median = (static_cast<double>(totals[n / 2 - 1]) + static_cast<double>(totals[n / 2])) / 2.0;
    const double mean = static_cast<double>(sum) / nd;
    // The percentile index is floor(0.95 n), clamped to the last element. n = 4 gives floor(3.8) =
    // 3, and n = 1 gives 0.
    const size_t p95 = std::min(n - 1, static_cast<size_t>(std::floor(0.95 * nd)));
    const size_t p99 = std::min(n - 1, static_cast<size_t>(std::floor(0.99 * nd)));
    // Compares measured time with n ideal ticks of 10^6 / tps µs each. A value above 100 is drawn
    // in the over-budget colour.
    const double load = static_cast<double>(sum) / (1'000'000.0 / tps * nd) * 100.0;

    struct Stat { double x; const char* label; std::string value; const char* colour; };
    const Stat stats[] = {
        {70, "Median tick", strprintf("%.3fms", median / 1000.0), "abb2bf"},
        {255, "Mean tick", strprintf("%.3fms", mean / 1000.0), "abb2bf"},
        {440, "P95 tick", strprintf("%.3fms", totals[p95] / 1000.0), "abb2bf"},
        {625, "P99 tick", strprintf("%.3fms", totals[p99] / 1000.0), "abb2bf"},
        {810, "Over budget",
         any_over ? strprintf("%zu (%.1f%%) over %.1fms budget", over, static_cast<double>(over) / nd * 100.0, budget)
                  : strprintf("0 over budget (%.2fms budget)", budget),
         any_over ? "e06c75" : "abb2bf"},
        {1087.5, "CPU load (vs ideal)", strprintf("%.1f%%", load), load > 100.0 ? "e06c75" : "abb2bf"},
    };
    for (const Stat& st : stats) {
        s += strprintf("<text x=\"%.0f\" y=\"%.0f\" fill=\"#636d83\" font-size=\"11\">%s</text>", st.x, 524.0, st.label);
        s += strprintf("<text x=\"%.0f\" y=\"%.0f\" fill=\"#%s\" font-size=\"12\" font-weight=\"bold\">%s</text>", st.x,
                 540.0, st.colour, st.value.c_str());
    }
    s += "</svg>";
    return s;
}

std::optional<std::string> PerfReport::export_svg(const std::string& path, double tps, const std::atomic<bool>* cancel) const {
    // An empty report returns success without creating folders or writing a file.
    if (tick_records.empty()) return std::nullopt;
    const std::string text = svg_text(tps);
    const std::filesystem::path p(path);
    // A bare file name has no parent, so no folder is created.
    if (p.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        if (ec) return "cannot create folder " + p.parent_path().string() + ": " + ec.message();
    }
    // Any write failure is returned as the Status message, and the diagnostic line is printed only
    // after a successful write.
    if (Status written = write_file_whole(path, text, cancel); !written) return written.message();
    diag_printf("[PerfReport] SVG graph written to: %s\n", path.c_str());
    return std::nullopt;
}

}  // namespace quill
