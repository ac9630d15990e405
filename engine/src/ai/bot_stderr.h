// A bot's standard error passed on as the game's own: line by line under the seat's name, bounded.
//
// A bot may write anything there: endless text without a line break, control characters, lines
// that look like the game's own warnings. Each of its lines comes out behind "[bot N] " (N the
// seat) with control characters shown as '?' and bytes that are not UTF-8 as U+FFFD, so nothing
// a bot writes can pass for the game's own line or move the terminal's cursor. A line is cut at
// BOT_STDERR_LINE_BYTES and written at once (its rest dropped up to the next line break), so the
// relay never holds more than one cut line of a bot; past BOT_STDERR_TOTAL_BYTES of a bot's text,
// each line counted with its line break, everything is dropped. What is dropped is counted: the cap is said once when reached, and the
// count once when the bot ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/position.h"

namespace quill {

inline constexpr size_t BOT_STDERR_LINE_BYTES = 1000;
inline constexpr size_t BOT_STDERR_TOTAL_BYTES = 1u << 20;

struct BotStderrLimits {
    size_t line_bytes = BOT_STDERR_LINE_BYTES;
    size_t total_bytes = BOT_STDERR_TOTAL_BYTES;
};

class BotStderr {
public:
    // Each finished output line (line break included) goes to `write`; by default the game's
    // standard error, one write per line so lines of several bots never mix.
    using Writer = std::function<void(const std::string&)>;
    explicit BotStderr(PlayerId seat, Writer write = {}, BotStderrLimits limits = {});

    // Takes bytes as the bot wrote them and writes every line they complete or cut.
    void feed(std::string_view bytes);
    // The bot has ended: writes its last unfinished line and, when anything was dropped, the
    // count. Later calls do nothing until more is fed.
    void finish();

    uint64_t dropped_bytes() const { return dropped_; }

private:
    void emit(std::string_view text, bool cut);
    void drop(size_t n);

    PlayerId seat_;
    Writer write_;
    BotStderrLimits limits_;
    std::string line_;        // the unfinished line, at most limits_.line_bytes
    bool skipping_ = false;   // dropping the rest of a cut line
    uint64_t written_ = 0;    // the bot's bytes passed on, line breaks included
    uint64_t dropped_ = 0;    // the bot's bytes dropped, cut rests and past the cap
    bool said_cap_ = false;
    bool said_count_ = false;
};

}  // namespace quill
