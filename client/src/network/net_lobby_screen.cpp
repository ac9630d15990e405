// The network lobby while seats fill: one row per seat and the count of connected humans.
#include "network/net_lobby_screen.h"

#include <algorithm>
#include <string>

#include "network/net_draw.h"

namespace quill {
namespace {

// The row fills carry alpha: 200 for the player's own row and 160 for other rows.
constexpr Color LOBBY_BACKGROUND = rgb255(10, 10, 18);
constexpr Color ROW_OWN = rgb255(30, 50, 70, 200);
constexpr Color ROW_OTHER = rgb255(20, 22, 30, 160);
constexpr Color LOBBY_ROW_EDGE = rgb255(60, 65, 80);
constexpr Color SLOT_TEXT = rgb255(160, 160, 170);
constexpr Color AI_TEXT = rgb255(150, 180, 150);
constexpr Color YOU_TEXT = rgb255(120, 200, 255);
constexpr Color CONNECTED_TEXT = rgb255(100, 220, 100);
constexpr Color WAITING_TEXT = rgb255(120, 120, 130);
constexpr Color COUNT_TEXT = rgb255(150, 150, 160);
// The distance between row tops: a 35-pixel row plus a 3-pixel gap.
constexpr float ROW_STEP = 38.0f;

}  // namespace

void draw_network_lobby(Ui& ui, uint8_t my_id, uint8_t host, std::span<const uint8_t> connected,
                        const std::vector<bool>& ai_slots, uint8_t needed) {
    clear_background(ui, LOBBY_BACKGROUND);
    const float cx = ui.width / 2.0f;
    draw_text_centred(ui, "LOBBY", cx, 0.1f * ui.height, 36.0f, NET_WHITE);
    // Two rows are drawn even when ai_slots is empty or holds one flag.
    const size_t rows = std::max<size_t>(ai_slots.size(), 2);
    const float top0 = 0.18f * ui.height;
    for (size_t i = 0; i < rows; ++i) {
        const float top = top0 + ROW_STEP * static_cast<float>(i);
        if (top > ui.height) break;  // rows below the window would draw nothing visible
        // The seat index is compared with my_id directly, so only one row can be the player's own.
        const bool own = i == my_id;
        fill_rect(ui.dl, cx - 190.0f, top, 380.0f, 35.0f, own ? ROW_OWN : ROW_OTHER);
        stroke_rect(ui.dl, cx - 190.0f, top, 380.0f, 35.0f, 1.0f, LOBBY_ROW_EDGE);
        const float y = top + 24.0f;
        const std::string number = std::to_string(i + 1);
        draw_text(ui, "Slot " + number, cx - 178.0f, y, 17.0f, SLOT_TEXT);
        const bool host_row = i == host;
        // The checks run in order: the AI flag, then the player's own seat, then presence in
        // connected, else "Waiting...". An AI-flagged seat shows "AI Bot" even when it is the
        // player's own.
        if (i < ai_slots.size() && ai_slots[i]) {
            draw_text(ui, "AI Bot", cx - 90.0f, y, 17.0f, AI_TEXT);
        } else if (own) {
            draw_text(ui, "Player " + number + (host_row ? " (you - host)" : " (you)"), cx - 90.0f, y, 17.0f, YOU_TEXT);
        } else if (std::find(connected.begin(), connected.end(), i) != connected.end()) {
            draw_text(ui, "Player " + number + (host_row ? " (host)" : ""), cx - 90.0f, y, 17.0f, CONNECTED_TEXT);
        } else {
            draw_text(ui, "Waiting...", cx - 90.0f, y, 17.0f, WAITING_TEXT);
        }
    }
    // The count line uses rows, not the rows actually drawn, so its place does not move when the
    // loop breaks early. It is 16 pixels below the top of the row that would come next.
    draw_text_centred(ui, "Human slots: " + std::to_string(connected.size()) + "/" + std::to_string(needed), cx,
                      static_cast<float>(rows) * ROW_STEP + top0 + 16.0f, 16.0f, COUNT_TEXT);
}

// Example: with needed 2 and connected 1, this reads "Waiting for players... (1/2)". Once
// connected reaches 2 or more, it reads "Starting game...".
void draw_lobby_status(Ui& ui, size_t connected, uint8_t needed) {
    const std::string text = connected >= needed ? "Starting game..."
                                                 : "Waiting for players... (" + std::to_string(connected) + "/" +
                                                       std::to_string(needed) + ")";
    draw_text_centred(ui, text, ui.width / 2.0f, 0.85f * ui.height, 18.0f, NET_GREY);
}

}  // namespace quill
