// Test helpers: hand-made frames of input and lookups in what a screen drew.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace quill::testing_ui {

// The middle of the 1,200-wide window, where centred panels sit.
inline constexpr float CX = 600.0f;

// Starts a new frame: empty draw list, no input edges, the cursor at (x, y).
inline void hover(Ui& ui, float x, float y) {
    reset_draw_list(ui.dl);
    begin_input_frame(ui.input);
    ui.input.mouse_x = x;
    ui.input.mouse_y = y;
}

// A new frame in which the left button goes down at (x, y).
inline void click(Ui& ui, float x, float y) {
    hover(ui, x, y);
    press_button(ui.input, MouseButton::Left);
}

// A new frame in which `key` goes down (and is the last key pressed).
inline void press(Ui& ui, Key key) {
    hover(ui, ui.input.mouse_x, ui.input.mouse_y);
    press_key(ui.input, key, false);
}

inline const TextRun* find_text(const DrawList& dl, std::string_view text) {
    for (const TextRun& t : dl.texts) {
        if (t.text == text) return &t;
    }
    return nullptr;
}

// The first text that holds `part`.
inline const TextRun* find_text_holding(const DrawList& dl, std::string_view part) {
    for (const TextRun& t : dl.texts) {
        if (t.text.find(part) != std::string::npos) return &t;
    }
    return nullptr;
}

// Where a text's pixels run from and to, measured as the window draws it.
struct TextExtent {
    float left = 0.0f;
    float right = 0.0f;
};
inline TextExtent text_extent(Ui& ui, const TextRun& t) {
    const float w = measure_text(ui, t.text, t.size, t.mono ? FontFace::Mono : FontFace::Sans).width;
    return {t.x, t.x + w};
}

// Shapes of a kind whose first four parameters are (x, y, w, h).
inline std::vector<const Shape*> shapes_at(const DrawList& dl, ShapeKind kind, float x, float y, float w, float h) {
    std::vector<const Shape*> out;
    for (const Shape& s : dl.shapes) {
        if (s.kind == kind && s.p[0] == x && s.p[1] == y && s.p[2] == w && s.p[3] == h) out.push_back(&s);
    }
    return out;
}

}  // namespace quill::testing_ui
