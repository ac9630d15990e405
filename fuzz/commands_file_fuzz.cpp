// Feeds arbitrary text to the headless runner's commands-file reader: any text gives batches or
// an error naming its line; batches come in tick order, and every command writes to JSON that
// reads back as itself (so a run from the file can be saved as a replay that loads).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json.h"
#include "sim/match_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quill::Result<std::vector<quill::RecordedBatch>> batches = quill::parse_command_lines(text);
    if (!batches) {
        if (batches.message().rfind("line ", 0) != 0) __builtin_trap();
        return 0;
    }
    uint32_t last_tick = 0;
    for (const quill::RecordedBatch& b : *batches) {
        if (b.first < last_tick) __builtin_trap();
        last_tick = b.first;
        auto back = quill::parse_json_as<std::vector<quill::PlayerCommand>>(quill::to_json(b.second));
        if (!back || !(*back == b.second)) __builtin_trap();
    }
    return 0;
}
