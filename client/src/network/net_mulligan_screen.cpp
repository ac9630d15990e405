// The network mulligan: five starting-item cards, up to two marked for a reroll, and the button.
#include "network/net_mulligan_screen.h"

#include <algorithm>
#include <string>

#include "hud/item_card.h"
#include "network/net_draw.h"
#include "network/pregame_minimap.h"
#include "ui/widgets.h"

namespace quill {
namespace {

constexpr Color MULLIGAN_BACKGROUND = rgb255(10, 10, 15);

// Counts the cards currently marked for a reroll.
size_t marked_count(const NetMulliganState& m) {
    return static_cast<size_t>(std::count(m.selected.begin(), m.selected.end(), true));
}

}  // namespace

void draw_mulligan_screen(Ui& ui, NetMulliganState& mulligan, Outbox& out, const GameMap* map, uint8_t my_id) {
    clear_background(ui, MULLIGAN_BACKGROUND);
    const float cx = ui.width / 2.0f;
    draw_text_centred(ui, "MULLIGAN PHASE", cx, 38.0f, 32.0f, NET_LIGHT);
    draw_text_centred(ui,
                      "Select up to 2 cards to reroll. Cost: " + std::to_string(MULLIGAN_REROLL_COST) +
                          " each (goes to pot).",
                      cx, 64.0f, 16.0f, NET_GREY);
    if (map != nullptr) draw_pregame_minimap(ui, *map, my_id);

    const float y0 = ui.height / 2.0f - 75.0f;
    // Never more than MULLIGAN_CARDS cards are drawn, and fewer when fewer items arrived.
    const size_t cards = std::min(mulligan.items.size(), MULLIGAN_CARDS);
    for (size_t k = 0; k < cards; ++k) {
        const StartingItem& item = mulligan.items[k];
        // Card k sits at cx - 249 + 102k, so five cards run from cx - 249 to cx + 159.
        const float x = cx - 249.0f + 102.0f * static_cast<float>(k);
        // draw_item_card is true on a click; an unclicked card changes nothing.
        if (!draw_item_card(ui, item.kind, static_cast<uint8_t>(item.rarity), mulligan.selected[k], x, y0)) continue;
        if (mulligan.selected[k]) {
            mulligan.selected[k] = false;
        } else if (marked_count(mulligan) < MULLIGAN_MAX_REROLLS) {
            mulligan.selected[k] = true;
        }
    }

    // Counted after the clicks, so the totals and the button label reflect this frame's toggles.
    const size_t t = marked_count(mulligan);
    draw_text_centred(ui,
                      "Selected: " + std::to_string(t) + "/2  |  Cost: " +
                          std::to_string(static_cast<int32_t>(t) * MULLIGAN_REROLL_COST),
                      cx, y0 + 152.0f, 18.0f, NET_YELLOW);
    draw_text_centred(ui, "Bankroll: " + std::to_string(mulligan.bankroll), cx, y0 + 174.0f, 16.0f, NET_LIGHT);

    const std::string label = t > 0 ? "Reroll " + std::to_string(t) + " card(s) & Continue" : "Accept (Keep All)";
    if (draw_menu_button(ui, label, cx - 130.0f, y0 + 194.0f, 260.0f, 38.0f)) {
        // A reroll leaves `submitted` unset; only keeping sets it, which shows the waiting line.
        if (t > 0) {
            cmsg::MulliganReroll reroll;
            for (size_t k = 0; k < MULLIGAN_CARDS; ++k) {
                if (mulligan.selected[k]) reroll.indices.push_back(static_cast<uint8_t>(k));
            }
            out.push_back(std::move(reroll));
        } else {
            mulligan.submitted = true;
            out.push_back(cmsg::MulliganKeep{});
        }
        // Cleared after either message, so the next frame starts with nothing marked.
        mulligan.selected = {};
    }
    if (mulligan.submitted) draw_text_centred(ui, "Waiting for other players...", cx, y0 + 246.0f, 18.0f, NET_GREY);
}

}  // namespace quill
