// Test helpers for the heads-up display: small matches and lookups in the recorded frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill::hud_test {

using testing_ui::click;
using testing_ui::find_text;
using testing_ui::hover;

// Two seats (or more), no buildings, no units, 200 Hematite each.
inline GameState bare_match(uint32_t seats = 2) {
    GameState s = test::empty_state(seats);
    s.units.clear();
    return s;
}

// Every text run of the frame, in drawing order.
inline std::vector<std::string> texts_of(const DrawList& dl) {
    std::vector<std::string> out;
    for (const TextRun& t : dl.texts) out.push_back(t.text);
    return out;
}

inline const TextRun* text_starting(const DrawList& dl, std::string_view prefix) {
    for (const TextRun& t : dl.texts) {
        if (t.text.starts_with(prefix)) return &t;
    }
    return nullptr;
}

inline bool same_color(Color8 got, Color want) { return got == to_color8(want); }

// Filled rectangles exactly at (x, y, w, h).
inline size_t rects_at(const DrawList& dl, float x, float y, float w, float h) {
    size_t n = 0;
    for (const Shape& s : dl.shapes) {
        if (s.kind == ShapeKind::Rect && s.p[0] == x && s.p[1] == y && s.p[2] == w && s.p[3] == h) n += 1;
    }
    return n;
}

inline size_t shapes_of_kind(const DrawList& dl, ShapeKind kind) {
    size_t n = 0;
    for (const Shape& s : dl.shapes) n += s.kind == kind ? 1 : 0;
    return n;
}

}  // namespace quill::hud_test
