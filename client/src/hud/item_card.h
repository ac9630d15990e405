// A starting item as a 90 x 130 card for the mulligan screens; reports a click on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "sim/entity.h"

namespace quill {

inline constexpr float ITEM_CARD_WIDTH = 90.0f;
inline constexpr float ITEM_CARD_HEIGHT = 130.0f;
inline constexpr size_t ITEM_CARD_LINE_BYTES = 12;
inline constexpr size_t ITEM_CARD_MAX_LINES = 7;

// Lines of at most 12 bytes: while more than 12 bytes remain, a line ends just before the last
// space among the next 12 (or after all 12 when there is none), and one space at the start of
// the next line is skipped. At most seven lines; the rest of a longer text is dropped. Views
// into `text`.
std::vector<std::string_view> wrap_item_description(std::string_view text);

// Rarity colour and name; a byte above 3 (possible from the wire) gets a neutral grey and
// "Unknown" instead of reading past the four-entry tables.
Color item_rarity_color(uint8_t rarity);
std::string_view item_rarity_label(uint8_t rarity);

// Draws the card with its top-left corner at (x, y) and a red cross when marked; true in
// the frame the left button goes down over the card, border included.
bool draw_item_card(Ui& ui, const ItemKind& item, uint8_t rarity, bool marked, float x, float y);

}  // namespace quill
