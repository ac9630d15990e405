// The game's own 16-bit key codes and their names (the names the key-bindings file uses).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quill {

// Physical keys, named after the US layout. The numeric values never leave the process.
enum class Key : uint16_t {
    Unknown = 0,
    // Printable keys, named by their character.
    Apostrophe, Comma, Minus, Period, Slash,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Semicolon, Equal,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftBracket, Backslash, RightBracket, GraveAccent,
    // Space and editing.
    Space, Enter, Tab, Backspace, Escape, Insert, Delete,
    // Navigation.
    Up, Down, Left, Right, Home, End, PageUp, PageDown,
    // Function keys.
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // Keypad.
    Kp0, Kp1, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9,
    KpDecimal, KpDivide, KpMultiply, KpSubtract, KpAdd, KpEqual, KpEnter,
    // Modifiers.
    LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, LeftSuper, RightSuper,
    // Locks and others.
    CapsLock, NumLock, ScrollLock, PrintScreen, Pause, Menu,
    // Keys outside the bindings table: written by their fallback name, never read back.
    F13, F14, F15, F16, F17, F18, F19, F20, F21, F22, F23, F24, F25,
    World1, World2, Back,
    Count,
};

inline constexpr std::size_t KEY_COUNT = static_cast<std::size_t>(Key::Count);

// The key's name: the bindings table's name ("W", "Space", "Num5", "`"), or the fallback
// name for keys outside the table ("F13", "World1", "Back", "Unknown").
std::string_view key_name(Key key);

// Exact inverse of key_name over the bindings table; fallback names, lower-case letters
// and anything else give nothing.
std::optional<Key> parse_key_name(std::string_view name);

// True for keys the bindings table names (everything but the fallback keys).
bool key_in_table(Key key);

}  // namespace quill
