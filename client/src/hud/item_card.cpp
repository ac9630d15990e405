// A starting item as a small card.
#include "hud/item_card.h"

#include <array>

#include "hud/hud_style.h"

namespace quill {
namespace {

constexpr Color ITEM_CARD_FILL{0.1f, 0.1f, 0.15f, 1.0f};
constexpr Color CARD_CROSS{0.9f, 0.16f, 0.22f, 1.0f};
constexpr Color UNKNOWN_RARITY{0.5f, 0.5f, 0.5f, 1.0f};
// Indexed by the rarity byte 0..3 in the same order as RARITY_NAMES; item_rarity_color and
// item_rarity_label guard the index.
constexpr std::array<Color, ITEM_RARITY_COUNT> RARITY_COLORS{{
    {0.5f, 0.5f, 0.55f, 1.0f},
    {0.3f, 0.9f, 0.3f, 1.0f},
    {0.3f, 0.5f, 1.0f, 1.0f},
    {1.0f, 0.85f, 0.2f, 1.0f},
}};
constexpr std::array<std::string_view, ITEM_RARITY_COUNT> RARITY_NAMES{"Common", "Uncommon", "Rare", "Legendary"};

}  // namespace

std::vector<std::string_view> wrap_item_description(std::string_view text) {
    std::vector<std::string_view> lines;
    std::string_view rest = text;
    // Stops when the text is used up or seven lines exist; anything left over is dropped.
    while (!rest.empty() && lines.size() < ITEM_CARD_MAX_LINES) {
        size_t end = rest.size();
        if (rest.size() > ITEM_CARD_LINE_BYTES) {
            // Example: for "abcdefg  hijklmn" the first 12 bytes are "abcdefg  hij", whose last
            // space is at index 8, so the line is "abcdefg " and the rest starts at the second
            // space.
            const size_t space = rest.substr(0, ITEM_CARD_LINE_BYTES).rfind(' ');
            end = space == std::string_view::npos ? ITEM_CARD_LINE_BYTES : space;
        }
        lines.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
        // Only one space is skipped, so further spaces stay at the start of the next line.
        if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return lines;
}

Color item_rarity_color(uint8_t rarity) {
    return rarity < RARITY_COLORS.size() ? RARITY_COLORS[rarity] : UNKNOWN_RARITY;
}

std::string_view item_rarity_label(uint8_t rarity) {
    return rarity < RARITY_NAMES.size() ? RARITY_NAMES[rarity] : std::string_view("Unknown");
}

// The fill and border come first, so the text lands on top. Lines start 20 below the top and step
// 15, each centred by its measured width at size 13.
bool draw_item_card(Ui& ui, const ItemKind& item, uint8_t rarity, bool marked, float x, float y) {
    const Color c = item_rarity_color(rarity);
    fill_rect(ui.dl, x, y, ITEM_CARD_WIDTH, ITEM_CARD_HEIGHT, ITEM_CARD_FILL);
    stroke_rect(ui.dl, x, y, ITEM_CARD_WIDTH, ITEM_CARD_HEIGHT, 3.0f, c);

    const std::string description = item.description();
    float line_y = y + 20.0f;
    for (const std::string_view line : wrap_item_description(description)) {
        const float w = measure_text(ui, line, 13.0f).width;
        draw_text(ui, line, x + (ITEM_CARD_WIDTH - w) / 2.0f, line_y, 13.0f, HUD_WHITE);
        line_y += 15.0f;
    }

    const std::string_view name = item_rarity_label(rarity);
    const float name_w = measure_text(ui, name, 12.0f).width;
    // Right-aligns the rarity name 4 pixels inside the right edge, on a baseline 6 above the
    // bottom, in the border's colour.
    draw_text(ui, name, x + ITEM_CARD_WIDTH - name_w - 4.0f, y + ITEM_CARD_HEIGHT - 6.0f, 12.0f, c);

    if (marked) {
        draw_line(ui.dl, x, y, x + ITEM_CARD_WIDTH, y + ITEM_CARD_HEIGHT, 2.5f, CARD_CROSS);
        draw_line(ui.dl, x + ITEM_CARD_WIDTH, y, x, y + ITEM_CARD_HEIGHT, 2.5f, CARD_CROSS);
    }
    // The whole 90 x 130 rectangle counts as the hit area, and only a frame in which the left
    // button is pressed returns true.
    return mouse_in_rect(ui, x, y, ITEM_CARD_WIDTH, ITEM_CARD_HEIGHT) && mouse_pressed(ui, MouseButton::Left);
}

}  // namespace quill
