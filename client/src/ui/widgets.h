// Immediate-mode buttons: each draws itself and reports a click in the same call.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace quill {

// A click is the left button going down this frame with the cursor over the rectangle,
// edges included. Nothing is consumed: overlapping buttons all see the same press.
bool button_clicked(const Ui& ui, float x, float y, float w, float h);

// Large menu button: label at size 20, centred.
bool draw_menu_button(Ui& ui, std::string_view label, float x, float y, float w, float h);

// As draw_menu_button with the label at size 16; when active it is drawn in the active
// fill with the highlighted outline (and still reports clicks).
bool draw_menu_button_active(Ui& ui, std::string_view label, bool active, float x, float y, float w, float h);

// Small panel button of the match screens: optional hotkey text at the left, label at 15.
bool draw_button(Ui& ui, std::string_view label, std::optional<std::string_view> hotkey, bool active, float x,
                 float y, float w, float h);
// Catches calls written with the flag last (label, hotkey, x, y, w, h, active).
template <typename T>
    requires(!std::same_as<T, bool>)
bool draw_button(Ui&, std::string_view, std::optional<std::string_view>, T, float, float, float, float) = delete;

}  // namespace quill
