// Writing JSON: JsonWriter emits keys in the order they are written (records write their fields
// in declaration order), integers exactly, f32 in the shortest text that reads back as the same
// f32 (".0" on integral values), non-finite floats as null. Compact output has no whitespace and
// no final line break; pretty output indents by two spaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill {

class JsonWriter {
public:
    explicit JsonWriter(bool pretty = false) : pretty_(pretty) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next value written belongs to this key of the open object.
    void key(std::string_view name);

    void write_null();
    void write_bool(bool v);
    void write_u64(uint64_t v);
    void write_i64(int64_t v);
    void write_f32(float v);   // shortest round-trip text; null when not finite
    void write_f64(double v);  // shortest round-trip text; null when not finite
    void write_string(std::string_view v);

    // key(name) followed by write_json(*this, v).
    template <typename T>
    void field(std::string_view name, const T& v);

    // Sizes the buffer ahead of a large document, so writing it does not keep reallocating.
    void reserve(size_t bytes) { out_.reserve(bytes); }
    const std::string& text() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    struct Level {
        bool object;
        bool empty;
    };
    void before_value();
    void open(char c, bool object);
    void close(char c);
    void newline_indent(size_t depth);
    void append_quoted(std::string_view v);

    std::string out_;
    std::vector<Level> stack_;
    bool pretty_;
    bool after_key_ = false;
};

// Shortest decimal text that reads back as the same value; integral values end in ".0"
// (2500.0), very large or small ones use an exponent (1e-7, 3.4028235e38). Finite values only.
std::string format_f32(float v);
std::string format_f64(double v);

void write_json(JsonWriter& w, bool v);
void write_json(JsonWriter& w, uint8_t v);
void write_json(JsonWriter& w, uint16_t v);
void write_json(JsonWriter& w, uint32_t v);
void write_json(JsonWriter& w, uint64_t v);
void write_json(JsonWriter& w, int32_t v);
void write_json(JsonWriter& w, int64_t v);
void write_json(JsonWriter& w, float v);
void write_json(JsonWriter& w, double v);
void write_json(JsonWriter& w, std::string_view v);
void write_json(JsonWriter& w, const std::string& v);
void write_json(JsonWriter& w, const char* v);

template <typename T>
void write_json(JsonWriter& w, const std::optional<T>& v);
template <typename T>
void write_json(JsonWriter& w, const std::vector<T>& v);
template <typename T, size_t N>
void write_json(JsonWriter& w, const std::array<T, N>& v);
template <typename A, typename B>
void write_json(JsonWriter& w, const std::pair<A, B>& v);
template <typename T>
void write_json(JsonWriter& w, const std::map<std::string, T>& v);

// The compact (or pretty) text of one value.
template <typename T>
std::string to_json(const T& v, bool pretty = false);

// A record's fields are described once, as a callable that names each field to a visitor:
//
//     constexpr auto POSITION_FIELDS = [](auto& f, auto& p) { f.field("x", p.x).field("y", p.y); };
//     void write_json(JsonWriter& w, const Position& p) { write_json_record(w, p, POSITION_FIELDS); }
//     Status read_json(JsonValue v, Position& out) {
//         return read_json_record(v, "struct Position", out, POSITION_FIELDS);
//     }
//
// Reading hands the description a RecordReader and the record; writing hands it a
// JsonFieldWriter and the const record, which writes every field in the order named (an absent
// optional as null), whatever the reader does when the field is missing.
class JsonFieldWriter {
public:
    explicit JsonFieldWriter(JsonWriter& w) : w_(w) {}
    template <typename T>
    JsonFieldWriter& field(std::string_view name, const T& v) {
        w_.field(name, v);
        return *this;
    }
    template <typename T>
    JsonFieldWriter& optional_field(std::string_view name, const std::optional<T>& v) {
        return field(name, v);
    }
    template <typename T>
    JsonFieldWriter& default_field(std::string_view name, const T& v) {
        return field(name, v);
    }
    template <typename T, typename Reader>
    JsonFieldWriter& field_with(std::string_view name, const T& v, Reader) {
        return field(name, v);
    }
    template <typename T, typename Reader>
    JsonFieldWriter& default_field_with(std::string_view name, const T& v, Reader) {
        return field(name, v);
    }
    template <typename T, typename Reader>
    JsonFieldWriter& optional_field_with(std::string_view name, const std::optional<T>& v, Reader) {
        return field(name, v);
    }

private:
    JsonWriter& w_;
};

// One object with the described fields, in the order described.
template <typename T, typename Fields>
void write_json_record(JsonWriter& w, const T& record, const Fields& fields) {
    w.begin_object();
    JsonFieldWriter f(w);
    fields(f, record);
    w.end_object();
}

// ---------------------------------------------------------------------------------------------
// Template definitions

template <typename T>
void JsonWriter::field(std::string_view name, const T& v) {
    key(name);
    write_json(*this, v);
}

template <typename T>
void write_json(JsonWriter& w, const std::optional<T>& v) {
    if (v.has_value()) {
        write_json(w, *v);
    } else {
        w.write_null();
    }
}

template <typename T>
void write_json(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) write_json(w, e);
    w.end_array();
}

template <typename T, size_t N>
void write_json(JsonWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& e : v) write_json(w, e);
    w.end_array();
}

template <typename A, typename B>
void write_json(JsonWriter& w, const std::pair<A, B>& v) {
    w.begin_array();
    write_json(w, v.first);
    write_json(w, v.second);
    w.end_array();
}

template <typename T>
void write_json(JsonWriter& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) w.field(k, e);
    w.end_object();
}

template <typename T>
std::string to_json(const T& v, bool pretty) {
    JsonWriter w(pretty);
    write_json(w, v);
    return w.take();
}

}  // namespace quill
