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

}  // namespace quill
