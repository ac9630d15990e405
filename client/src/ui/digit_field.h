// Typing into the number boxes of the lobbies: digits only, up to a fixed length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/ui.h"

namespace quill {

// Appends this frame's typed digits while the text is shorter than `max_digits`; other
// characters are ignored, so a pasted burst stops at the limit. Backspace (pressed or
// repeating) removes the last character.
void edit_digit_field(std::string& text, const Ui& ui, size_t max_digits);

// Typing into a box of chips: every printable character typed is kept, in order, up to
// `max_chars`, so the box shows what was typed and a stray character is seen rather than
// dropped (a dropped "." would turn "0.5" into 5). Backspace (pressed or repeating) removes the
// last character.
void edit_chips_field(std::string& text, const Ui& ui, size_t max_chars);

// Why a box's text is no whole number of at most `max_digits` digits: "whole chips only" or
// "at most N digits"; empty for such a number and for an empty box. What is not empty here
// must never be sent as an amount.
std::string whole_chips_problem(std::string_view text, size_t max_digits);

// A raise box's refusal of its text, for every betting panel alike: "Enter a whole number of
// chips: {why}." when the text is no whole number of at most `max_digits` digits (shown in red,
// and Raise logs it instead of raising: never another amount than the one typed); empty when
// the text may be raised.
std::string raise_refusal(std::string_view text, size_t max_digits);

}  // namespace quill
