// Join-game screen: play in person or through a bot, before queueing.
#include "screens/pre_queue.h"

#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// Paths of up to 60 bytes are shown whole; longer ones keep their last 57 bytes behind "...", so
// the result is never more than 60 bytes (57 + 3).
constexpr size_t PATH_SHOWN_BYTES = 60;
constexpr size_t PATH_TAIL_BYTES = 57;

// The small "<" and ">" buttons beside the name box.
bool arrow_button(Ui& ui, std::string_view label, float x, float y) {
    // The arrow buttons are 32 by 44, the same height as the 44-pixel name box beside them.
    constexpr float W = 32.0f;
    constexpr float H = 44.0f;
    // The fill turns to the hover colour while the mouse is over the button.
    fill_rect(ui.dl, x, y, W, H, mouse_in_rect(ui, x, y, W, H) ? BUTTON_FILL_HOVER : BUTTON_FILL);
    stroke_rect(ui.dl, x, y, W, H, 1.5f, BUTTON_OUTLINE);
    draw_text(ui, label, x + 9.0f, y + 28.0f, 20.0f, TEXT_LIGHT);
    return button_clicked(ui, x, y, W, H);
}

}  // namespace

std::string shorten_bot_path(const std::string& path) {
    // The limit counts bytes, not characters, so a path of 30 two-byte characters (60 bytes) is
    // still shown whole.
    if (path.size() <= PATH_SHOWN_BYTES) return path;
    // A 61-byte path gives start 4, keeping bytes 4 to 60. The loop below only moves start
    // forward, so the tail can come out shorter than 57 bytes.
    size_t start = path.size() - PATH_TAIL_BYTES;
    // Never start inside a UTF-8 sequence: skip its continuation bytes.
    while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) start += 1;
    // If every byte from start to the end is a continuation byte, start reaches the end and the
    // result is just "...".
    return "..." + path.substr(start);
}

PreQueueResult update_pre_queue(PreQueueState& s, Ui& ui) {
    // This runs before n is read, so n and the bounds below count whatever s.bots holds after
    // take_bots.
    take_bots(s.bots_scan, s.bots);
    clear_background(ui, MENU_BACKGROUND);
    const float w = ui.width;
    const float h = ui.height;
    const size_t n = s.bots.size();
    // The choice ranges from 0 to n. A shorter list can leave it past the end, so it falls back to
    // Human and s.bots[s.choice - 1] stays in range.
    if (s.choice > n) s.choice = 0;
    draw_centred_text(ui, "JOIN GAME", 0.22f * h, 40.0f, TEXT_LIGHT);
    draw_centred_text(ui, "Select how you want to play this game.", 0.22f * h + 46.0f, 16.0f, TEXT_DIM);
    const float row = 0.42f * h;
    draw_text(ui, "Playing as:", w / 2.0f - 200.0f, row + 28.0f, 18.0f, TEXT_LIGHT);

    // The name is taken before either arrow is handled, so a click shows its new name only on the
    // next frame.
    const std::string shown = s.choice == 0 ? std::string("Human") : s.bots[s.choice - 1].name;
    // Adding n modulo n + 1 steps back by one without unsigned underflow. With n = 2, choice 0
    // goes to 2 and 1 goes to 0; with n = 0 it stays 0.
    if (arrow_button(ui, "<", w / 2.0f - 116.0f, row)) s.choice = (s.choice + n) % (n + 1);

    const float box_x = w / 2.0f - 80.0f;
    fill_rect(ui.dl, box_x, row, 220.0f, 44.0f, BUTTON_FILL);
    stroke_rect(ui.dl, box_x, row, 220.0f, 44.0f, 1.5f, BUTTON_OUTLINE);
    const TextDimensions d = measure_text(ui, shown, 18.0f);
    // The name is centred in the 220-wide box on box_x + 110.
    draw_text(ui, shown, box_x + 110.0f - d.width / 2.0f, row + 28.0f, 18.0f, TEXT_LIGHT);

    // With n = 2, ">" moves 2 to 0.
    if (arrow_button(ui, ">", w / 2.0f + 144.0f, row)) s.choice = (s.choice + 1) % (n + 1);

    std::optional<std::string> bot_path;
    // Unlike the name, the path is read after the arrows, so it already belongs to the new choice.
    if (s.choice > 0) {
        bot_path = s.bots[s.choice - 1].path;
        draw_centred_text(ui, shorten_bot_path(*bot_path), row + 58.0f, 12.0f, TEXT_DIM);
    }

    if (draw_menu_button(ui, "Accept", w / 2.0f - 150.0f, 0.62f * h, 300.0f, 50.0f)) {
        // bot_path is empty when Human is chosen.
        return PreQueueResult::Accept{s.user_id, s.display_name, std::move(bot_path)};
    }
    if (draw_menu_button(ui, "Back", w / 2.0f - 150.0f, 0.62f * h + 62.0f, 300.0f, 50.0f) ||
        key_pressed(ui, Key::Escape)) {
        return PreQueueResult::Back{};
    }
    // Nothing was pressed this frame, so the screen stays.
    return PreQueueResult::Stay{};
}

}  // namespace quill
