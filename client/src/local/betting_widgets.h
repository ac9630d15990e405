// Pieces of the betting round drawn alike by the pre-game lobby and the mid-match panel: a
// seat's line, the raise box and the amount typed into it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui.h"
#include "sim/betting.h"

namespace quill {

inline constexpr float RAISE_BOX_W = 60.0f;

// The typed raise (signed 32-bit), or 100 when the box is empty or holds no number that fits.
int32_t typed_raise_amount(const std::string& text);

// The raise box at (x, y), h high: the typed digits, or "100" while empty; outlined in yellow
// while it has the keyboard.
void draw_raise_box(Ui& ui, float x, float y, float h, const std::string& text, bool focused);

// A seat's line with its top-left at (x, y): a swatch in the colour of `label` and
// "You: {committed} ({status})" or "P{label + 1}: ...", dimmed once folded.
void draw_betting_seat(Ui& ui, float x, float y, const BettingSeat& seat, uint64_t label);

}  // namespace quill
