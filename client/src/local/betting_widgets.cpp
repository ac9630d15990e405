// A seat's line, the raise box and the typed raise of the betting rounds.
#include "local/betting_widgets.h"

#include <charconv>
#include <utility>

#include "local/pregame.h"
#include "render/player_colors.h"
#include "ui/digit_field.h"
#include "ui/fit_text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {

// Returns 100 for an empty box or text that is not a number. It also returns 100 for a number
// followed by other characters ("12x", where end stops short) and for one outside int32
// (result_out_of_range). A leading minus is parsed, so "-5" gives -5.
int32_t typed_raise_amount(const std::string& text) {
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 100;
    return v;
}

void draw_raise_box(Ui& ui, float x, float y, float h, const std::string& text, bool focused) {
    fill_rect(ui.dl, x, y, RAISE_BOX_W, h, BUTTON_FILL);
    stroke_rect(ui.dl, x, y, RAISE_BOX_W, h, 1.5f, focused ? HIGHLIGHT_YELLOW : BUTTON_OUTLINE);
    // The box turns red whenever raise_refusal gives a reason, the same test the Raise button
    // applies before raising.
    const bool refused = !raise_refusal(text, MAX_RAISE_DIGITS).empty();
    draw_text(ui, fit_text(ui.text, text.empty() ? "100" : text, 16.0f, RAISE_BOX_W - 8.0f), x + 4.0f, y + 24.0f, 16.0f,
              refused ? RAISE_REFUSED : TEXT_LIGHT);
}

void draw_human_bet_controls(Ui& ui, BettingState& round, std::vector<std::string>& log,
                             std::string& raise_text, bool& raise_focused, float cx, float ya,
                             bool raise_keeps_focus) {
    // Read before this frame's click can change the focus, so F and C follow the focus the frame
    // began with, while All-In below reads raise_focused after it.
    const bool typing = raise_focused;
    // Buttons are drawn and read whatever the turn; human_to_act gates only the action, so a press
    // out of turn does nothing.
    if ((draw_menu_button(ui, "Fold (F)", cx - 232.0f, ya, 110.0f, BET_CONTROL_H) ||
         (!typing && key_pressed(ui, Key::F))) && human_to_act(round)) {
        log.push_back("You folded.");
        round.process_action(BET_FOLD, 0);
    }
    const int32_t c = round.call_amount();
    const std::string call_label = c > 0 ? "Call " + std::to_string(c) + " (C)" : "Check (C)";
    if ((draw_menu_button(ui, call_label, cx - 114.0f, ya, 110.0f, BET_CONTROL_H) ||
         (!typing && key_pressed(ui, Key::C))) && human_to_act(round)) {
        log.push_back(c > 0 ? "You called " + std::to_string(c) + "." : "You checked.");
        round.process_action(BET_CHECK_OR_CALL, 0);
    }

    const float bx = cx + 4.0f;
    if (mouse_pressed(ui, MouseButton::Left)) {
        const float mx = ui.input.mouse_x;
        if (mouse_in_rect(ui, bx, ya, RAISE_BOX_W, BET_CONTROL_H)) raise_focused = true;
        else if (!raise_keeps_focus || !(mx >= bx && mx <= bx + 110.0f)) raise_focused = false;
    }
    // Edited before the box is drawn, so this frame already shows the keys just typed.
    if (raise_focused) edit_chips_field(raise_text, ui, MAX_RAISE_CHARS);
    draw_raise_box(ui, bx, ya, BET_CONTROL_H, raise_text, raise_focused);

    if (draw_menu_button(ui, "Raise", cx + 68.0f, ya, 46.0f, BET_CONTROL_H) && human_to_act(round)) {
        // What was typed is raised, or nothing: never another amount.
        if (std::string refusal = raise_refusal(raise_text, MAX_RAISE_DIGITS); !refusal.empty()) {
            log.push_back(std::move(refusal));
        } else {
            const int32_t amount = typed_raise_amount(raise_text);
            log.push_back("You raised by " + std::to_string(amount) + ".");
            round.process_action(BET_RAISE, amount);
            // Cleared and unfocused after a raise, so F, C and A act as keys again.
            raise_text.clear();
            raise_focused = false;
        }
    }
    if ((draw_menu_button(ui, "All-In (A)", cx + 122.0f, ya, 110.0f, BET_CONTROL_H) ||
         (!raise_focused && key_pressed(ui, Key::A))) && human_to_act(round)) {
        log.push_back("You went all-in (" + std::to_string(round.seats[round.to_act].stack) + ").");
        round.process_action(BET_ALL_IN, 0);
    }
}

void draw_betting_seat(Ui& ui, float x, float y, const BettingSeat& seat, uint64_t label) {
    // label & 7 keeps the colour index in 0 to 7, and the name counts from 1, so label 0 reads P1.
    fill_rect(ui.dl, x, y, 12.0f, 12.0f, PLAYER_COLORS[label & 7]);
    const std::string name = seat.is_human ? "You" : "P" + std::to_string(label + 1);
    draw_text(ui, name + ": " + std::to_string(seat.committed) + " (" + std::string(seat_status_text(seat.status)) + ")",
              x + 16.0f, y + 11.0f, 16.0f, seat.status == SeatStatus::Folded ? TEXT_DIM : TEXT_LIGHT);
}

}  // namespace quill
