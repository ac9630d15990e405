// The players' betting round as the feed reports it: round, pot, bet to call and one row per seat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/net.h"
#include "platform/ui.h"

namespace quill {

// The status the feed gives a seat that folded.
inline constexpr uint8_t FOLDED_STATUS = 3;

// "CALLED", "RAISED", "FOLDED", "ALL-IN" for statuses 1 to 4, "waiting" for anything else.
const char* betting_action_word(uint8_t status);

// A row's text: "{marker} P{i+1}  chips: {}  bet: {}  [{word}]".
std::string betting_row_text(const SpectatorBettingState& betting, size_t row);

// A 340-px box above the bottom panel with `rows` rows: seats past the players list read 0 chips,
// bet 0, "waiting"; the seat to act carries ">"; a folded seat's row is in its colour halved.
void draw_betting_overlay(Ui& ui, const SpectatorBettingState& betting, size_t rows);

}  // namespace quill
