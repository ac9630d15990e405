// Reading records from a parsed JSON text: read_json overloads and RecordReader convert values
// into records. A record is read from an object (keys in any order, unknown keys skipped, a
// repeated field an error, the first missing required field named) or from an array of its
// fields in declaration order. A reader may leave its output partly written when it fails:
// callers discard it, and parse_json_as returns either the whole value or the error, never a
// partial one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json_document.h"
#include "core/result.h"

namespace quill {

// Error texts, with the value's position appended.
Error json_error(JsonValue at, std::string_view message);
// "invalid type: <what the value is>, expected <expected>"
Error json_invalid_type(JsonValue at, std::string_view expected);
// "invalid value: <what the value is>, expected <expected>"
Error json_invalid_value(JsonValue at, std::string_view expected);
// "invalid length <length>, expected <expected>"
Error json_invalid_length(JsonValue at, size_t length, std::string_view expected);
// What a value is, for error texts: "integer `5`", "string \"x\"", "map", ...; a long string
// only by its start and length.
std::string describe_json(JsonValue v);

// A string as JSON text ("a\"b"), cut after JSON_EXCERPT_BYTES bytes with "... (N bytes)".
std::string json_quoted_excerpt(std::string_view text);

// Scalars. Integers must be JSON integers (no fraction or exponent) within the type's range.
Status read_json(JsonValue v, bool& out);
Status read_json(JsonValue v, uint8_t& out);
Status read_json(JsonValue v, uint16_t& out);
Status read_json(JsonValue v, uint32_t& out);
Status read_json(JsonValue v, uint64_t& out);
Status read_json(JsonValue v, int32_t& out);
Status read_json(JsonValue v, int64_t& out);
Status read_json(JsonValue v, float& out);   // any number within the f32 range once rounded
Status read_json(JsonValue v, double& out);  // any number
Status read_json(JsonValue v, std::string& out);

// null reads as absent, anything else as T.
template <typename T>
Status read_json(JsonValue v, std::optional<T>& out);
// An array of any length.
template <typename T>
Status read_json(JsonValue v, std::vector<T>& out);
// An array of exactly N elements.
template <typename T, size_t N>
Status read_json(JsonValue v, std::array<T, N>& out);
// An array of exactly two elements.
template <typename A, typename B>
Status read_json(JsonValue v, std::pair<A, B>& out);
// An object; a repeated key replaces the earlier value.
template <typename T>
Status read_json(JsonValue v, std::map<std::string, T>& out);

// Enumeration without fields: its variant name as a string, or {"Name": null}. Gives the index
// of the name in `names`. enum_name is used in errors ("enum UnitType").
Result<size_t> read_json_enum(JsonValue v, std::span<const std::string_view> names, std::string_view enum_name);
// The same, stored into an enumeration whose values are the positions in `names`.
template <typename E, size_t N>
Status read_json_enum(JsonValue v, const std::array<std::string_view, N>& names, std::string_view enum_name,
                      E& out) {
    Result<size_t> index = read_json_enum(v, std::span<const std::string_view>(names), enum_name);
    if (!index) return std::move(index).error();
    out = static_cast<E>(*index);
    return {};
}
// The name of an enumeration value; empty for a value outside the list (only a bad cast makes
// one), never undefined behaviour.
template <typename E, size_t N>
constexpr std::string_view json_enum_name(const std::array<std::string_view, N>& names, E value) {
    const auto i = static_cast<size_t>(value);
    return i < N ? names[i] : std::string_view{};
}

// A variant with fields: an object whose only key is the variant name. read_payload(index, value)
// reads the value under the key (index: the name's position in `names`). Checked in text order:
// the name first, then the payload, then that no second key follows. A bare string naming a
// variant is an error (the variant has fields).
template <typename ReadPayload>
Status read_json_variant(JsonValue v, std::span<const std::string_view> names, std::string_view enum_name,
                         ReadPayload&& read_payload);

// The two halves of read_json_variant.
struct JsonVariant {
    size_t index;
    JsonValue payload;
};
Result<JsonVariant> read_json_variant_key(JsonValue v, std::span<const std::string_view> names,
                                          std::string_view enum_name);
Status check_json_variant_end(JsonValue v, std::string_view enum_name);

// Reads a record from an object or from an array of its fields in declaration order.
// Register the fields in declaration order, then call finish():
//
//     RecordReader r(v, "struct Position");
//     r.field("x", out.x).field("y", out.y);
//     return r.finish();
//
// `expected` describes the record in errors; the array form's length error adds
// " with N elements". Fields are read in the order their keys appear in the text.
// A record of up to INLINE_FIELDS fields is read without allocating.
class RecordReader {
public:
    // A std::string is kept as a copy; a character pointer or a string_view only by address,
    // so it must outlive the reader (as literals do).
    RecordReader(JsonValue v, std::string expected) : v_(v), owned_(std::move(expected)), owns_(true) {}
    RecordReader(JsonValue v, std::string_view expected) : v_(v), borrowed_(expected) {}
    RecordReader(JsonValue v, const char* expected) : v_(v), borrowed_(expected) {}

    // Must be present in both forms.
    template <typename T>
    RecordReader& field(std::string_view name, T& out) {
        return add(Need::Required, name, &out, &thunk<T>, nullptr);
    }
    // Object form: missing reads as absent. Array form: required.
    template <typename T>
    RecordReader& optional_field(std::string_view name, std::optional<T>& out) {
        out.reset();
        return add(Need::MissingIsAbsent, name, &out, &thunk<std::optional<T>>, nullptr);
    }
    // Missing in either form keeps `out` as it is (set the default before).
    template <typename T>
    RecordReader& default_field(std::string_view name, T& out) {
        return add(Need::MissingKeeps, name, &out, &thunk<T>, nullptr);
    }
    // A required field read by a custom reader.
    template <typename T>
    RecordReader& field_with(std::string_view name, T& out, Status (*read)(JsonValue, T&)) {
        return add(Need::Required, name, &out, &custom_thunk<T>, reinterpret_cast<void (*)()>(read));
    }
    // A field read by a custom reader; missing in either form keeps `out` as it is.
    template <typename T>
    RecordReader& default_field_with(std::string_view name, T& out, Status (*read)(JsonValue, T&)) {
        return add(Need::MissingKeeps, name, &out, &custom_thunk<T>, reinterpret_cast<void (*)()>(read));
    }
    // An optional field (missing reads as absent in the object form) read by a custom reader.
    template <typename T>
    RecordReader& optional_field_with(std::string_view name, std::optional<T>& out,
                                      Status (*read)(JsonValue, std::optional<T>&)) {
        out.reset();
        return add(Need::MissingIsAbsent, name, &out, &custom_thunk<std::optional<T>>,
                   reinterpret_cast<void (*)()>(read));
    }

    Status finish();

    static constexpr size_t INLINE_FIELDS = 12;

private:
    enum class Need : uint8_t { Required, MissingIsAbsent, MissingKeeps };
    using Thunk = Status (*)(JsonValue, void* out, void (*custom)());
    // Plain members only, so the inline array costs nothing to set up.
    struct Field {
        const char* name_data;
        size_t name_size;
        std::string_view name() const { return {name_data, name_size}; }
        void* out;
        void (*custom)();
        Thunk read;
        Need need;
        bool seen;
    };

    template <typename T>
    static Status thunk(JsonValue v, void* out, void (*)()) {
        return read_json(v, *static_cast<T*>(out));
    }
    template <typename T>
    static Status custom_thunk(JsonValue v, void* out, void (*custom)()) {
        return reinterpret_cast<Status (*)(JsonValue, T&)>(custom)(v, *static_cast<T*>(out));
    }
    // The one argument passed on the stack is a whole word: a single byte stored there and read
    // back wider stalls each call.
    RecordReader& add(Need need, std::string_view name, void* out, Thunk read, void (*custom)()) {
        // Filled in place: copying a whole Field from the stack stalls on the fresh stores.
        Field& f = count_ < INLINE_FIELDS ? inline_[count_] : more_.emplace_back();
        f.name_data = name.data();
        f.name_size = name.size();
        f.out = out;
        f.custom = custom;
        f.read = read;
        f.need = need;
        f.seen = false;
        count_ += 1;
        return *this;
    }
    Field& at(size_t i) { return i < INLINE_FIELDS ? inline_[i] : more_[i - INLINE_FIELDS]; }
    std::string_view expected() const { return owns_ ? std::string_view(owned_) : borrowed_; }
    Status finish_object();
    Status finish_array();

    JsonValue v_;
    std::string owned_;
    std::string_view borrowed_;
    bool owns_ = false;
    size_t count_ = 0;
    std::array<Field, INLINE_FIELDS> inline_;
    std::vector<Field> more_;  // fields past the inline ones
};

// The record from an object or from an array of its fields (see RecordReader); `expected`
// must outlive the call (a literal does).
template <typename T, typename Fields>
Status read_json_record(JsonValue v, std::string_view expected, T& out, const Fields& fields) {
    RecordReader r(v, expected);
    fields(r, out);
    return r.finish();
}

// Parses `text` and reads it as T; the whole value or the error.
template <typename T>
Result<T> parse_json_as(std::string_view text, JsonParseOptions options = {});

// ---------------------------------------------------------------------------------------------
// Template definitions

template <typename T>
Status read_json(JsonValue v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return {};
    }
    T value{};
    if (Status s = read_json(v, value); !s) return s;
    out = std::move(value);
    return {};
}

template <typename T>
Status read_json(JsonValue v, std::vector<T>& out) {
    if (!v.is_array()) return json_invalid_type(v, "a sequence");
    out.clear();
    out.reserve(v.size());
    for (JsonValue e : v.elements()) {
        T value{};
        if (Status s = read_json(e, value); !s) return s;
        out.push_back(std::move(value));
    }
    return {};
}

template <typename T, size_t N>
Status read_json(JsonValue v, std::array<T, N>& out) {
    const std::string expected = "an array of length " + std::to_string(N);
    if (!v.is_array()) return json_invalid_type(v, expected);
    if (v.size() != N) return json_invalid_length(v, v.size(), expected);
    size_t i = 0;
    for (JsonValue e : v.elements()) {
        if (Status s = read_json(e, out[i]); !s) return s;
        ++i;
    }
    return {};
}

template <typename A, typename B>
Status read_json(JsonValue v, std::pair<A, B>& out) {
    if (!v.is_array()) return json_invalid_type(v, "a tuple of size 2");
    if (v.size() != 2) return json_invalid_length(v, v.size(), "a tuple of size 2");
    auto it = v.elements().begin();
    if (Status s = read_json(*it, out.first); !s) return s;
    ++it;
    return read_json(*it, out.second);
}

template <typename T>
Status read_json(JsonValue v, std::map<std::string, T>& out) {
    if (!v.is_object()) return json_invalid_type(v, "a map");
    out.clear();
    for (const JsonMember m : v.members()) {
        T value{};
        if (Status s = read_json(m.value, value); !s) return s;
        out.insert_or_assign(std::string(m.key), std::move(value));
    }
    return {};
}

template <typename ReadPayload>
Status read_json_variant(JsonValue v, std::span<const std::string_view> names, std::string_view enum_name,
                         ReadPayload&& read_payload) {
    Result<JsonVariant> key = read_json_variant_key(v, names, enum_name);
    if (!key) return std::move(key).error();
    if (Status s = read_payload(key->index, key->payload); !s) return s;
    return check_json_variant_end(v, enum_name);
}

template <typename T>
Result<T> parse_json_as(std::string_view text, JsonParseOptions options) {
    Result<JsonDocument> doc = parse_json(text, options);
    if (!doc) return std::move(doc).error();
    T value{};
    if (Status s = read_json(doc->root(), value); !s) return std::move(s).error();
    return value;
}

}  // namespace quill
