// The game's own 16-bit key codes and their names (the names the key-bindings file uses).
#include "platform/keys.h"

#include <array>

namespace quill {
namespace {

// Indexed by the key's value; the order above is the order here.
constexpr std::array<std::string_view, KEY_COUNT> KEY_NAMES = {
    "Unknown",
    "'", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    ";", "=",
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z",
    "[", "\\", "]", "`",
    "Space", "Enter", "Tab", "Backspace", "Escape", "Insert", "Delete",
    "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "Num0", "Num1", "Num2", "Num3", "Num4", "Num5", "Num6", "Num7", "Num8", "Num9",
    "Num.", "Num/", "Num*", "Num-", "Num+", "Num=", "NumEnter",
    "LShift", "RShift", "LCtrl", "RCtrl", "LAlt", "RAlt", "LSuper", "RSuper",
    "CapsLock", "NumLock", "ScrollLock", "PrintScreen", "PauseKey", "Menu",
    "F13", "F14", "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25",
    "World1", "World2", "Back",
};

}  // namespace

// A value outside the enum falls back to index 0, so it reads as "Unknown" rather than indexing
// past the table.
std::string_view key_name(Key key) {
    const auto i = static_cast<std::size_t>(key);
    return i < KEY_COUNT ? KEY_NAMES[i] : KEY_NAMES[0];
}

bool key_in_table(Key key) {
    // Depends on the enum order: the fallback keys F13 through Back sit after Menu. So the table
    // is the contiguous range strictly between Unknown and F13.
    return key > Key::Unknown && key < Key::F13;
}

std::optional<Key> parse_key_name(std::string_view name) {
    // A linear, case-sensitive scan that starts at 1 to skip Unknown. Fallback keys are skipped
    // even when the name matches, so "F13" gives nothing; "Num5" finds Kp5.
    for (std::size_t i = 1; i < KEY_COUNT; ++i) {
        const Key k = static_cast<Key>(i);
        if (key_in_table(k) && KEY_NAMES[i] == name) return k;
    }
    return std::nullopt;
}

}  // namespace quill
