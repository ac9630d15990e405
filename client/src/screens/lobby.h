// Single-player lobby: seats, scenario preset and seed of a local match.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/bots_folder.h"
#include "local/bots_scan.h"
#include "local/player_slot.h"
#include "local/session_bankrolls.h"
#include "platform/ui.h"
#include "sim/scenario_preset.h"

namespace quill {

struct AppState;

// The seed field takes at most this many digits.
inline constexpr size_t MAX_SEED_DIGITS = 18;

struct CreateLobbyState {
    std::vector<BotEntry> bots;  // the bots folder's scripts, once its scan is over
    std::shared_ptr<BotsScan> bots_scan = nullptr;  // the bots folder being listed in the background
    std::string seed_text;  // digits only; empty: a random seed
    std::array<PlayerSlotType, 8> slots;
    bool seed_focused = false;
    bool dropdown_open = false;
    ScenarioPreset preset = ScenarioPreset::Standard;
};

// The seat option after `current`: Empty, Human, Simple AI, then each bot, then Empty again;
// a bot no longer in the list is followed by Human.
PlayerSlotType next_slot_option(const PlayerSlotType& current, const std::vector<BotEntry>& bots);

// BettingLobby or InGame when a game starts, MainMenu on Back or Escape, else stay.
std::optional<AppState> update_lobby(CreateLobbyState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui);

}  // namespace quill
