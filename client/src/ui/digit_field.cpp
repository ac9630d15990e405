// Typing into the number boxes of the lobbies: digits only, up to a fixed length.
#include "ui/digit_field.h"

namespace quill {

void edit_digit_field(std::string& text, const Ui& ui, size_t max_digits) {
    for (const char32_t c : ui.input.chars_typed) {
        if (text.size() >= max_digits) break;
        if (c >= U'0' && c <= U'9') text += static_cast<char>(c);
    }
    if (key_repeated(ui.input, Key::Backspace) && !text.empty()) text.pop_back();
}

}  // namespace quill
