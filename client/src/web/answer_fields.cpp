// Lenient readings of answer fields: a missing key or another type gives no value.
#include "web/answer_fields.h"

#include <limits>

namespace quill {

std::optional<JsonValue> answer_member(JsonValue object, std::string_view key) {
    return object.find(key);
}

std::optional<std::string> read_text(JsonValue object, std::string_view key) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->string_value());
}

std::optional<int64_t> read_integer(JsonValue object, std::string_view key) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v) return std::nullopt;
    if (v->kind() == JsonKind::Int) return v->i64_value();
    if (v->kind() == JsonKind::UInt && v->u64_value() <= uint64_t{std::numeric_limits<int64_t>::max()}) {
        return static_cast<int64_t>(v->u64_value());
    }
    return std::nullopt;
}

std::optional<uint64_t> read_count(JsonValue object, std::string_view key) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v || v->kind() != JsonKind::UInt) return std::nullopt;
    return v->u64_value();
}

std::optional<double> read_number(JsonValue object, std::string_view key) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->number_as_f64();
}

}  // namespace quill
