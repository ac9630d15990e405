// Reading records from a parsed JSON text: scalars, lists, maps, enumerations, variants and
// records, with error texts that name the value and its place.
#include "core/json_reader.h"

#include <cmath>
#include <limits>
#include <string>

#include "core/json_writer.h"

namespace quill {

// ---------------------------------------------------------------------------------------------
// Errors

Error json_error(JsonValue at, std::string_view message) {
    // The value's line and column are appended through json_at_text, the same suffix the parser
    // puts on its own errors, so every reader error names where the value stands.
    return Error{std::string(message) + json_at_text(at.line(), at.column())};
}

// A string of up to JSON_EXCERPT_BYTES is written whole as a JSON string literal, escapes
// included. A longer one is cut and followed by its full byte count.
std::string json_quoted_excerpt(std::string_view text) {
    if (text.size() <= JSON_EXCERPT_BYTES) {
        JsonWriter w;
        w.write_string(text);
        return w.take();
    }
    // Cut where a character begins, so the excerpt stays UTF-8.
    size_t cut = JSON_EXCERPT_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The loop above steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte of the
    // character the limit would split. If the limit falls on the second byte of a two-byte
    // character, cut moves back by one and that character is left out whole.
    JsonWriter w;
    w.write_string(text.substr(0, cut));
    return w.take() + "... (" + std::to_string(text.size()) + " bytes)";
}

// Scalars are named with their value, as in "integer `-3`" or a quoted string excerpt. Containers
// are named only by kind: sequence or map.
std::string describe_json(JsonValue v) {
    switch (v.kind()) {
        case JsonKind::Null: return "null";
        case JsonKind::Bool: return v.bool_value() ? "boolean `true`" : "boolean `false`";
        case JsonKind::Int: return "integer `" + std::to_string(v.i64_value()) + "`";
        case JsonKind::UInt: return "integer `" + std::to_string(v.u64_value()) + "`";
        case JsonKind::Float: return "floating point `" + format_f64(v.f64_value()) + "`";
        case JsonKind::String: return "string " + json_quoted_excerpt(v.string_value());
        case JsonKind::Array: return "sequence";
        case JsonKind::Object: return "map";
    }
    // Reached only for a kind that none of the cases above covers.
    return "value";
}

// A type error is for a value of the wrong kind, such as a string where a number was wanted.
Error json_invalid_type(JsonValue at, std::string_view expected) {
    return json_error(at, "invalid type: " + describe_json(at) + ", expected " + std::string(expected));
}

// A value error is for the right kind holding a value outside what is accepted.
Error json_invalid_value(JsonValue at, std::string_view expected) {
    return json_error(at, "invalid value: " + describe_json(at) + ", expected " + std::string(expected));
}

// The length reported is the count found, not the count wanted.
Error json_invalid_length(JsonValue at, size_t length, std::string_view expected) {
    return json_error(at, "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// ---------------------------------------------------------------------------------------------
// Scalar readers

namespace {

// Integers only: a fraction or exponent (5.0, 1e3) is a float and an error.
template <typename Int>
Status read_integer(JsonValue v, Int& out, std::string_view expected) {
    using Lim = std::numeric_limits<Int>;
    // A UInt token fits when it is at most Lim::max(). For example, 300 read as u8 fails as an
    // invalid value, not an invalid type.
    if (v.kind() == JsonKind::UInt) {
        if (v.u64_value() > static_cast<uint64_t>(Lim::max())) return json_invalid_value(v, expected);
        out = static_cast<Int>(v.u64_value());
        return {};
    }
    // An Int token is accepted for a signed target when it is not below Lim::min(). An unsigned
    // target takes no Int token at all.
    if (v.kind() == JsonKind::Int) {
        if constexpr (Lim::is_signed) {
            if (v.i64_value() < static_cast<int64_t>(Lim::min())) return json_invalid_value(v, expected);
            out = static_cast<Int>(v.i64_value());
            return {};
        } else {
            return json_invalid_value(v, expected);
        }
    }
    // Floats, strings, containers and null all end here as a type error, so 5.0 read as u32
    // reports "invalid type: floating point `5`".
    return json_invalid_type(v, expected);
}

}  // namespace

Status read_json(JsonValue v, bool& out) {
    if (v.kind() != JsonKind::Bool) return json_invalid_type(v, "a boolean");
    out = v.bool_value();
    return {};
}

Status read_json(JsonValue v, uint8_t& out) { return read_integer(v, out, "u8"); }
Status read_json(JsonValue v, uint16_t& out) { return read_integer(v, out, "u16"); }
Status read_json(JsonValue v, uint32_t& out) { return read_integer(v, out, "u32"); }
Status read_json(JsonValue v, uint64_t& out) { return read_integer(v, out, "u64"); }
Status read_json(JsonValue v, int32_t& out) { return read_integer(v, out, "i32"); }
Status read_json(JsonValue v, int64_t& out) { return read_integer(v, out, "i64"); }

Status read_json(JsonValue v, float& out) {
    if (!v.is_number()) return json_invalid_type(v, "f32");
    // number_as_f32 takes any number kind. A value beyond the float range, such as 1e39, becomes
    // infinite here and is refused below.
    const float f = v.number_as_f32();
    // JSON cannot carry an infinity: kept, it would be written as null and its file would no
    // longer load.
    if (!std::isfinite(f)) return json_invalid_value(v, "a number within the f32 range");
    out = f;
    return {};
}

Status read_json(JsonValue v, double& out) {
    if (!v.is_number()) return json_invalid_type(v, "f64");
    out = v.number_as_f64();
    return {};
}

Status read_json(JsonValue v, std::string& out) {
    if (!v.is_string()) return json_invalid_type(v, "a string");
    // The std::string copies the bytes, so out does not depend on the document staying alive.
    out = std::string(v.string_value());
    return {};
}

// ---------------------------------------------------------------------------------------------
// Enumerations and variants

namespace {

// Lists the accepted names for an error: {"a","b"} gives "`a`, `b`", and an empty span gives an
// empty string.
std::string one_of(std::span<const std::string_view> names) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) s += ", ";
        s += '`';
        s += names[i];
        s += '`';
    }
    return s;
}

// A linear search by exact bytes in which the first equal name wins, so duplicate names resolve to
// the lower index.
Result<size_t> variant_index(JsonValue at, std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return json_error(at, "unknown variant `" + json_excerpt(name) + "`, expected one of " + one_of(names));
}

}  // namespace

Result<size_t> read_json_enum(JsonValue v, std::span<const std::string_view> names, std::string_view enum_name) {
    // Two forms are accepted: a bare string naming a unit variant, or a one-member object whose
    // key names it and whose value is null. {"Fast":null} gives the index of Fast, while
    // {"Fast":1} fails on its value.
    if (v.is_string()) return variant_index(v, v.string_value(), names);
    if (v.is_object() && v.size() == 1) {
        const JsonMember m = *v.members().begin();
        Result<size_t> index = variant_index(m.key_value, m.key, names);
        if (!index) return index;
        if (!m.value.is_null()) return json_invalid_type(m.value, "unit variant");
        return index;
    }
    // An object with zero members, or with more than one.
    if (v.is_object()) return json_error(v, "expected an object with one variant key for enum " + std::string(enum_name));
    return json_invalid_type(v, "enum " + std::string(enum_name));
}

// Only the object form can carry a struct variant's data. A bare string naming a known variant is
// still an error, while an unknown name reports the unknown variant first.
Result<JsonVariant> read_json_variant_key(JsonValue v, std::span<const std::string_view> names,
                                          std::string_view enum_name) {
    if (v.is_string()) {
        Result<size_t> index = variant_index(v, v.string_value(), names);
        if (!index) return std::move(index).error();
        return json_error(v, "invalid type: unit variant, expected struct variant");
    }
    if (!v.is_object()) return json_invalid_type(v, "enum " + std::string(enum_name));
    // Only the first member is read here; any further members are left for check_json_variant_end.
    if (v.size() == 0) return json_error(v, "expected an object with one variant key for enum " + std::string(enum_name));
    const JsonMember m = *v.members().begin();
    Result<size_t> index = variant_index(m.key_value, m.key, names);
    if (!index) return std::move(index).error();
    return JsonVariant{*index, m.value};
}

Status check_json_variant_end(JsonValue v, std::string_view enum_name) {
    if (v.size() == 1) return {};
    // The error points at the second key, the first one past the single variant key allowed.
    const JsonMember second = *++v.members().begin();
    return json_error(second.key_value, "expected one variant key for enum " + std::string(enum_name) + ", found a second key `" +
                                            json_excerpt(second.key) + "`");
}

// ---------------------------------------------------------------------------------------------
// Records

Status RecordReader::finish() {
    // A record comes in one of two forms: an object matched by field name, or an array matched by
    // position.
    if (v_.is_object()) return finish_object();
    if (v_.is_array()) return finish_array();
    return json_invalid_type(v_, expected());
}

Status RecordReader::finish_object() {
    // Each member's key is compared with the fields in order, so the work grows with members times
    // fields.
    for (const JsonMember m : v_.members()) {
        Field* field = nullptr;
        for (size_t i = 0; i < count_; ++i) {
            if (at(i).name() == m.key) {
                field = &at(i);
                break;
            }
        }
        if (field == nullptr) continue;  // unknown keys are skipped, whatever their value
        // A second key for a field that was already seen fails at that key, before its value is
        // read.
        if (field->seen) return json_error(m.key_value, "duplicate field `" + std::string(m.key) + "`");
        field->seen = true;
        if (Status s = field->read(m.value, field->out, field->custom); !s) return s;
    }
    // After all members are read, a Required field not seen fails at the object. Fields with other
    // Need values stay as they were.
    for (size_t i = 0; i < count_; ++i) {
        const Field& f = at(i);
        if (!f.seen && f.need == Need::Required) {
            return json_error(v_, "missing field `" + std::string(f.name()) + "`");
        }
    }
    return {};
}

// Element i fills field i. Extra elements fail at the first one past the fields; missing ones pass
// only when every missing trailing field is MissingKeeps. With 3 fields, [1,2] passes if the third
// is MissingKeeps, and [1,2,3,4] fails as "invalid length 4".
Status RecordReader::finish_array() {
    const size_t n = v_.size();
    const size_t want = count_;
    // The message is built only on failure and always reports the full element count n, not how
    // far reading got.
    auto wrong_length = [&] {
        const std::string expected_len =
            std::string(expected()) + " with " + std::to_string(want) + (want == 1 ? " element" : " elements");
        return json_invalid_length(v_, n, expected_len);
    };
    size_t i = 0;
    for (JsonValue e : v_.elements()) {
        if (i >= want) return wrong_length();
        Field& f = at(i);
        if (Status s = f.read(e, f.out, f.custom); !s) return s;
        ++i;
    }
    for (; i < want; ++i) {
        if (at(i).need != Need::MissingKeeps) return wrong_length();
    }
    return {};
}

}  // namespace quill
