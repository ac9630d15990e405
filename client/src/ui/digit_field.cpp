// Typing into the number boxes of the lobbies: digits only, up to a fixed length.
#include "ui/digit_field.h"

namespace quill {

// The length is checked before each character and non-digits never count toward it. Typed
// characters are appended before Backspace is handled, so a frame that types 5 and presses
// Backspace ends without the 5.
void edit_digit_field(std::string& text, const Ui& ui, size_t max_digits) {
    for (const char32_t c : ui.input.chars_typed) {
        if (text.size() >= max_digits) break;
        if (c >= U'0' && c <= U'9') text += static_cast<char>(c);
    }
    if (key_repeated(ui.input, Key::Backspace) && !text.empty()) text.pop_back();
}

void edit_chips_field(std::string& text, const Ui& ui, size_t max_chars) {
    for (const char32_t c : ui.input.chars_typed) {
        if (text.size() >= max_chars) break;
        // Only 0x20..0x7E is kept, so the cast to char keeps each character unchanged.
        if (c >= 0x20 && c <= 0x7E) text += static_cast<char>(c);
    }
    if (key_repeated(ui.input, Key::Backspace) && !text.empty()) text.pop_back();
}

std::string whole_chips_problem(std::string_view text, size_t max_digits) {
    for (const char c : text) {
        // The character check runs first, so "12a" reports "whole chips only" even when over the
        // limit; an empty text passes both checks.
        if (c < '0' || c > '9') return "whole chips only";
    }
    if (text.size() > max_digits) return "at most " + std::to_string(max_digits) + " digits";
    return "";
}

std::string raise_refusal(std::string_view text, size_t max_digits) {
    const std::string problem = whole_chips_problem(text, max_digits);
    // An empty problem is passed through as the empty string, meaning the text may be raised.
    return problem.empty() ? problem : "Enter a whole number of chips: " + problem + ".";
}

}  // namespace quill
