// One seat's economy and collected items, opened from the bet panel's seat rows.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "view/game_view.h"

namespace quill {

// An item text without its " (rarity)" ending: the part before the last " (", else the whole.
std::string_view item_shown_text(std::string_view item);
// By the end of the full text: Legendary, Rare, Uncommon, else the common grey.
Color item_rarity_color(std::string_view item);

// A 270-px panel just left of the bet panel: the seat's name in its colour, "Hem: {}  U: {}  B: {}",
// then its items while they fit above the panel's bottom. A seat past the names reads "P{s+1}";
// any seat index is safe (the view answers defaults past its lists).
void draw_player_items_popup(Ui& ui, const GameView& view, size_t seat, std::span<const std::string> names);

}  // namespace quill
