// The local match's debug overlay: the last tick's profile phase by phase, and the viewer's
// fog and computer-seat figures.
#include "local/debug_overlay.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "io/profiler.h"
#include "ui/palette.h"

namespace quill {
namespace {

// Colours for the alert thresholds below: red over the high limit, yellow over the low one, and
// green or grey otherwise.
constexpr Color DEBUG_RED{0.9f, 0.16f, 0.22f, 1.0f};
constexpr Color WARN_YELLOW{0.99f, 0.98f, 0.0f, 1.0f};
constexpr Color DEBUG_GREEN{0.0f, 0.89f, 0.19f, 1.0f};
constexpr Color LIGHT_GREY{0.85f, 0.85f, 0.85f, 1.0f};
constexpr Color GREY_78{0.78f, 0.78f, 0.78f, 1.0f};
constexpr Color GREY_50{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color GHOST_GREY{180.0f / 255.0f, 180.0f / 255.0f, 180.0f / 255.0f, 1.0f};
constexpr Color FOG_TITLE{120.0f / 255.0f, 200.0f / 255.0f, 1.0f, 1.0f};
constexpr Color TICK_PANEL_FILL{0.0f, 0.0f, 0.0f, 180.0f / 255.0f};
// The two panel backgrounds differ only in how opaque they are.
constexpr Color FOG_PANEL_FILL{0.0f, 0.0f, 0.0f, 160.0f / 255.0f};

// One phase row: its label, a pointer to the TickTimings member holding that phase's duration, and
// its bar colour. `snap.*row.time` reads that member from a TickSnapshot, which compiles only
// because TickSnapshot is, or derives from, TickTimings.
struct PhaseRow {
    const char* name;
    TickDuration TickTimings::*time;
    Color bar;
};

// The array order is the on-screen order. Row i sits at y = 56 + 16 i, so the ninth row, "Win
// Check", starts at 184.
constexpr std::array<PhaseRow, 9> PHASE_ROWS{{
    {"Commands", &TickTimings::commands_time, rgb255(100, 180, 255)},
    {"Resources", &TickTimings::resource_control_time, rgb255(255, 200, 80)},
    {"Income", &TickTimings::income_time, rgb255(255, 220, 120)},
    {"Spawning", &TickTimings::spawning_time, rgb255(120, 220, 120)},
    {"Movement", &TickTimings::movement_time, rgb255(255, 130, 80)},
    {"Separation", &TickTimings::separation_time, rgb255(220, 100, 220)},
    {"Projectiles", &TickTimings::projectiles_time, rgb255(180, 220, 255)},
    {"Combat", &TickTimings::combat_time, rgb255(255, 80, 80)},
    {"Win Check", &TickTimings::win_check_time, rgb255(160, 160, 160)},
}};

// The precision is passed as an argument: fixed(20.0, 2, "ms") gives "20.00ms" and fixed(75.0, 0,
// "%") gives "75%". snprintf cuts off anything past 63 characters.
std::string fixed(double v, int decimals, const char* suffix) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f%s", decimals, v, suffix);
    return buf;
}

// Seats are numbered from 1 in the text, so the counts {12, 30} give "P1:12 P2:30". An empty span
// gives an empty string.
template <typename T>
std::string join_seats(std::span<const T> counts) {
    std::string out;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i > 0) out += ' ';
        out += "P" + std::to_string(i + 1) + ":" + std::to_string(counts[i]);
    }
    return out;
}

}  // namespace

// This overload has no dash, so an empty list yields "".
std::string per_seat_list(std::span<const uint64_t> counts) { return join_seats(counts); }

// The dash is used only when asked for. Without it, an empty list also yields "".
std::string per_seat_list(std::span<const uint32_t> counts, bool dash_if_empty) {
    if (counts.empty() && dash_if_empty) return "-";
    return join_seats(counts);
}

// The limits are strict: a 16 ms total is yellow and only 17 ms turns red. Phase values go red
// over 5 ms and yellow over 2 ms.
void draw_tick_panel(Ui& ui, const TickSnapshot& snap) {
    fill_rect(ui.dl, 6.0f, 34.0f, 378.0f, 200.0f, TICK_PANEL_FILL);
    const double total = duration_ms(snap.total_time);
    const Color header = total > 16.0 ? DEBUG_RED : total > 8.0 ? WARN_YELLOW : DEBUG_GREEN;
    draw_text(ui, "Tick: " + fixed(total, 2, "ms"), 10.0f, 48.0f, 14.0f, header);
    for (size_t i = 0; i < PHASE_ROWS.size(); ++i) {
        const PhaseRow& row = PHASE_ROWS[i];
        const float y = 56.0f + 16.0f * static_cast<float>(i);
        const double d = duration_ms(snap.*row.time);
        draw_text(ui, row.name, 10.0f, y + 12.0f, 12.0f, LIGHT_GREY);
        draw_text(ui, fixed(d, 2, "ms"), 100.0f, y + 12.0f, 12.0f,
                  d > 5.0 ? DEBUG_RED : d > 2.0 ? WARN_YELLOW : GREY_78);
        // The bar length is the phase's fraction of the total times 200 px, so 15 ms of 20 ms
        // gives 150 px. max(total, 1.0) avoids dividing by zero; with a total under 1 ms the bars
        // are shorter than their fraction.
        const float bar = static_cast<float>(d / std::max(total, 1.0) * 200.0);
        // Even a phase that took 0 ms gets a 1 px bar, so every row shows its colour.
        fill_rect(ui.dl, 160.0f, y + 3.0f, std::max(bar, 1.0f), 11.0f, row.bar);
        // An empty tick gets a share of 0 and so no label. The label sits 3 px past the bar's end,
        // and only from 5 % up: 4.5 % is hidden.
        const double share = total > 0.0 ? d / total * 100.0 : 0.0;
        if (share >= 5.0) draw_text(ui, fixed(share, 0, "%"), 163.0f + bar, y + 12.0f, 10.0f, GREY_50);
    }
    // At most eight seats are listed; any further seats are left out of both lists.
    const size_t seats = std::min<size_t>(snap.num_players, 8);
    const std::span<const uint64_t> units(snap.units_per_player.data(), seats);
    const std::span<const uint64_t> buildings(snap.buildings_per_player.data(), seats);
    const std::string counts = "Units: " + std::to_string(snap.total_units) + " (" + per_seat_list(units) +
                               ")  Proj: " + std::to_string(snap.projectile_count) + "  Bldgs: " +
                               per_seat_list(buildings) + "  Stars: " + std::to_string(snap.star_count) +
                               "  Items: " + std::to_string(snap.item_count) + "  FF cache: " +
                               std::to_string(snap.flow_field_cache_size) + " (new: " +
                               std::to_string(snap.flow_fields_computed) + ")";
    draw_text(ui, counts, 10.0f, 216.0f, 12.0f, GREY_78);
}

// Rows start at y 270 and step by 16, with labels at x 10 and values at x 100, so the seventh row,
// "AI cmds/tick", lands at 366.
void draw_fog_panel(Ui& ui, const FogPanelFigures& f) {
    fill_rect(ui.dl, 6.0f, 240.0f, 378.0f, 120.0f, FOG_PANEL_FILL);
    draw_text(ui, "FOW", 10.0f, 254.0f, 14.0f, FOG_TITLE);
    const struct {
        const char* label;
        std::string value;
        // FOW compute goes red over 2 ms and yellow over 0.5 ms. The bot row stays yellow while
        // any worker is still in flight. The command list shows "-" when it has no seats.
        Color color;
    } rows[] = {
        {"FOW compute", fixed(f.fow_compute_ms, 2, "ms"),
         f.fow_compute_ms > 2.0 ? DEBUG_RED : f.fow_compute_ms > 0.5 ? WARN_YELLOW : DEBUG_GREEN},
        {"Visible cells", std::to_string(f.visible_cells) + "/" + std::to_string(f.total_cells), GREY_78},
        {"Fog draw calls", std::to_string(f.fog_draw_calls), GREY_78},
        {"Ghost bldgs", std::to_string(f.ghost_buildings), GHOST_GREY},
        {"Ghost stars", std::to_string(f.ghost_stars), GHOST_GREY},
        {"Bot workers", std::to_string(f.bots_in_flight) + " in-flight",
         f.bots_in_flight > 0 ? WARN_YELLOW : DEBUG_GREEN},
        {"AI cmds/tick", per_seat_list(f.commands_per_seat, true), GREY_78},
    };
    float y = 270.0f;
    for (const auto& row : rows) {
        draw_text(ui, row.label, 10.0f, y, 12.0f, LIGHT_GREY);
        draw_text(ui, row.value, 100.0f, y, 12.0f, row.color);
        y += 16.0f;
    }
}

}  // namespace quill
