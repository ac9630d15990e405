// Lenient readings of answer fields: a missing key or another type gives no value.
//
// A number field that is there but cannot be its field's value (a fraction where a whole number
// is read, a number beyond the field's range, a text spelling a number that is not finite, such
// as "NaN") gives no value either, and is noted: an answer holding one is unreadable, never
// taken as if the field were missing. A whole number is that number however it is written
// ("4900", "4900.0", "4.9e3").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace quill {

// The first field of an answer that was there but could not be read, and why: "balance 4900.5 is
// not a whole number". Empty while every field read so far could be.
struct UnreadField {
    std::string reason;
    bool any() const { return !reason.empty(); }
};

// The member under `key` of an object; none for a missing key, a key given more than once (the
// one rule of every reader: a repeated field is refused) or when `object` is not an object.
std::optional<JsonValue> answer_member(JsonValue object, std::string_view key);

// A JSON string.
std::optional<std::string> read_text(JsonValue object, std::string_view key);
// A whole number within signed 64 bits.
std::optional<int64_t> read_integer(JsonValue object, std::string_view key, UnreadField& unread);
// A whole number from 0 to 2^64 - 1.
std::optional<uint64_t> read_count(JsonValue object, std::string_view key, UnreadField& unread);
// Any JSON number as a 64-bit float.
std::optional<double> read_number(JsonValue object, std::string_view key, UnreadField& unread);

}  // namespace quill
