// Feeds arbitrary text to the replay reader: any input gives a replay or an error, and a
// replay that reads writes back to text that reads as the same replay. Everything the game
// writes must load again: a value it could keep but not write back (an infinity saved as null)
// stops here.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto replay = quill::parse_replay(text);
    if (!replay.ok()) return 0;
    auto again = quill::parse_replay(quill::replay_to_json(*replay));
    if (!again.ok()) __builtin_trap();
    // Texts, not records: -0.0 equals 0.0 but is written differently.
    if (quill::replay_to_json(*again) != quill::replay_to_json(*replay)) __builtin_trap();
    return 0;
}
