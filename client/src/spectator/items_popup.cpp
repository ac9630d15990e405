// One seat's economy and collected items, opened from the bet panel's seat rows.
#include "spectator/items_popup.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "render/player_colors.h"
#include "spectator/panel_text.h"
#include "spectator/spectator_colors.h"

namespace quill {

namespace {

constexpr Color POPUP_FILL = rgb8(12, 14, 20, 248);
constexpr Color POPUP_EDGE = rgb8(60, 80, 130);
constexpr Color ECONOMY_TEXT = rgb8(200, 205, 215);
constexpr Color ITEMS_RULE = rgb8(45, 50, 65);
constexpr Color NO_ITEMS = rgb8(100, 105, 120);
constexpr Color ITEMS_HEADER = rgb8(150, 155, 170);
constexpr Color CLOSE_HINT = rgb8(80, 85, 100);
// Panel width in px; the name fit (ITEMS_PANEL_W - 34) and the item rows' right end at x + 260 are
// measured against it.
constexpr float ITEMS_PANEL_W = 270.0f;
constexpr float POPUP_TOP = 50.0f;

}  // namespace

// rfind finds the last " (", so "Armor (x) (Legendary)" gives "Armor (x)". The result views the
// caller's text, so that text must outlive it.
std::string_view item_shown_text(std::string_view item) {
    const size_t cut = item.rfind(" (");
    return cut == std::string_view::npos ? item : item.substr(0, cut);
}

// Tests the full text, not the shown part, so "Odd (Mythic)" is cut to "Odd" by item_shown_text
// but still gets the common grey.
Color item_rarity_color(std::string_view item) {
    if (item.ends_with("(Legendary)")) return rgb8(255, 185, 40);
    if (item.ends_with("(Rare)")) return rgb8(90, 150, 255);
    if (item.ends_with("(Uncommon)")) return rgb8(80, 200, 100);
    return rgb8(170, 172, 185);
}

void draw_player_items_popup(Ui& ui, const GameView& view, size_t seat, std::span<const std::string> names) {
    const std::string name = seat_label(names, seat);
    // The mask keeps the palette index in 0..7, so seat 9 takes the colour of seat 1.
    const Color accent = PLAYER_COLORS[seat & 7];
    // Leaves 310 px on the right plus a 6 px gap: for a 1200-px-wide Ui, x = 1200 - 310 - 270 - 6
    // = 614.
    const float x = ui.width - 310.0f - ITEMS_PANEL_W - 6.0f;
    // Grows with the window up to 520 px: for a 600-px-high Ui, min(530, 520) = 520.
    const float panel_h = std::min(ui.height - 70.0f, 520.0f);
    fill_rect(ui.dl, x, POPUP_TOP, ITEMS_PANEL_W, panel_h, POPUP_FILL);
    stroke_rect(ui.dl, x, POPUP_TOP, ITEMS_PANEL_W, panel_h, 1.5f, POPUP_EDGE);
    fill_rect(ui.dl, x, POPUP_TOP, ITEMS_PANEL_W, 3.0f, accent);
    fill_rect(ui.dl, x + 10.0f, 58.0f, 10.0f, 10.0f, accent);
    draw_text(ui, fit_text(ui.text, name, 14.0f, ITEMS_PANEL_W - 34.0f), x + 24.0f, 68.0f, 14.0f, accent);  // the feed's

    // Seats are u8 on the wire; a larger index is no seat of the match and reads empty.
    const bool real_seat = seat <= UINT8_MAX;
    // For a seat past 255, p is a placeholder that is never read. Every use below is guarded by
    // real_seat.
    const PlayerId p = static_cast<PlayerId>(real_seat ? seat : 0);
    const int32_t hematite = real_seat ? view.player_resources(p) : 0;
    const size_t units = real_seat ? view.units_owned(p) : 0;
    const size_t buildings = real_seat ? view.buildings_owned(p) : 0;
    draw_text(ui, "Hem: " + std::to_string(hematite) + "  U: " + std::to_string(units) + "  B: " + std::to_string(buildings), x + 10.0f, 84.0f, 12.0f,
              ECONOMY_TEXT);
    draw_line(ui.dl, x + 8.0f, 100.0f, x + 260.0f, 100.0f, 1.0f, ITEMS_RULE);

    // The span does not own the items; it views the view's list, which must stay alive while
    // drawing.
    const std::span<const std::string> items =
        real_seat ? std::span<const std::string>(view.player_buffs(p).collected_items) : std::span<const std::string>();
    if (items.empty()) {
        draw_text(ui, "No items collected", x + 10.0f, 108.0f, 12.0f, NO_ITEMS);
    } else {
        draw_text(ui, "Items (" + std::to_string(items.size()) + ")", x + 10.0f, 108.0f, 12.0f, ITEMS_HEADER);
        float yi = 122.0f;
        for (const std::string& item : items) {
            // A row is drawn only if it ends above the close hint's baseline. With panel_h 520 the
            // limit is 562, so rows sit at 122 through 542 (31 rows); 556 + 14 = 570 stops the
            // loop.
            if (!(yi + 14.0f <= POPUP_TOP + panel_h - 8.0f)) break;
            const Color c = item_rarity_color(item);
            // A 4-px rarity square sitting just above the text's baseline.
            fill_rect(ui.dl, x + 10.0f, yi - 4.0f, 4.0f, 4.0f, c);
            draw_text(ui, item_shown_text(item), x + 18.0f, yi, 11.5f, c);
            yi += 14.0f;
        }
    }
    // Always drawn at the bottom, whether items were cut or not: 50 + 520 - 8 = 562 for a 520-px
    // panel.
    draw_text(ui, "Click again to close", x + 10.0f, POPUP_TOP + panel_h - 8.0f, 10.0f, CLOSE_HINT);
}

}  // namespace quill
