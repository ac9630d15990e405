// Single-player lobby: seats, scenario preset and seed of a local match.
#include "screens/lobby.h"

#include <algorithm>
#include <string>

#include "local/bankrolls.h"
#include "local/match_build.h"
#include "local/pregame.h"
#include "screens/app_state.h"
#include "ui/centred_text.h"
#include "ui/digit_field.h"
#include "ui/palette.h"
#include "ui/ui_rng.h"
#include "ui/widgets.h"

namespace quill {
namespace {

// Outlines the seed box while it has focus and the preset box while its list is open.
constexpr Color TEXT_YELLOW{1.0f, 1.0f, 0.3f, 1.0f};

// An empty seed text draws a fresh random u32; any other text goes through parse_seed_text.
// Bankrolls are prepared for the seat count before either branch, so a quick start also leaves
// them set. The betting branch dereferences bankrolls and so depends on prepare_bankrolls having
// filled it.
std::optional<AppState> start_game(const CreateLobbyState& s, std::optional<SessionBankrolls>& bankrolls) {
    const uint64_t seed = s.seed_text.empty() ? uint64_t{ui_rand_u32()} : parse_seed_text(s.seed_text);
    // Only the filled seats, in lobby order, make up the match, so lobby seats 0 and 3 become
    // match seats 0 and 1.
    std::vector<PlayerSlotType> slots = active_slots(s.slots);
    prepare_bankrolls(bankrolls, slots.size());
    if (is_betting_preset(s.preset))
        return AppState::BettingLobby{deal_pregame(std::move(slots), s.preset, seed, *bankrolls)};
    return AppState::InGame{build_quick_start_match(slots, s.preset, seed)};
}

void draw_seed_field(CreateLobbyState& s, Ui& ui, float cx) {
    const float x = cx - 100.0f;
    constexpr float Y = 466.0f;
    draw_text(ui, "Seed:", cx - 200.0f, 488.0f, 20.0f, TEXT_LIGHT);
    // Any left press decides focus again: a press inside the box focuses it, and one anywhere else
    // removes focus.
    if (mouse_pressed(ui, MouseButton::Left)) s.seed_focused = mouse_in_rect(ui, x, Y, 200.0f, 32.0f);
    fill_rect(ui.dl, x, Y, 200.0f, 32.0f, BUTTON_FILL);
    stroke_rect(ui.dl, x, Y, 200.0f, 32.0f, 2.0f, s.seed_focused ? TEXT_YELLOW : BUTTON_OUTLINE);
    if (s.seed_focused) {
        edit_digit_field(s.seed_text, ui, MAX_SEED_DIGITS);
        // Enter ends editing after this frame's characters have been taken.
        if (key_pressed(ui, Key::Enter)) s.seed_focused = false;
    }
    // While focused, a "|" caret follows the text. Unfocused and empty, the field shows "Random"
    // in the dim colour.
    const std::string shown = s.seed_focused ? s.seed_text + "|" : s.seed_text.empty() ? "Random" : s.seed_text;
    const bool lit = s.seed_focused || !s.seed_text.empty();
    draw_text(ui, shown, cx - 92.0f, 488.0f, 20.0f, lit ? TEXT_LIGHT : TEXT_DIM);
}

// The open preset list; a press elsewhere than the list's area closes it.
void draw_preset_list(CreateLobbyState& s, Ui& ui, float cx, bool takes_presses) {
    for (size_t k = 0; k < std::size(ALL_SCENARIO_PRESETS); ++k) {
        const ScenarioPreset p = ALL_SCENARIO_PRESETS[k];
        // Entries are 30 px tall and start at 450, right under the preset box that spans 420..450.
        const float y = 450.0f + 30.0f * static_cast<float>(k);
        const bool over = mouse_in_rect(ui, cx - 80.0f, y, 180.0f, 30.0f);
        const Color fill = p == s.preset ? MENU_BUTTON_FILL_ACTIVE : over ? BUTTON_FILL_HOVER : BUTTON_FILL;
        fill_rect(ui.dl, cx - 80.0f, y, 180.0f, 30.0f, fill);
        stroke_rect(ui.dl, cx - 80.0f, y, 180.0f, 30.0f, 1.0f, BUTTON_OUTLINE);
        draw_text(ui, scenario_display_name(p), cx - 72.0f, 471.0f + 30.0f * static_cast<float>(k), 16.0f,
                  TEXT_LIGHT);
        // After a pick, takes_presses goes false, so the close check below does not act on the
        // same press again.
        if (takes_presses && over && mouse_pressed(ui, MouseButton::Left)) {
            s.preset = p;
            s.dropdown_open = false;
            takes_presses = false;
        }
    }
    // The area to check runs from the box's top at 420 down 210 px. A press on the box itself is
    // left to update_lobby's toggle.
    if (takes_presses && s.dropdown_open && mouse_pressed(ui, MouseButton::Left) &&
        !mouse_in_rect(ui, cx - 80.0f, 420.0f, 180.0f, 210.0f)) {
        s.dropdown_open = false;
    }
}

}  // namespace

// Matching compares the whole slot, so a bot with the same name but a different path counts as
// gone. A slot not found in the cycle moves to cycle[1], which is Human. The modulo makes the last
// entry wrap to Empty; with no bots, Simple AI wraps straight to Empty.
PlayerSlotType next_slot_option(const PlayerSlotType& current, const std::vector<BotEntry>& bots) {
    std::vector<PlayerSlotType> cycle = {PlayerSlotType::Empty{}, PlayerSlotType::Human{}, PlayerSlotType::SimpleAi{}};
    for (const BotEntry& b : bots) cycle.push_back(PlayerSlotType::PythonBot{b.name, b.path});
    const auto it = std::find(cycle.begin(), cycle.end(), current);
    if (it == cycle.end()) return cycle[1];
    return cycle[static_cast<size_t>(it - cycle.begin() + 1) % cycle.size()];
}

std::optional<AppState> update_lobby(CreateLobbyState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float cx = ui.width / 2.0f;
    const float sh = ui.height;
    // Captured before the box can toggle this frame, so it tells whether the list was already
    // open.
    const bool list_was_open = s.dropdown_open;
    draw_centred_text(ui, "CREATE LOBBY", 60.0f, 32.0f, TEXT_LIGHT);
    // Checked every frame, so the bots appear once the background scan has finished.
    take_bots(s.bots_scan, s.bots);

    for (size_t i = 0; i < s.slots.size(); ++i) {
        const float y = 100.0f + 38.0f * static_cast<float>(i);
        draw_text(ui, "Player " + std::to_string(i + 1) + ":", cx - 220.0f, y + 22.0f, 18.0f, TEXT_LIGHT);
        // A seat is lit when it is not Empty, and each click moves it to the next option.
        if (draw_menu_button_active(ui, slot_display_text(s.slots[i]), !s.slots[i].is_empty(), cx - 80.0f, y, 200.0f,
                                    32.0f)) {
            s.slots[i] = next_slot_option(s.slots[i], s.bots);
        }
    }

    draw_text(ui, "Scenario:", cx - 220.0f, 442.0f, 18.0f, TEXT_LIGHT);
    const bool box_over = mouse_in_rect(ui, cx - 80.0f, 420.0f, 180.0f, 30.0f);
    // A press on the box toggles the list, both opening and closing it.
    if (box_over && mouse_pressed(ui, MouseButton::Left)) s.dropdown_open = !s.dropdown_open;
    fill_rect(ui.dl, cx - 80.0f, 420.0f, 180.0f, 30.0f, s.dropdown_open || box_over ? BUTTON_FILL_HOVER : BUTTON_FILL);
    stroke_rect(ui.dl, cx - 80.0f, 420.0f, 180.0f, 30.0f, 1.5f, s.dropdown_open ? TEXT_YELLOW : BUTTON_OUTLINE);
    draw_text(ui, std::string(scenario_display_name(s.preset)) + " v", cx - 72.0f, 441.0f, 16.0f, TEXT_LIGHT);

    draw_seed_field(s, ui, cx);
    // Sets a random u32 as the seed's text and drops focus, even though the press has just missed
    // the seed box.
    if (draw_menu_button(ui, "Random", cx + 112.0f, 466.0f, 90.0f, 32.0f)) {
        s.seed_text = std::to_string(ui_rand_u32());
        s.seed_focused = false;
    }

    // The Start row sits at 536 or 0.78 of the height, whichever is lower, and only a window
    // shorter than 536 lifts it to the bottom edge. An 800-high window gives 624.
    const float ys = std::max(0.78f * sh, std::min(sh, 536.0f));
    const size_t seats = static_cast<size_t>(std::count_if(s.slots.begin(), s.slots.end(),
                                                           [](const PlayerSlotType& p) { return !p.is_empty(); }));
    const bool can_start = seats >= 2 && !s.dropdown_open;
    // The press only counts when can_start holds.
    if (draw_menu_button_active(ui, "Start Game", can_start, cx - 150.0f, ys, 300.0f, 50.0f) && can_start)
        return start_game(s, bankrolls);

    // While the list is open, Back and Escape are neither drawn nor checked.
    if (!s.dropdown_open) {
        if (draw_menu_button(ui, "Back", cx - 150.0f, ys + 62.0f, 300.0f, 50.0f) || key_pressed(ui, Key::Escape))
            return AppState::MainMenu{};
        return std::nullopt;
    }
    // The press that opened the list does not also pick from it.
    draw_preset_list(s, ui, cx, list_was_open);
    return std::nullopt;
}

}  // namespace quill
