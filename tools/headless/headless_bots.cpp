// Python bot seats of a headless match.
#include "headless_bots.h"

#include <charconv>

namespace quill {

// The text is split at commas, and each item at its first '=', so "3=a=b.py" gives the script
// "a=b.py". An empty text or a trailing comma leaves an item without '=', which fails. Seats are
// compared with one another here, but not against the match size, which parse_headless_args checks
// later.
Result<std::vector<HeadlessBotSeat>> parse_bot_seats(std::string_view text) {
    std::vector<HeadlessBotSeat> seats;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const size_t eq = item.find('=');
        // Checking eq + 1 against the size rejects an empty script such as "0=".
        if (eq == std::string_view::npos || eq + 1 == item.size())
            return Error{"--bot takes SEAT=SCRIPT, not \"" + std::string(item) + "\""};
        const std::string_view seat_text = item.substr(0, eq);
        uint32_t seat = 0;
        const auto [ptr, ec] = std::from_chars(seat_text.data(), seat_text.data() + seat_text.size(), seat);
        // The seat must fill its whole text: "x" and "-1" fail in from_chars, and "1x" leaves ptr
        // short of the end.
        if (seat_text.empty() || ec != std::errc{} || ptr != seat_text.data() + seat_text.size() || seat >= MAX_PLAYERS)
            return Error{"--bot seat must be 0 to 7, not \"" + std::string(seat_text) + "\""};
        for (const HeadlessBotSeat& s : seats)
            if (s.seat == seat) return Error{"--bot seat " + std::to_string(seat) + " given twice"};
        seats.push_back({static_cast<PlayerId>(seat), std::string(item.substr(eq + 1))});
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return seats;
}

// Scripts are indexed by seat and left empty for seats without a bot. The indexing needs every
// seat below MAX_PLAYERS, which parse_bot_seats ensures.
HeadlessBots start_headless_bots(std::span<const HeadlessBotSeat> seats) {
    std::vector<std::optional<std::string>> scripts(MAX_PLAYERS);
    for (const HeadlessBotSeat& s : seats) scripts[s.seat] = s.script;
    std::vector<std::optional<BotWorker>> started = spawn_bot_workers(scripts);
    // The bots start side by side; each start ends within its init bound, or fails.
    for (const std::optional<BotWorker>& w : started) {
        // The waits run one after another, but the workers were spawned together, so a later wait
        // overlaps time already spent on earlier ones. The result is ignored here.
        if (w.has_value()) (void)w->wait_started(HEADLESS_BOT_START_WAIT);
    }
    settle_bot_starts(started);
    HeadlessBots bots;
    // Each started entry is moved to its seat's slot, so started must hold one entry per seat.
    for (size_t seat = 0; seat < MAX_PLAYERS; ++seat) bots.workers[seat] = std::move(started[seat]);
    return bots;
}

// Every worker is dropped before any wait begins, so their shutdowns overlap instead of each one
// waiting in turn. Each wait is bounded by HEADLESS_BOT_WAIT.
void stop_headless_bots(HeadlessBots& bots) {
    std::vector<BotWorkerEnd> ends;
    for (std::optional<BotWorker>& w : bots.workers) {
        if (!w.has_value()) continue;
        ends.push_back(w->end_signal());
        w.reset();
    }
    for (const BotWorkerEnd& end : ends) end.wait_for(HEADLESS_BOT_WAIT);
}

}  // namespace quill
