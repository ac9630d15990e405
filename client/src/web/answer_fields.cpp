// Lenient readings of answer fields: a missing key or another type gives no value.
#include "web/answer_fields.h"

#include <cmath>
#include <limits>

#include "web/service_text.h"

namespace quill {
namespace {

// 2^63 and 2^64 as doubles: both exact.
constexpr double TWO_TO_63 = 9223372036854775808.0;
// Both bounds are exact as doubles, so the >= checks below cut at exactly one past INT64_MAX and
// one past UINT64_MAX, with no rounding at the edge.
constexpr double TWO_TO_64 = 18446744073709551616.0;

// ASCII-only case folding: bytes outside A-Z, UTF-8 ones included, must match exactly.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// How writers that leave JSON spell the numbers it has not: "NaN", "Infinity", "-inf".
bool spells_non_finite(std::string_view s) {
    // One sign is allowed, so "-Infinity" and "+nan" count, while "--inf" does not.
    if (s.starts_with('-') || s.starts_with('+')) s.remove_prefix(1);
    return same_letters(s, "nan") || same_letters(s, "inf") || same_letters(s, "infinity");
}

// Renders the value for an unread reason: numbers in their own form, anything else quoted. A Float
// goes through format_f64, so 18446744073709551617, held as a Float, shows as
// 1.8446744073709552e19.
std::string as_written(JsonValue v) {
    switch (v.kind()) {
        case JsonKind::Int: return std::to_string(v.i64_value());
        case JsonKind::UInt: return std::to_string(v.u64_value());
        case JsonKind::Float: return format_f64(v.f64_value());
        default: return "\"" + std::string(v.string_value()) + "\"";
    }
}

void note_unread(UnreadField& unread, std::string_view key, JsonValue v, std::string_view why) {
    if (unread.any()) return;  // the first one tells
    // The reason reads key, value, why, as in "amount 7.5 is not a whole number", and goes through
    // service_text like other texts from the service.
    unread.reason = service_text(std::string(key) + " " + as_written(v) + " " + std::string(why));
}

// The field when it is a number; none (noted when it spells one that is not finite) otherwise.
std::optional<JsonValue> number_member(JsonValue object, std::string_view key, UnreadField& unread) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v) return std::nullopt;
    // The string check runs before the type check, so "NaN" is noted as unreadable, while any
    // other string, such as "1.8", is only another type and gives none silently.
    if (v->is_string() && spells_non_finite(v->string_value())) {
        note_unread(unread, key, *v, "is not a finite number");
        return std::nullopt;
    }
    if (!v->is_number()) return std::nullopt;
    return v;
}

// A Float's refusal once its range was found right: a fraction, or a whole number a double
// could not hold exactly.
void note_not_whole(UnreadField& unread, std::string_view key, JsonValue v) {
    const double d = v.f64_value();
    // A Float the parser rounded to a whole double (4900.0000000000000001 became 4900.0) lost
    // digits, so it is named as not exact rather than as a fraction.
    note_unread(unread, key, v, d == std::trunc(d) ? "cannot be read exactly" : "is not a whole number");
}

}  // namespace

std::optional<JsonValue> answer_member(JsonValue object, std::string_view key) {
    return object.find(key);
}

std::optional<std::string> read_text(JsonValue object, std::string_view key) {
    const std::optional<JsonValue> v = answer_member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return std::string(v->string_value());
}

std::optional<int64_t> read_integer(JsonValue object, std::string_view key, UnreadField& unread) {
    const std::optional<JsonValue> v = number_member(object, key, unread);
    if (!v) return std::nullopt;
    switch (v->kind()) {
        case JsonKind::Int: return v->i64_value();
        case JsonKind::UInt:
            // A UInt above INT64_MAX breaks out to the range note after the switch.
            if (v->u64_value() <= uint64_t{std::numeric_limits<int64_t>::max()}) {
                return static_cast<int64_t>(v->u64_value());
            }
            break;
        default: {
            const double d = v->f64_value();
            // Range comes before wholeness, so 1e308 or 9.3e18 is named as out of range, and the
            // cast below stays defined: -2^63 is allowed, 2^63 is not.
            if (d < -TWO_TO_63 || d >= TWO_TO_63) break;
            if (!v->is_whole_number()) {
                note_not_whole(unread, key, *v);
                return std::nullopt;
            }
            return static_cast<int64_t>(d);
        }
    }
    note_unread(unread, key, *v, "is beyond the signed 64-bit range");
    return std::nullopt;
}

std::optional<uint64_t> read_count(JsonValue object, std::string_view key, UnreadField& unread) {
    const std::optional<JsonValue> v = number_member(object, key, unread);
    if (!v) return std::nullopt;
    switch (v->kind()) {
        case JsonKind::UInt: return v->u64_value();
        case JsonKind::Int: note_unread(unread, key, *v, "is below 0"); return std::nullopt;
        default: {
            const double d = v->f64_value();
            // -0.0 is not below 0.0, so it reads as count 0.
            if (d < 0.0) {
                note_unread(unread, key, *v, "is below 0");
                return std::nullopt;
            }
            if (d >= TWO_TO_64) {
                note_unread(unread, key, *v, "is beyond 2^64 - 1");
                return std::nullopt;
            }
            if (!v->is_whole_number()) {
                note_not_whole(unread, key, *v);
                return std::nullopt;
            }
            return static_cast<uint64_t>(d);
        }
    }
}

std::optional<double> read_number(JsonValue object, std::string_view key, UnreadField& unread) {
    const std::optional<JsonValue> v = number_member(object, key, unread);
    if (!v) return std::nullopt;
    return v->number_as_f64();  // the parser refuses numbers beyond a double's range
}

}  // namespace quill
