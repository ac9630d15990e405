// A parsed JSON text: parse_json turns text into a JsonDocument (integers kept exact as u64/i64,
// key order and repeated keys kept, nesting limited), whose values are read through JsonValue.
// Errors name the position as "at line L column C".
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/huge_pages.h"
#include "core/result.h"

namespace quill {

// Int holds negative integers, UInt non-negative ones; Float any number with a fraction or an
// exponent, an integer beyond 64 bits, and "-0".
enum class JsonKind : uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

struct JsonParseOptions {
    uint32_t max_depth = 127;              // nesting deeper than this is an error
    size_t max_bytes = size_t{256} << 20;  // longer texts are refused before parsing
    size_t max_values = SIZE_MAX;          // values and keys held; one more is an error
    // Keys longer than this are no key the reader knows: only their first max_key_bytes + 1
    // bytes are kept.
    size_t max_key_bytes = SIZE_MAX;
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
    // An integer, or a Float written as a whole number ("4900.0", "4.9e3") that f64_value() holds
    // exactly; not a fraction, nor a whole number rounded on its way into a double.
    bool is_whole_number() const;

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
    // The member with this key (Object); none when it is missing or given more than once: a
    // field given twice is refused, as a record refuses it.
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
        bool flag = false;    // Bool: its value; Float: written as a whole number it holds exactly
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
    // Where a line holding a token starts, and its number: one for each line that holds a token
    // (not for each line feed of the text, which may hold nothing else), so a value's position
    // is found without the text.
    struct LineMark {
        uint32_t start;
        uint32_t line;
    };
    std::vector<LineMark> line_marks_;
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

inline bool JsonValue::is_whole_number() const {
    const JsonKind k = kind();
    return k == JsonKind::Int || k == JsonKind::UInt || (k == JsonKind::Float && doc_->token(index_).flag);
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

// Where byte `offset` of `text` lies, counting the line feeds before it: for error texts only.
JsonTextPosition json_text_position(std::string_view text, uint32_t offset);

// " at line L column C", as error texts end.
std::string json_at_text(uint32_t line, uint32_t column);

// Error texts quote outside text only this far: a file may hold a string of hundreds of
// megabytes, and its error line must stay a line.
inline constexpr size_t JSON_EXCERPT_BYTES = 32;
// The first JSON_EXCERPT_BYTES bytes as they are, others than printable ASCII as <XX>, and
// "..." when there were more.
std::string json_excerpt(std::string_view bytes);

}  // namespace quill
