// The top bar (clock, run settings, the local player's economy, pause and result) and the
// statistics box of every seat above the bottom panel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "control/player_controller.h"
#include "hud/tick_mode.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

// "Normal", "Debug (1 TPS)", "Uncapped"; any other byte reads "Normal".
std::string_view tick_mode_name(TickMode mode);

// "MM:SS" of the game time at 24 ticks per second; minutes grow past two digits.
std::string format_match_clock(uint32_t tick);

// "P{}  Hem:{}  U:{}  B:{}  I:{}" of seat p, numbered through the seat map.
std::string player_economy_line(const GameView& view, PlayerId p, const SeatMap& seat_map);

// The 32-px bar across the top. Draws only; reads the match through the view.
void draw_top_bar(Ui& ui, const GameView& view, bool paused, uint64_t seed, const PlayerController& pc,
                  const SeatMap& seat_map, double speed, TickMode tick_mode);

// What a seat's row says of the bot chosen for it, when that bot is not playing.
enum class BotSeatNote : uint8_t {
    None,
    Stopped,           // it failed mid-match and gives no more orders
    NotStartedAiPlays, // it did not start, and the built-in AI plays the seat
    NotStarted,        // it did not start, and nothing plays the seat
};

// Every seat's line (or its defeat) in a box right above the bottom panel; at most 8 rows. A
// seat p with a bot_notes[p] reads bot_seat_line instead of its economy.
void draw_player_stats_overlay(Ui& ui, const GameView& view, const SeatMap& seat_map,
                               std::span<const BotSeatNote> bot_notes = {});

// Seat p's row with its note, numbered through the seat map: "P{}  [BOT STOPPED]  U:{}  B:{}",
// "P{}  [BOT FAILED: AI]  U:{}  B:{}" or "P{}  [BOT FAILED]  U:{}  B:{}".
std::string bot_seat_line(const GameView& view, PlayerId p, const SeatMap& seat_map, BotSeatNote note);

}  // namespace quill
