// Feeds arbitrary text to the bot reply reader as one reply line: any line gives a batch (maybe
// empty), every order in it is the bot's own seat's, carries a finite target and writes to JSON
// that reads back as the same order, so a match with this bot can always be saved as a replay.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ai/bot_protocol.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    constexpr quill::PlayerId SEAT = 5;
    // The cap of a seat with a small army: large enough that the cut is exercised both ways.
    const size_t cap = quill::bot_answer_cap(40, 8);
    quill::Result<std::vector<quill::PlayerCommand>> batch = quill::bot_reply_commands(line, SEAT, cap);
    if (!batch) return 0;
    for (const quill::PlayerCommand& c : *batch) {
        if (c.player != SEAT || !quill::has_finite_target(c.command)) __builtin_trap();
        quill::Result<quill::PlayerCommand> back = quill::parse_json_as<quill::PlayerCommand>(quill::to_json(c));
        if (!back || !(*back == c)) __builtin_trap();
    }
    return 0;
}
