// The main menu and the multiplayer menu, and the signed-in user's line above them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui.h"

namespace quill {

struct AppState;

// The signed-in account's identity; the balance and the bearer token are kept beside it.
struct SignedInUser {
    std::string user_id;
    std::string display_name;
};

// Exit ends the process at once with code 0.
std::optional<AppState> update_main_menu(const std::optional<uint64_t>& start_seed,
                                         const std::optional<SignedInUser>& user, Ui& ui);

std::optional<AppState> update_multiplayer_menu(const std::optional<SignedInUser>& user, Ui& ui);

// "{name} ◈ {balance}" (or the name alone) at the top right; nothing without a user.
void draw_user_hud(const std::optional<SignedInUser>& user, const std::optional<int64_t>& balance, Ui& ui);

}  // namespace quill
