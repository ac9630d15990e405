// Single-player lobby: seats, scenario preset and seed of a local match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/session.h"
#include "platform/ui.h"
#include "screens/bot_select.h"

namespace quill {

struct AppState;

struct PlayerSlotType {
    struct Empty {};
    struct Human {};
    struct SimpleAi {};
    struct PythonBot {
        std::string name;
        std::string path;
    };
    using Variant = std::variant<Empty, Human, SimpleAi, PythonBot>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, PlayerSlotType>)
    PlayerSlotType(T&& t) : v(std::forward<T>(t)) {}
    PlayerSlotType() : v(Empty{}) {}
};

enum class ScenarioPreset : uint8_t { Standard, Symmetric, ResourceFarm, StarHunt, MicroCombat, StressTest };

struct CreateLobbyState {
    std::vector<BotEntry> bots;
    std::string seed_text;
    std::array<PlayerSlotType, 8> slots;
    bool seed_focused = false;
    bool dropdown_open = false;
    ScenarioPreset preset = ScenarioPreset::Standard;
};

// BettingLobby or InGame when a game starts, MainMenu on Back or Escape, else stay.
std::optional<AppState> update_lobby(CreateLobbyState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui);

}  // namespace quill
