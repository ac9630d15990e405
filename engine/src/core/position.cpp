// Seats and world positions: the JSON form of a position.
#include "core/position.h"

#include "core/json.h"

namespace quill {
namespace {

constexpr auto POSITION_FIELDS = [](auto& f, auto& p) { f.field("x", p.x).field("y", p.y); };

}  // namespace

void write_json(JsonWriter& w, const Position& p) { write_json_record(w, p, POSITION_FIELDS); }

Status read_json(JsonValue v, Position& out) { return read_json_record(v, "struct Position", out, POSITION_FIELDS); }

}  // namespace quill
