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
// Characters the amount box holds: what the player typed, a few past a stake's digits, so a
// stray character stays in sight with its word rather than vanishing.
inline constexpr size_t AMOUNT_MAX_CHARS = 12;
// Where the seat rows start, whether the pool is known or not: the panel does not jump.
inline constexpr float BET_ROWS_TOP = 124.0f;

// Collects answers, refreshes at frame 1 and then every 180 frames (balance and bets with a
// token, the pool always), draws the panel over the right 310 px and handles its clicks and
// typing. A seat row click toggles `highlighted` (the items popup) and, with a token, the seat
// selected for betting. `names` may be shorter than the seat count ("P{i+1}" then).
void draw_betting_panel(Ui& ui, BettingPanelState& panel, uint32_t frame_counter, std::span<const std::string> names,
                        std::optional<size_t>& highlighted);

// "{digits grouped} cr", or "..." while no balance is known.
std::string balance_text(const std::optional<int64_t>& balance);

}  // namespace quill
