// The bet-on-winner side panel: balance, the match's pool per seat, the amount box with its
// estimate, "Place Bet" and the user's bets on this match, drawn and handled every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/ui.h"
#include "spectator/bet_panel_state.h"

namespace quill {

inline constexpr uint32_t PANEL_REFRESH_FRAMES = 180;
inline constexpr size_t AMOUNT_MAX_DIGITS = 9;

// Collects answers, refreshes at frame 1 and then every 180 frames (balance and bets with a
// token, the pool always), draws the panel over the right 310 px and handles its clicks and
// typing. A seat row click toggles `highlighted` (the items popup) and, with a token, the seat
// selected for betting. `names` may be shorter than the seat count ("P{i+1}" then).
void draw_betting_panel(Ui& ui, BettingPanelState& panel, uint32_t frame_counter, std::span<const std::string> names,
                        std::optional<size_t>& highlighted);

// "{digits grouped} cr", or "..." while no balance is known.
std::string balance_text(const std::optional<int64_t>& balance);

}  // namespace quill
