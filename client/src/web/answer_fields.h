// Lenient readings of answer fields: a missing key or another type gives no value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace quill {

// The member under `key` of an object; none for a missing key, a key given more than once (the
// one rule of every reader: a repeated field is refused) or when `object` is not an object.
std::optional<JsonValue> answer_member(JsonValue object, std::string_view key);

// A JSON string.
std::optional<std::string> read_text(JsonValue object, std::string_view key);
// A JSON integer within signed 64 bits; a number with a fraction or exponent ("12.0") is none.
std::optional<int64_t> read_integer(JsonValue object, std::string_view key);
// A JSON integer from 0 to 2^64 - 1.
std::optional<uint64_t> read_count(JsonValue object, std::string_view key);
// Any JSON number as a 64-bit float.
std::optional<double> read_number(JsonValue object, std::string_view key);

}  // namespace quill
