// Pieces of the betting round drawn alike by the pre-game lobby and the mid-match panel: a
// seat's line, the raise box and the amount typed into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "sim/betting.h"

namespace quill {

inline constexpr float RAISE_BOX_W = 60.0f;
inline constexpr float BET_CONTROL_H = 36.0f;
inline constexpr size_t MAX_RAISE_DIGITS = 6;
// What the raise box holds: what was typed, a few characters past a raise's digits.
inline constexpr size_t MAX_RAISE_CHARS = MAX_RAISE_DIGITS + 4;

// The typed raise (signed 32-bit), or 100 when the box is empty or holds no number that fits.
int32_t typed_raise_amount(const std::string& text);

// The raise box at (x, y), h high: what was typed, or "100" while empty, in red when it is no
// whole number of chips (Raise then refuses it); outlined in yellow while it has the keyboard.
void draw_raise_box(Ui& ui, float x, float y, float h, const std::string& text, bool focused);

// The human's row of controls centred on cx, top at ya: Fold (F), Call/Check (C), the raise box
// and Raise, All-In (A), each logged to `log`. A control acts only while the human is still to
// act, so two keys in one frame never act for the seat after the human's; F, C and A are not
// keys while the raise box has the keyboard. A press outside the box takes its focus, except on
// the Raise button when `raise_keeps_focus` (the typed amount stays where the player put it).
void draw_human_bet_controls(Ui& ui, BettingState& round, std::vector<std::string>& log,
                             std::string& raise_text, bool& raise_focused, float cx, float ya,
                             bool raise_keeps_focus);

// A seat's line with its top-left at (x, y): a swatch in the colour of `label` and
// "You: {committed} ({status})" or "P{label + 1}: ...", dimmed once folded.
void draw_betting_seat(Ui& ui, float x, float y, const BettingSeat& seat, uint64_t label);

}  // namespace quill
