// Matchmaking queue screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/ui.h"

namespace quill {

struct GameFoundInfo {
    std::string token;
    std::string match_id;
    float countdown = 0.0f;
};

struct MatchmakingState {
    std::string user_id;
    std::string display_name;
    std::string status;
    std::optional<std::string> bot_path;
    std::optional<std::string> pending_match_id;
    float match_countdown = 0.0f;
    std::optional<GameFoundInfo> game_found;
    uint32_t frame_counter = 0;
    bool joined = false;
    bool accepted = false;
};

struct MatchmakingResult {
    struct Stay {};
    struct Back {};
    struct Connect {
        std::string token;
        std::string match_id;
        std::optional<std::string> bot_path;
    };
    using Variant = std::variant<Stay, Back, Connect>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::remove_cvref_t<T>, MatchmakingResult>)
    MatchmakingResult(T&& t) : v(std::forward<T>(t)) {}
};

// Joins the queue, polls it (every 60 frames, every 20 once a match is accepted) and shows the
// MATCH FOUND and GAME FOUND prompts; a bot accepts both at once. Back has already left the
// queue when it had been joined. Requests block the frame.
MatchmakingResult update_matchmaking(MatchmakingState& s, Ui& ui);

}  // namespace quill
