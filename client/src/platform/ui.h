// What a screen works with during one frame: input in, geometry out, fonts, size and time.
#pragma once

#include <string_view>

#include "platform/draw_list.h"
#include "platform/input.h"
#include "platform/text.h"

namespace quill {

// Owned by the window; a test can make one without any window and call a screen with it.
struct Ui {
    DrawList dl;
    Input input;
    TextCache text;
    float width = 1200.0f;    // logical window size this frame
    float height = 800.0f;
    float frame_time = 0.0f;  // seconds since the previous frame
    double elapsed = 0.0;     // seconds since the window opened
};

inline void clear_background(Ui& ui, Color c) { clear_background(ui.dl, c); }
inline TextDimensions measure_text(Ui& ui, std::string_view text, float size, FontFace face = FontFace::Sans) {
    return measure_text(ui.text, text, size, face);
}
inline void draw_text(Ui& ui, std::string_view text, float x, float y, float size, Color c,
                      FontFace face = FontFace::Sans) {
    draw_text(ui.dl, ui.text, text, x, y, size, c, face);
}
inline bool key_pressed(const Ui& ui, Key k) { return key_pressed(ui.input, k); }
inline bool key_down(const Ui& ui, Key k) { return key_down(ui.input, k); }
inline bool mouse_pressed(const Ui& ui, MouseButton b) { return mouse_pressed(ui.input, b); }
inline bool mouse_down(const Ui& ui, MouseButton b) { return mouse_down(ui.input, b); }

// True when the cursor lies in the rectangle, edges included.
inline bool mouse_in_rect(const Ui& ui, float x, float y, float w, float h) {
    const float mx = ui.input.mouse_x;
    const float my = ui.input.mouse_y;
    return mx >= x && mx <= x + w && my >= y && my <= y + h;
}

}  // namespace quill
