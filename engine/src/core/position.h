// Seats and world positions: the plain values every layer above core shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/result.h"

namespace quill {

class JsonWriter;
class JsonValue;

// A seat index, 0 to 7. Per-seat arrays have MAX_PLAYERS entries.
using PlayerId = uint8_t;
inline constexpr size_t MAX_PLAYERS = 8;

// A point (or a displacement) in world units.
struct Position {
    float x = 0.0f;
    float y = 0.0f;
    friend bool operator==(const Position&, const Position&) = default;
};

// Squared distance, the form every range test compares. Swapping a and b flips the signs of
// dx and dy only, so the result has the same bits either way.
constexpr float dist_sq(Position a, Position b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// JSON form: {"x":..,"y":..}, also read from [x, y].
void write_json(JsonWriter& w, const Position& p);
Status read_json(JsonValue v, Position& out);

}  // namespace quill
