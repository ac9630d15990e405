// The JSON text of a decoded spectator frame, for checking the feed decoder from outside.
#include "spectator_frame_json.h"

#include <array>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json.h"
#include "io/spectator_records.h"

namespace quill {

namespace {

// Local names, so the list and option helpers below find these through ordinary lookup (the
// wire records get no JSON form of their own elsewhere).
void emit(JsonWriter& w, EntityKind k);
void emit(JsonWriter& w, PlayerType t);
template <typename T>
    requires requires { SpectatorRecord<T>::names; }
void emit(JsonWriter& w, const T& record);

template <typename T>
void emit(JsonWriter& w, const T& v) {
    write_json(w, v);  // numbers, booleans, text
}
template <typename T>
void emit(JsonWriter& w, const std::optional<T>& v) {
    if (v) emit(w, *v);
    else w.write_null();
}
template <typename T>
void emit(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) emit(w, e);
    w.end_array();
}
template <typename T, size_t N>
void emit(JsonWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& e : v) emit(w, e);
    w.end_array();
}

void emit(JsonWriter& w, EntityKind k) { w.write_string(entity_kind_name(k)); }
void emit(JsonWriter& w, PlayerType t) { w.write_string(player_type_name(t)); }

// A record: an object of its fields by the names the feed gives them, in wire order.
template <typename T>
    requires requires { SpectatorRecord<T>::names; }
void emit(JsonWriter& w, const T& record) {
    using Spec = SpectatorRecord<T>;
    const auto fields = Spec::fields(record);
    w.begin_object();
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((w.key(Spec::names[I]), emit(w, std::get<I>(fields))), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
    w.end_object();
}

}  // namespace

std::string spectator_frame_json(const SpectatorFrame& f) {
    JsonWriter w;
    emit(w, f);
    return w.take();
}

}  // namespace quill
