// One frame's keyboard and mouse state, filled by the window from its events.
#include "platform/input.h"

namespace quill {
namespace {

// A value at or past KEY_COUNT maps to slot 0, the Unknown key, so a stray code reads and writes
// that slot instead of running past the arrays.
std::size_t idx(Key k) { return static_cast<std::size_t>(k) < KEY_COUNT ? static_cast<std::size_t>(k) : 0; }
std::size_t idx(MouseButton b) { return static_cast<std::size_t>(b); }

}  // namespace

// Must run before a frame's events are folded in; otherwise the previous frame's presses, releases
// and wheel motion would still read as new.
void begin_input_frame(Input& in) {
    in.keys_pressed.fill(false);
    in.keys_repeated.fill(false);
    in.keys_released.fill(false);
    in.last_key_pressed.reset();
    in.chars_typed.clear();
    in.buttons_pressed.fill(false);
    in.buttons_released.fill(false);
    in.wheel_x = 0.0f;
    in.wheel_y = 0.0f;
}

void press_key(Input& in, Key key, bool repeat) {
    const std::size_t i = idx(key);
    // Set for the first press as well as for auto-repeats, so key_repeated is true on the initial
    // press too. A repeat returns just after this, so it never touches keys_pressed or
    // last_key_pressed.
    in.keys_repeated[i] = true;
    if (repeat) return;
    in.keys_down[i] = true;
    in.keys_pressed[i] = true;
    // A later first press in the same frame overwrites this, so only the most recent key survives.
    in.last_key_pressed = key;
}

void release_key(Input& in, Key key) {
    const std::size_t i = idx(key);
    in.keys_down[i] = false;
    // The released edge is set even when the key was not held.
    in.keys_released[i] = true;
}

void press_button(Input& in, MouseButton b) {
    in.buttons_down[idx(b)] = true;
    in.buttons_pressed[idx(b)] = true;
}

void release_button(Input& in, MouseButton b) {
    in.buttons_down[idx(b)] = false;
    in.buttons_released[idx(b)] = true;
}

// Only keys and buttons actually held get a released edge. A key that was never down therefore
// reports no release, and each held key reports exactly one.
void release_all(Input& in) {
    for (std::size_t i = 0; i < KEY_COUNT; ++i) {
        if (in.keys_down[i]) in.keys_released[i] = true;
    }
    in.keys_down.fill(false);
    for (std::size_t i = 0; i < MOUSE_BUTTON_COUNT; ++i) {
        if (in.buttons_down[i]) in.buttons_released[i] = true;
    }
    in.buttons_down.fill(false);
}

bool key_down(const Input& in, Key key) { return in.keys_down[idx(key)]; }
bool key_pressed(const Input& in, Key key) { return in.keys_pressed[idx(key)]; }
bool key_repeated(const Input& in, Key key) { return in.keys_repeated[idx(key)]; }
bool key_released(const Input& in, Key key) { return in.keys_released[idx(key)]; }
bool mouse_down(const Input& in, MouseButton b) { return in.buttons_down[idx(b)]; }
bool mouse_pressed(const Input& in, MouseButton b) { return in.buttons_pressed[idx(b)]; }
bool mouse_released(const Input& in, MouseButton b) { return in.buttons_released[idx(b)]; }
// True if either side's key is held; the same holds for ctrl_down and alt_down.
bool shift_down(const Input& in) { return key_down(in, Key::LeftShift) || key_down(in, Key::RightShift); }
bool ctrl_down(const Input& in) { return key_down(in, Key::LeftControl) || key_down(in, Key::RightControl); }
bool alt_down(const Input& in) { return key_down(in, Key::LeftAlt) || key_down(in, Key::RightAlt); }

}  // namespace quill
