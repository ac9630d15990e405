// The main menu and the multiplayer menu, and the signed-in user's line above them.
#include "screens/main_menu.h"

#include <cstdlib>
#include <string>

#include "screens/app_state.h"
#include "update/semver.h"
#include "ui/fit_text.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {
namespace {

constexpr float MENU_BUTTON_W = 300.0f;
constexpr float MENU_BUTTON_H = 50.0f;
constexpr float BUTTON_STEP = 62.0f;

CreateLobbyState new_lobby(const std::optional<uint64_t>& start_seed) {
    CreateLobbyState s;
    s.bots_scan = start_bots_scan();
    s.seed_text = start_seed ? std::to_string(*start_seed) : std::string();
    s.slots[0] = PlayerSlotType::Human{};
    s.slots[1] = PlayerSlotType::SimpleAi{};
    return s;
}

}  // namespace

std::optional<AppState> update_main_menu(const std::optional<uint64_t>& start_seed,
                                         const std::optional<SignedInUser>& user, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float w = ui.width;
    const float h = ui.height;
    draw_centred_text(ui, "QUILLROW-RTS", 0.25f * h, 48.0f, TEXT_LIGHT);
    draw_centred_text(ui, "RTS meets Poker", 0.25f * h + 36.0f, 20.0f, TEXT_DIM);

    const float x = w / 2.0f - MENU_BUTTON_W / 2.0f;
    float y = 0.42f * h;
    auto button = [&](std::string_view label) {
        const bool clicked = draw_menu_button(ui, label, x, y, MENU_BUTTON_W, MENU_BUTTON_H);
        y += BUTTON_STEP;
        return clicked;
    };
    // The first button clicked ends the frame: those below it are not drawn.
    if (button("Singleplayer")) return AppState::Lobby{new_lobby(start_seed)};
    if (button("Multiplayer")) return AppState::MultiplayerMenu{};
    if (button("Watch Replay")) return AppState::ReplaySelect{open_replay_select()};
    if (button("Manage Bots")) return AppState::BotSelect{open_bot_select()};
    if (button("Settings")) return AppState::Settings{SettingsState{}};
    if (user && button("Log Out")) return AppState::Logout{};
    if (button("Exit")) return AppState::Exit{};

    // The version the update check compares, so that an update offer reads against it.
    draw_text(ui, "v" + std::string(BUILT_IN_VERSION), w - 60.0f, h - 10.0f, 14.0f, TEXT_DIM);
    return std::nullopt;
}

std::optional<AppState> update_multiplayer_menu(const std::optional<SignedInUser>& user, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float w = ui.width;
    const float h = ui.height;
    draw_centred_text(ui, "MULTIPLAYER", 0.28f * h, 40.0f, TEXT_LIGHT);
    const float x = w / 2.0f - MENU_BUTTON_W / 2.0f;
    const float y0 = 0.42f * h;
    // Without a user Join Game is drawn but does nothing, and the buttons below still act.
    if (draw_menu_button(ui, "Join Game", x, y0, MENU_BUTTON_W, MENU_BUTTON_H) && user) {
        return AppState::PreQueue{PreQueueState{user->user_id, user->display_name, {}, 0, start_bots_scan()}};
    }
    if (draw_menu_button(ui, "Spectate", x, y0 + BUTTON_STEP, MENU_BUTTON_W, MENU_BUTTON_H)) {
        return AppState::SpectateConnect{SpectateConnectState{}};
    }
    if (draw_menu_button(ui, "Back", x, y0 + 2.0f * BUTTON_STEP, MENU_BUTTON_W, MENU_BUTTON_H))
        return AppState::MainMenu{};
    return std::nullopt;
}

void draw_user_hud(const std::optional<SignedInUser>& user, const std::optional<int64_t>& balance, Ui& ui) {
    if (!user) return;
    // A balance that could not be read says so: 0 would be a claim about the account.
    // The service's name gives way to the balance within the window's right half.
    const std::string text = fit_text_before(ui.text, user->display_name,
                                             " ◈ " + (balance ? std::to_string(*balance) : "balance unknown"), 15.0f,
                                             ui.width / 2.0f - 12.0f);
    const TextDimensions d = measure_text(ui, text, 15.0f);
    draw_text(ui, text, ui.width - d.width - 12.0f, 20.0f, 15.0f, TEXT_DIM);
}

}  // namespace quill
