// The panels that tell the local human their seat is out or the match is over, and the
// spectating banner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "local/session_bankrolls.h"
#include "platform/ui.h"
#include "render/player_colors.h"
#include "view/game_view.h"

namespace quill {

enum class PanelChoice : uint8_t { None, Spectate, ReturnToMenu };

// "FOLDED" over a dimmed window; `during_match` picks the mid-game text over the pre-game one.
PanelChoice draw_folded_panel(Ui& ui, bool during_match);

// "ELIMINATED", offering to continue spectating.
PanelChoice draw_eliminated_panel(Ui& ui);

// "Game Time: MM:SS" of a tick at 24 ticks per second.
std::string game_time_text(uint32_t tick);

// "+450 credits", "-300 credits" or "No change" for a bankroll measured from 10,000 chips.
std::string credit_change_text(int64_t change);

// The result, game time, every seat's counts and, with bankrolls, the credits of the lobby
// seat the human plays (`credit_seat`). True when "Return to Menu" was clicked.
bool draw_game_over_panel(Ui& ui, const GameView& view, const SeatMap& seat_map,
                          const std::optional<SessionBankrolls>& bankrolls, uint64_t credit_seat);

// "SPECTATING  —  Press ESC to return to menu" near the top.
void draw_spectating_banner(Ui& ui);

// One line over the bottom panel: how the replay written at game over is doing ("Saving
// replay...", then where it went or why it failed).
void draw_replay_save_line(Ui& ui, const std::string& text, bool failed);

}  // namespace quill
