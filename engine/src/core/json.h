// The one strict JSON layer of the engine: a compact or pretty writer and a checked reader.
//
// Writing: JsonWriter emits keys in the order they are written (records write their fields in
// declaration order), integers exactly, f32 in the shortest text that reads back as the same f32
// (".0" on integral values), non-finite floats as null. Compact output has no whitespace and
// no final line break; pretty output indents by two spaces.
//
// Reading: parse_json turns text into a JsonDocument (integers kept exact as u64/i64, key order
// and repeated keys kept, nesting limited); read_json overloads and RecordReader then convert
// values into records. A record is read from an object (keys in any order, unknown keys skipped,
// a repeated field an error, the first missing required field named) or from an array of its
// fields in declaration order. Errors name the position as "at line L column C".
// A reader may leave its output partly written when it fails: callers discard it, and
// parse_json_as returns either the whole value or the error, never a partial one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/huge_pages.h"
#include "core/result.h"

namespace quill {

// ---------------------------------------------------------------------------------------------
// Writing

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

// ---------------------------------------------------------------------------------------------
// Reading

// Int holds negative integers, UInt non-negative ones; Float any number with a fraction or an
// exponent, an integer beyond 64 bits, and "-0".
enum class JsonKind : uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

struct JsonParseOptions {
    uint32_t max_depth = 127;              // nesting deeper than this is an error
    size_t max_bytes = size_t{256} << 20;  // longer texts are refused before parsing
};

class JsonDocument;
class JsonElements;
class JsonMembers;
class JsonTextSource;

// Where a byte of a text lies: its line from 1, and the bytes read on that line before it.
struct JsonTextPosition {
    uint32_t line;
    uint32_t column;
};

// A handle to one value inside a JsonDocument; valid while the document lives and stays put.
class JsonValue {
public:
    JsonValue(const JsonDocument* doc, uint32_t index) : doc_(doc), index_(index) {}

    JsonKind kind() const;
    bool is_null() const { return kind() == JsonKind::Null; }
    bool is_array() const { return kind() == JsonKind::Array; }
    bool is_object() const { return kind() == JsonKind::Object; }
    bool is_string() const { return kind() == JsonKind::String; }
    bool is_number() const;

    // Raw accessors; each requires the matching kind.
    bool bool_value() const;          // Bool
    uint64_t u64_value() const;       // UInt
    int64_t i64_value() const;        // Int
    double f64_value() const;         // Float
    std::string_view string_value() const;  // String

    // Any number as f32: integers rounded directly, others through f64 (beyond range: infinity).
    float number_as_f32() const;
    // Any number as f64.
    double number_as_f64() const;

    size_t size() const;              // elements of an Array, members of an Object, else 0
    JsonElements elements() const;    // Array
    JsonMembers members() const;      // Object, in text order, repeated keys included
    // The first member with this key, if any (Object).
    std::optional<JsonValue> find(std::string_view key) const;

    // Where reading stood after this value (after the closing bracket of a container).
    uint32_t line() const;
    uint32_t column() const;

    const JsonDocument* document() const { return doc_; }
    uint32_t index() const { return index_; }

private:
    const JsonDocument* doc_;
    uint32_t index_;
};

struct JsonMember {
    std::string_view key;
    JsonValue key_value;  // the key itself, for error positions
    JsonValue value;
};

class JsonElements {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = JsonValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JsonValue;
        iterator(const JsonDocument* doc, uint32_t index, size_t left) : doc_(doc), index_(index), left_(left) {}
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        JsonValue operator*() const { return {doc_, index_}; }
        iterator& operator++();
        bool operator==(const iterator& o) const { return left_ == o.left_; }
    private:
        const JsonDocument* doc_;
        uint32_t index_;
        size_t left_;
    };
    JsonElements(const JsonDocument* doc, uint32_t first, size_t count) : doc_(doc), first_(first), count_(count) {}
    iterator begin() const { return {doc_, first_, count_}; }
    iterator end() const { return {doc_, 0, 0}; }
    size_t size() const { return count_; }
private:
    const JsonDocument* doc_;
    uint32_t first_;
    size_t count_;
};

class JsonMembers {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = JsonMember;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = JsonMember;
        iterator(const JsonDocument* doc, uint32_t index, size_t left) : doc_(doc), index_(index), left_(left) {}
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        JsonMember operator*() const;
        iterator& operator++();
        bool operator==(const iterator& o) const { return left_ == o.left_; }
    private:
        const JsonDocument* doc_;
        uint32_t index_;  // the key token
        size_t left_;
    };
    JsonMembers(const JsonDocument* doc, uint32_t first, size_t count) : doc_(doc), first_(first), count_(count) {}
    iterator begin() const { return {doc_, first_, count_}; }
    iterator end() const { return {doc_, 0, 0}; }
    size_t size() const { return count_; }
private:
    const JsonDocument* doc_;
    uint32_t first_;
    size_t count_;
};

// A parsed text: a flat list of tokens in text order. Containers record where they end, so a
// value is skipped in one step.
class JsonDocument {
public:
    // 16 bytes: a long replay holds millions of values, and every byte of them is fresh memory.
    struct Token {
        // Containers: the index one past their last token and their elements or members.
        // String: where its bytes start in the document's string pool, and their length.
        struct Span {
            uint32_t aux;
            uint32_t count;
        };
        JsonKind kind = JsonKind::Null;
        bool flag = false;    // Bool value
        uint32_t offset = 0;  // bytes of text read when the value was complete
        union {
            uint64_t u;
            int64_t i;
            double d;
            Span span;
        } num{0};
    };

    JsonValue root() const { return {this, 0}; }
    bool empty() const { return tokens_.empty(); }
    const Token& token(uint32_t index) const { return tokens_[index]; }
    uint32_t next_index(uint32_t index) const;
    std::string_view string_at(uint32_t index) const;
    // The position of a token's offset, as a line from 1 and the bytes read on that line.
    uint32_t line_at(uint32_t index) const;
    uint32_t column_at(uint32_t index) const;
    JsonTextPosition position_of(uint32_t offset) const;

private:
    friend struct JsonDocumentBuilder;
    // A long replay's list spans tens of megabytes: taken in by 4 KiB page faults, it would cost
    // more than parsing the text.
    std::vector<Token, HugePageAllocator<Token>> tokens_;
    std::string strings_;
    // Offsets of the text's line feeds: lines and columns are worked out only for error texts,
    // so the lexer's hot loop does not count them byte by byte.
    std::vector<uint32_t> line_feeds_;
    // A streamed text's source, which works positions out itself (there are no line feeds).
    JsonTextSource* source_ = nullptr;
};

// Reading a long replay walks millions of values: the accessors are inline.

inline uint32_t JsonDocument::next_index(uint32_t index) const {
    const Token& t = token(index);
    return (t.kind == JsonKind::Array || t.kind == JsonKind::Object) ? t.num.span.aux : index + 1;
}

inline std::string_view JsonDocument::string_at(uint32_t index) const {
    const Token& t = token(index);
    return std::string_view(strings_.data() + t.num.span.aux, t.num.span.count);  // always within the pool
}

inline JsonKind JsonValue::kind() const { return doc_->token(index_).kind; }

inline bool JsonValue::is_number() const {
    const JsonKind k = kind();
    return k == JsonKind::Int || k == JsonKind::UInt || k == JsonKind::Float;
}

inline bool JsonValue::bool_value() const { return doc_->token(index_).flag; }
inline uint64_t JsonValue::u64_value() const { return doc_->token(index_).num.u; }
inline int64_t JsonValue::i64_value() const { return doc_->token(index_).num.i; }
inline double JsonValue::f64_value() const { return doc_->token(index_).num.d; }
inline std::string_view JsonValue::string_value() const { return doc_->string_at(index_); }

inline size_t JsonValue::size() const {
    const JsonDocument::Token& t = doc_->token(index_);
    return (t.kind == JsonKind::Array || t.kind == JsonKind::Object) ? t.num.span.count : 0;
}

inline JsonElements JsonValue::elements() const { return JsonElements(doc_, index_ + 1, is_array() ? size() : 0); }
inline JsonMembers JsonValue::members() const { return JsonMembers(doc_, index_ + 1, is_object() ? size() : 0); }

inline JsonElements::iterator& JsonElements::iterator::operator++() {
    index_ = doc_->next_index(index_);
    left_ -= 1;
    return *this;
}

inline JsonMember JsonMembers::iterator::operator*() const {
    return JsonMember{doc_->string_at(index_), JsonValue(doc_, index_), JsonValue(doc_, index_ + 1)};
}

inline JsonMembers::iterator& JsonMembers::iterator::operator++() {
    index_ = doc_->next_index(index_ + 1);
    left_ -= 1;
    return *this;
}

// Parses exactly one JSON value, with only space, tab, line feed and carriage return around it;
// every byte of the text counts, a NUL byte included.
// A byte-order mark, trailing text, invalid UTF-8, numbers beyond f64, nesting beyond
// options.max_depth and texts longer than options.max_bytes are errors.
Result<JsonDocument> parse_json(std::string_view text, JsonParseOptions options = {});

// ---------------------------------------------------------------------------------------------
// Streaming a long text
//
// parse_json holds the whole text and a token for every value in it: 16 bytes for a value that
// may take two bytes of text. parse_json_stream reads the text piece by piece and hands the
// elements of long arrays to a handler one at a time, forgetting each once it is read, so what
// stays in memory is the handler's own record of them.

// A text handed over in pieces.
class JsonTextSource {
public:
    virtual ~JsonTextSource() = default;
    // The next piece, valid until the next call; empty at the end of the text. An error ends
    // reading with its message.
    virtual Result<std::string_view> next_piece() = 0;
    // Where a byte already handed over lies, for error texts (worked out only for them).
    virtual JsonTextPosition position(uint32_t offset) = 0;
};

// A text in memory, handed over as one piece.
class JsonTextInMemory final : public JsonTextSource {
public:
    explicit JsonTextInMemory(std::string_view text) : text_(text) {}
    Result<std::string_view> next_piece() override;
    JsonTextPosition position(uint32_t offset) override;

private:
    std::string_view text_;
    bool given_ = false;
};

// What a streaming parse does with the values inside a container.
enum class JsonRoleKind : uint8_t {
    Keep,    // they stay in the document; the handler names the roles of containers among them
    Whole,   // they stay, and so does everything inside them, without asking the handler
    Drop,    // they are checked and forgotten unread (everything inside a dropped container too)
    Stream,  // an array's elements go to the handler one by one, then are forgotten
};

// A container's role: what happens to its values, and a number of the handler's own that tells
// the handler where it is (a record's role, say, to name the roles of its members).
struct JsonRole {
    JsonRoleKind kind = JsonRoleKind::Keep;
    uint8_t id = 0;
};

// Where a container opens inside its parent: a member of an object, or an element of an array.
struct JsonPlace {
    bool in_object;
    std::string_view key;  // empty in an array
    size_t index;          // the member's or element's position, from 0
};

class JsonStreamHandler {
public:
    virtual ~JsonStreamHandler() = default;
    // The role of a container or a string that opens at `place` inside a container of role
    // `parent`. The root's parent has the default role and the place of element 0 of an array.
    // Not asked inside a Whole or dropped container. A Stream role given to an object or a
    // string counts as Keep; a dropped string is checked without being held, and stays in the
    // document as an empty string.
    virtual JsonRole role(JsonRole parent, const JsonPlace& place) = 0;
    // A complete element of a streamed array: read it now, its values are forgotten when this
    // returns. An error ends the parse with its message.
    virtual Status element(JsonRole array, JsonValue element) = 0;
};

struct JsonStreamOptions {
    uint32_t max_depth = 127;
    // Values and keys the document may hold at one time; one more is an error. Streamed and
    // dropped values count only while they are read.
    size_t max_values = size_t{1} << 20;
};

// Parses exactly one JSON value from the source under the rules of parse_json (what surrounds it,
// NUL bytes, depth), streaming and dropping as the handler's roles say. The document keeps the
// values of kept containers; a streamed or dropped container stays in it as an empty container
// that still reports how many values it had, so readers must not walk its elements. Positions
// in error texts come from the source, which must outlive the document.
Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options = {});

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

// Error texts quote outside text only this far: a file may hold a string of hundreds of
// megabytes, and its error line must stay a line.
inline constexpr size_t JSON_EXCERPT_BYTES = 32;
// The first JSON_EXCERPT_BYTES bytes as they are, others than printable ASCII as <XX>, and
// "..." when there were more.
std::string json_excerpt(std::string_view bytes);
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
