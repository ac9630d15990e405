// Python bot seats of a headless match: started through the real proxy and worker, stepped on
// the local match's schedule, and waited for, so that a run with a deterministic bot repeats.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/bot_worker.h"
#include "core/result.h"
#include "sim/game.h"

namespace quill {

// The longest a headless step waits for a bot's answer before going on without it, unless
// --bot-wait says otherwise (at most HEADLESS_MAX_BOT_WAIT).
inline constexpr std::chrono::milliseconds HEADLESS_BOT_WAIT{10000};
inline constexpr std::chrono::seconds HEADLESS_MAX_BOT_WAIT{3600};
// Far past the bound the worker puts on a start (BOT_INIT_TIMEOUT): only a stuck worker reaches it.
inline constexpr std::chrono::milliseconds HEADLESS_BOT_START_WAIT = 3 * BOT_INIT_TIMEOUT;

struct HeadlessBotSeat {
    PlayerId seat = 0;
    std::string script;
    friend bool operator==(const HeadlessBotSeat&, const HeadlessBotSeat&) = default;
};

// "SEAT=SCRIPT[,SEAT=SCRIPT...]": seats 0 to 7, each at most once, scripts not empty.
Result<std::vector<HeadlessBotSeat>> parse_bot_seats(std::string_view text);

// One worker slot per seat; empty for seats without a bot and for bots that did not start.
struct HeadlessBots {
    std::array<std::optional<BotWorker>, MAX_PLAYERS> workers;
};

// Starts the bots side by side and waits for their starts; one that cannot start prints the
// usual warning and leaves its seat empty.
HeadlessBots start_headless_bots(std::span<const HeadlessBotSeat> seats);

// Drops the workers and waits until their bot processes are gone.
void stop_headless_bots(HeadlessBots& bots);

}  // namespace quill
