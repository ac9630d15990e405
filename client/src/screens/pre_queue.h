// Join-game screen: play in person or through a bot, before queueing.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ui.h"
#include "local/bots_scan.h"
#include "screens/bot_select.h"

namespace quill {

struct PreQueueState {
    std::string user_id;
    std::string display_name;
    std::vector<BotEntry> bots;
    std::size_t choice = 0;  // 0: in person; k: the k-th bot
    std::shared_ptr<BotsScan> bots_scan = nullptr;  // the bots folder being listed in the background
};

struct PreQueueResult {
    struct Stay {};
    struct Back {};
    struct Accept {
        std::string user_id;
        std::string display_name;
        std::optional<std::string> bot_path;
    };
    using Variant = std::variant<Stay, Back, Accept>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, PreQueueResult>)
    PreQueueResult(T&& t) : v(std::forward<T>(t)) {}
};

// Arrows cycle Human and the bots; Accept hands over the chosen bot's script (none for Human).
PreQueueResult update_pre_queue(PreQueueState& s, Ui& ui);

// A script path as the screen shows it: up to 60 bytes as it is, else "..." and its last 57
// bytes (fewer when they would start inside a character).
std::string shorten_bot_path(const std::string& path);

}  // namespace quill
