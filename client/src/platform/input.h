// One frame's keyboard and mouse state, filled by the window from its events.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/keys.h"

namespace quill {

enum class MouseButton : uint8_t { Left, Right, Middle };
inline constexpr std::size_t MOUSE_BUTTON_COUNT = 3;

// Plain data, so screens can be tested with a hand-made frame of input.
struct Input {
    std::array<bool, KEY_COUNT> keys_down{};      // held at the end of the frame
    std::array<bool, KEY_COUNT> keys_pressed{};   // went down this frame (first press only)
    std::array<bool, KEY_COUNT> keys_repeated{};  // went down or auto-repeated this frame
    std::array<bool, KEY_COUNT> keys_released{};  // went up this frame
    std::optional<Key> last_key_pressed;          // the last key that went down this frame
    std::u32string chars_typed;                   // text typed this frame, in order
    float mouse_x = 0.0f;                         // logical window pixels
    float mouse_y = 0.0f;
    std::array<bool, MOUSE_BUTTON_COUNT> buttons_down{};
    std::array<bool, MOUSE_BUTTON_COUNT> buttons_pressed{};
    std::array<bool, MOUSE_BUTTON_COUNT> buttons_released{};
    float wheel_x = 0.0f;  // positive: right
    float wheel_y = 0.0f;  // positive: away from the user (scroll up)
};

// Drops the per-frame edges and text; held keys, held buttons and the cursor stay.
void begin_input_frame(Input& in);

// Event folding, shared by the window and by tests that feed events by hand.
void press_key(Input& in, Key key, bool repeat);
void release_key(Input& in, Key key);
void press_button(Input& in, MouseButton b);
void release_button(Input& in, MouseButton b);
// Forgets everything held, e.g. when the window loses focus and releases are never seen.
void release_all(Input& in);

bool key_down(const Input& in, Key key);
bool key_pressed(const Input& in, Key key);
bool key_repeated(const Input& in, Key key);
bool key_released(const Input& in, Key key);
bool mouse_down(const Input& in, MouseButton b);
bool mouse_pressed(const Input& in, MouseButton b);
bool mouse_released(const Input& in, MouseButton b);
bool shift_down(const Input& in);
bool ctrl_down(const Input& in);
bool alt_down(const Input& in);

}  // namespace quill
