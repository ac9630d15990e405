// Feeds arbitrary text to the JSON reader and the command and buffs readers: any input must give
// a value or an error, and what reads must write back to text that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "sim/command.h"
#include "sim/entity.h"

namespace {

template <typename T>
void check_round_trip(std::string_view text) {
    quill::Result<T> first = quill::parse_json_as<T>(text);
    if (!first) return;
    const std::string again = quill::to_json(*first);
    quill::Result<T> second = quill::parse_json_as<T>(again);
    // Numbers past the f32 range are refused when read, so everything that reads comes back.
    if (!second) __builtin_trap();
    if (!(*second == *first)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_round_trip<std::vector<quill::PlayerCommand>>(text);
    check_round_trip<quill::PlayerCommand>(text);
    check_round_trip<quill::PlayerBuffs>(text);
    return 0;
}
