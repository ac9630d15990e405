// The top bar and the statistics box.
#include "hud/top_bar.h"

#include <algorithm>
#include <cmath>

#include "core/f32.h"
#include "core/strprintf.h"
#include "hud/hud_style.h"
#include "ui/centred_text.h"

namespace quill {
namespace {

// Each row of the statistics box is 18 px, and the box is rows x 18 + 12 px tall, leaving 6 px of
// padding above and below.
constexpr float STATS_BOX_WIDTH = 260.0f;
constexpr float STATS_ROW = 18.0f;
constexpr Color STATS_BOX_FILL{0.08f, 0.08f, 0.12f, 0.88f};
constexpr Color STATS_BOX_EDGE{0.3f, 0.3f, 0.4f, 0.7f};

// The lobby seat a player plays for, numbered from 1 as the labels show it.
uint64_t seat_number(PlayerId p, const SeatMap& seat_map) {
    // A seat map that is absent, or shorter than p, leaves p as its own seat. With the map {4, 6,
    // 5}, p = 1 reads seat 6 and shows as 7.
    const uint64_t seat = (seat_map && p < seat_map->size()) ? (*seat_map)[p] : p;
    return seat + 1;
}

}  // namespace

// The return after the switch catches byte values outside the three enumerators.
std::string_view tick_mode_name(TickMode mode) {
    switch (mode) {
        case TickMode::Normal: return "Normal";
        case TickMode::Debug: return "Debug (1 TPS)";
        case TickMode::Uncapped: return "Uncapped";
    }
    return "Normal";
}

// Minutes and seconds are both taken from the float seconds. For example, tick 1439 is 59.958 s,
// which truncates to 0 minutes and 59 seconds, giving "00:59".
std::string format_match_clock(uint32_t tick) {
    const float seconds = static_cast<float>(tick) / 24.0f;
    const int32_t minutes = sat_cast<int32_t>(seconds / 60.0f);
    const int32_t rest = sat_cast<int32_t>(std::fmod(seconds, 60.0f));
    return strprintf("%02d:%02d", minutes, rest);
}

// The I: figure is the number of items the player has collected, not a resource amount.
std::string player_economy_line(const GameView& view, PlayerId p, const SeatMap& seat_map) {
    return strprintf("P%llu  Hem:%d  U:%zu  B:%zu  I:%zu", static_cast<unsigned long long>(seat_number(p, seat_map)),
                     view.player_resources(p), view.units_owned(p), view.buildings_owned(p),
                     view.player_buffs(p).collected_items.size());
}

// The band is filled first because the draw list keeps order, so everything later is drawn on top
// of it.
void draw_top_bar(Ui& ui, const GameView& view, bool paused, uint64_t seed, const PlayerController& pc,
                  const SeatMap& seat_map, double speed, TickMode tick_mode) {
    fill_rect(ui.dl, 0.0f, 0.0f, ui.width, HUD_TOP_BAR_HEIGHT, HUD_PANEL_FILL);
    // Whether any_local_human reports true decides both whether the controlled player's economy
    // line appears and whether the settings line says Human or Spectator.
    const bool human = any_local_human(pc);
    if (human) {
        const PlayerId p = pc.controlled_player;
        draw_text(ui, player_economy_line(view, p, seat_map), 10.0f, 20.0f, 16.0f, player_color(p, seat_map));
    }

    // The clock is centred horizontally at a 22 px baseline and 22 px size.
    draw_centred_text(ui, format_match_clock(view.tick()), 22.0f, 22.0f, HUD_LIGHT);

    // %.0f rounds half to even, so 0.25 and 0.5 both read "0x".
    const std::string settings = strprintf("%.0fx  %s  %s  Seed:%llu", speed, human ? "Human" : "Spectator",
                                           std::string(tick_mode_name(tick_mode)).c_str(),
                                           static_cast<unsigned long long>(seed));
    // The line is measured at the same 13 px size it is drawn at, so its right edge ends 8 px from
    // the window edge.
    const float settings_w = measure_text(ui, settings, 13.0f).width;
    draw_text(ui, settings, ui.width - settings_w - 8.0f, 20.0f, 13.0f, HUD_GREY);

    // PAUSED goes at baseline 31, below the centred clock.
    if (paused) draw_centred_text(ui, "PAUSED", 31.0f, 13.0f, HUD_HIGHLIGHT);

    if (view.is_game_over()) {
        const auto [result, winner] = view.game_result();
        std::string text;
        Color colour = HUD_WHITE;
        // Result 2 is a draw in white. Result 1 names the winner through the seat map, in that
        // seat's colour.
        if (result == 2) {
            text = "DRAW!";
        } else if (result == 1) {
            text = strprintf("P%llu WINS!", static_cast<unsigned long long>(seat_number(winner, seat_map)));
            colour = player_color(winner, seat_map);
        }
        draw_centred_text(ui, text, 20.0f, 22.0f, colour);
    }
}

// The default tag covers Stopped. Only the two not-started notes replace it.
std::string bot_seat_line(const GameView& view, PlayerId p, const SeatMap& seat_map, BotSeatNote note) {
    const char* tag = "[BOT STOPPED]";
    if (note == BotSeatNote::NotStartedAiPlays) tag = "[BOT FAILED: AI]";
    if (note == BotSeatNote::NotStarted) tag = "[BOT FAILED]";
    return strprintf("P%llu  %s  U:%zu  B:%zu", static_cast<unsigned long long>(seat_number(p, seat_map)), tag,
                     view.units_owned(p), view.buildings_owned(p));
}

void draw_player_stats_overlay(Ui& ui, const GameView& view, const SeatMap& seat_map,
                               std::span<const BotSeatNote> bot_notes) {
    // A remote view could claim more seats than exist; seats run 0 to 7.
    const size_t n = std::min(view.num_players(), MAX_PLAYERS);
    // For example, eight seats give 18 x 8 + 12 = 156 px.
    const float h = STATS_ROW * static_cast<float>(n) + 12.0f;
    // The box hangs 8 px in from the right edge and 4 px above the bottom panel.
    const float x0 = ui.width - STATS_BOX_WIDTH - 8.0f;
    const float y0 = ui.height - HUD_PANEL_HEIGHT - h - 4.0f;
    fill_rect(ui.dl, x0, y0, STATS_BOX_WIDTH, h, STATS_BOX_FILL);
    stroke_rect(ui.dl, x0, y0, STATS_BOX_WIDTH, h, 1.0f, STATS_BOX_EDGE);
    for (size_t i = 0; i < n; ++i) {
        const PlayerId p = static_cast<PlayerId>(i);
        // Baselines start 6 + 0.75 x 18 = 19.5 px below the box top and step by one row.
        const float y = y0 + 6.0f + (static_cast<float>(i) + 0.75f) * STATS_ROW;
        const bool defeated = view.is_player_defeated(p);
        const Color c = defeated ? HUD_DEFEATED : player_color(p, seat_map);
        // An 8 by 10 swatch in the row colour sits left of the text, ending at the baseline.
        fill_rect(ui.dl, x0 + 4.0f, y - 10.0f, 8.0f, 10.0f, c);
        if (defeated) {
            draw_text(ui, strprintf("P%llu  [DEFEATED]", static_cast<unsigned long long>(seat_number(p, seat_map))),
                      x0 + 16.0f, y, 13.0f, c);
            // The strike line crosses the row 4 px above the baseline and runs to x0 + 256, 4 px
            // inside the right edge.
            draw_line(ui.dl, x0 + 4.0f, y - 4.0f, x0 + 256.0f, y - 4.0f, 1.0f, c);
        } else if (i < bot_notes.size() && bot_notes[i] != BotSeatNote::None) {
            draw_text(ui, bot_seat_line(view, p, seat_map, bot_notes[i]), x0 + 16.0f, y, 13.0f, c);
        } else {
            draw_text(ui, player_economy_line(view, p, seat_map), x0 + 16.0f, y, 13.0f, c);
        }
    }
}

}  // namespace quill
