// The screen state machine: exactly one screen at a time, each owning its state.
#pragma once

#include <string>
#include <type_traits>
#include <variant>

#include "screens/betting_lobby.h"
#include "screens/bot_select.h"
#include "screens/in_game.h"
#include "screens/lobby.h"
#include "screens/login.h"
#include "screens/matchmaking.h"
#include "screens/pre_queue.h"
#include "screens/replay.h"
#include "screens/replay_select.h"
#include "screens/settings.h"
#include "screens/spectate_connect.h"
#include "screens/update_required.h"

namespace quill {

// A screen returns std::optional<AppState>: nothing to stay, or the state that replaces
// its own (the old one, with everything it owns, is released at once).
struct AppState {
    struct MainMenu {};
    struct MultiplayerMenu {};
    struct Logout {};  // a step the main loop performs itself
    struct Exit {};    // leave the program: the main loop ends and closes the window
    struct Login { LoginState state; };
    struct PreQueue { PreQueueState state; };
    struct Matchmaking { MatchmakingState state; };
    struct SpectateConnect { SpectateConnectState state; };
    struct Lobby { CreateLobbyState state; };
    struct BettingLobby { BettingLobbyState state; };
    struct Settings { SettingsState state; };
    struct InGame { InGameState state; };
    struct ReplaySelect { ReplaySelectState state; };
    struct Replay { ReplayState state; };
    struct BotSelect { BotSelectState state; };
    struct UpdateRequired { UpdateScreenState state; };

    using Variant = std::variant<MainMenu, MultiplayerMenu, Logout, Login, PreQueue, Matchmaking, SpectateConnect,
                                 Lobby, BettingLobby, Settings, InGame, ReplaySelect, Replay, BotSelect,
                                 UpdateRequired, Exit>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, AppState>)
    AppState(T&& t) : v(std::forward<T>(t)) {}
};

template <typename T>
bool holds(const AppState& s) {
    return std::holds_alternative<T>(s.v);
}

}  // namespace quill
