// Feeds arbitrary bytes to the match protocol decoders: any input must give a value or an error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "io/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const auto snapshot = quill::decode_game_state_message(bytes);
    if (const auto* m = std::get_if<quill::GameStateMessage>(&snapshot)) {
        // What decodes must encode back to the bytes it came from (minus any trailing bytes).
        const auto again = quill::encode_game_state_message(*m);
        if (again.size() > size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }
    const auto system = quill::decode_system_message(bytes);
    if (const auto* m = std::get_if<quill::SystemMessage>(&system)) {
        const auto again = quill::encode_system_message(*m);
        if (again.size() > size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    }
    return 0;
}
