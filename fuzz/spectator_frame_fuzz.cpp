// Feeds arbitrary bytes to the spectator frame decoder: any input must give a frame or an error,
// and a frame must survive being written out and read back.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

#include "io/msgpack_test_writer.h"
#include "io/spectator_frame.h"
#include "io/spectator_snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quill;
    auto decoded = decode_spectator_frame(std::span<const uint8_t>(data, size));
    auto* frame = std::get_if<SpectatorFrame>(&decoded);
    if (frame == nullptr) return 0;
    // Compared as bytes, so NaN fields count as equal to themselves.
    for (const auto form : {msgpack_test::Form::Array, msgpack_test::Form::MapNames}) {
        const auto once = msgpack_test::encode_frame(*frame, form);
        const auto again = decode_spectator_frame(once);
        const auto* back = std::get_if<SpectatorFrame>(&again);
        if (back == nullptr || msgpack_test::encode_frame(*back, form) != once) __builtin_trap();
    }
    const GameStateMessage m = frame_to_gsm(std::move(*frame));
    if (m.delta || !m.removed_ids.empty() || !m.fow_grid.empty()) __builtin_trap();
    return 0;
}
