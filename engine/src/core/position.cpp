// Seats and world positions: the JSON form of a position.
#include "core/position.h"

#include "core/json.h"

namespace quill {

void write_json(JsonWriter& w, const Position& p) {
    w.begin_object();
    w.field("x", p.x);
    w.field("y", p.y);
    w.end_object();
}

Status read_json(JsonValue v, Position& out) {
    RecordReader r(v, "struct Position");
    r.field("x", out.x).field("y", out.y);
    return r.finish();
}

}  // namespace quill
