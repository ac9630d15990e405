// The one strict JSON layer of the engine: a compact or pretty writer and a checked reader.
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>


namespace quill {

// ---------------------------------------------------------------------------------------------
// Number texts

namespace {

// Lays out the shortest round-trip digits the way ryu's pretty printer does, so whole values
// keep a ".0" and only far-out magnitudes take an exponent.
template <typename F>
std::string format_shortest(F v, int max_kk, int min_kk) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    if (v == F(0)) return out + "0.0";
    const size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;  // 10^(kk-1) <= |v| < 10^kk
    const int k = kk - length;
    if (k >= 0 && kk <= max_kk) {
        out += digits;
        out.append(static_cast<size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_kk) {
        out += digits.substr(0, static_cast<size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<size_t>(kk));
    } else if (kk > min_kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-kk), '0');
        out += digits;
    } else {
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

// f64 to f32 with the IEEE rounding, also beyond the f32 range (a plain cast there is undefined).
float f64_to_f32(double d) {
    constexpr double overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (d >= overflow) return std::numeric_limits<float>::infinity();
    if (d <= -overflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

}  // namespace

std::string format_f32(float v) { return format_shortest(v, 13, -6); }
std::string format_f64(double v) { return format_shortest(v, 16, -5); }

// ---------------------------------------------------------------------------------------------
// Writer

void JsonWriter::newline_indent(size_t depth) {
    out_ += '\n';
    out_.append(depth * 2, ' ');
}

void JsonWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    Level& level = stack_.back();
    if (!level.empty) out_ += ',';
    if (pretty_) newline_indent(stack_.size());
    level.empty = false;
}

void JsonWriter::open(char c, bool object) {
    before_value();
    out_ += c;
    stack_.push_back(Level{object, true});
}

void JsonWriter::close(char c) {
    const bool empty = stack_.empty() || stack_.back().empty;
    if (!stack_.empty()) stack_.pop_back();
    if (pretty_ && !empty) newline_indent(stack_.size());
    out_ += c;
}

void JsonWriter::begin_object() { open('{', true); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('[', false); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    append_quoted(name);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void JsonWriter::write_null() {
    before_value();
    out_ += "null";
}

void JsonWriter::write_bool(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void JsonWriter::write_u64(uint64_t v) {
    before_value();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::write_i64(int64_t v) {
    before_value();
    char buf[24];
    out_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

void JsonWriter::write_f32(float v) {
    before_value();
    out_ += std::isfinite(v) ? format_f32(v) : "null";
}

void JsonWriter::write_f64(double v) {
    before_value();
    out_ += std::isfinite(v) ? format_f64(v) : "null";
}

void JsonWriter::write_string(std::string_view v) {
    before_value();
    append_quoted(v);
}

void JsonWriter::append_quoted(std::string_view v) {
    constexpr std::string_view HEX = "0123456789abcdef";
    std::string& o = out_;
    o += '"';
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': o += "\\\""; break;
            case '\\': o += "\\\\"; break;
            case '\b': o += "\\b"; break;
            case '\f': o += "\\f"; break;
            case '\n': o += "\\n"; break;
            case '\r': o += "\\r"; break;
            case '\t': o += "\\t"; break;
            default:
                if (c < 0x20) {
                    o += "\\u00";
                    o += HEX[c >> 4];
                    o += HEX[c & 0xf];
                } else {
                    o += ch;
                }
        }
    }
    o += '"';
}

void write_json(JsonWriter& w, bool v) { w.write_bool(v); }
void write_json(JsonWriter& w, uint8_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint16_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint32_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, uint64_t v) { w.write_u64(v); }
void write_json(JsonWriter& w, int32_t v) { w.write_i64(v); }
void write_json(JsonWriter& w, int64_t v) { w.write_i64(v); }
void write_json(JsonWriter& w, float v) { w.write_f32(v); }
void write_json(JsonWriter& w, double v) { w.write_f64(v); }
void write_json(JsonWriter& w, std::string_view v) { w.write_string(v); }
void write_json(JsonWriter& w, const std::string& v) { w.write_string(v); }
void write_json(JsonWriter& w, const char* v) { w.write_string(v); }

// ---------------------------------------------------------------------------------------------
// Parsing

namespace {

// Token offsets and string spans are 32-bit.
constexpr size_t MAX_TEXT_BYTES = size_t{1} << 31;

// What the lexer has read of the text: the piece in hand, and for a streamed text where more
// comes from. Each value takes the count of bytes read when it is complete; after a number that
// count includes the byte that ended it, when there is one.
struct TextCursor {
    explicit TextCursor(std::string_view text) : piece(text.data()), next(text.data()), end(text.data() + text.size()) {}
    explicit TextCursor(JsonTextSource* streamed) : source(streamed) {}

    const char* piece = nullptr;
    const char* next = nullptr;
    const char* end = nullptr;
    size_t base = 0;  // offset of `piece` in the text
    uint32_t lookahead = 0;  // 1 while a number's event counts the byte after it
    JsonTextSource* source = nullptr;
    std::string error;  // streamed texts: why reading stopped early

    uint32_t offset() const { return static_cast<uint32_t>(base + static_cast<size_t>(next - piece)) + lookahead; }

    // The next piece of a streamed text; false at its end, on an error, or for a text in memory.
    bool refill() {
        if (source == nullptr || !error.empty()) return false;
        Result<std::string_view> got = source->next_piece();
        if (!got) {
            error = got.message();
            return false;
        }
        if (got->empty()) return false;
        base += static_cast<size_t>(end - piece);
        if (base + got->size() > MAX_TEXT_BYTES) {
            error = "JSON text too large (more than " + std::to_string(MAX_TEXT_BYTES) + " bytes)";
            return false;
        }
        piece = next = got->data();
        end = got->data() + got->size();
        return true;
    }
    // The next byte without taking it; -1 at the end of the text.
    int peek() {
        if (next == end && !refill()) return -1;
        return static_cast<unsigned char>(*next);
    }
    // Takes the next byte; -1 at the end of the text.
    int get() {
        if (next == end && !refill()) return -1;
        return static_cast<unsigned char>(*next++);
    }
};

// Line from 1, and column: the bytes read since the last line feed (0 right after one).
using TextPosition = JsonTextPosition;

TextPosition position_at(const std::vector<uint32_t>& line_feeds, uint32_t offset) {
    // Line feeds read so far: those before `offset`.
    const auto read = std::lower_bound(line_feeds.begin(), line_feeds.end(), offset);
    const auto lines = static_cast<uint32_t>(read - line_feeds.begin());
    const uint32_t line_start = lines == 0 ? 0 : *(read - 1) + 1;
    return {lines + 1, offset - line_start};
}

// The brackets, commas and colons of a text, plus one. Counted in blocks of a fixed length,
// which compilers turn into vector code.
size_t token_bound(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    auto opens = [](unsigned char c) { return static_cast<uint32_t>((c == ',') | (c == ':') | (c == '[') | (c == '{')); };
    size_t bound = 1;
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        uint32_t block = 0;
        for (size_t j = 0; j < 64; ++j) block += opens(p[i + j]);
        bound += block;
    }
    for (; i < n; ++i) bound += opens(p[i]);
    return bound;
}

std::string at_text(uint32_t line, uint32_t column) {
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// A byte an error text names: printable ones as themselves, others by their value.
std::string describe_byte(int c) {
    if (c < 0) return "the end of the text";
    if (c == 0) return "a NUL byte";
    if (c > 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned>(c));
    return buf;
}

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A number as the lexer read it. Its text is kept only in a bounded form: a long run of digits
// tells no more than its first few hundred and whether any of the rest is not zero.
struct LexedNumber {
    JsonKind kind = JsonKind::UInt;
    uint64_t u = 0;
    int64_t i = 0;
    double d = 0.0;
};

// Reads tokens from a TextCursor, holding nothing of what it passes over but a short excerpt of
// the token in hand and, for a string that is kept, its decoded bytes.
class JsonLexer {
public:
    explicit JsonLexer(TextCursor& cursor) : cursor_(cursor) {}

    // Passes over white space; the next byte, not taken, or -1 at the end.
    int skip_space() {
        for (;;) {
            while (cursor_.next != cursor_.end) {
                const auto c = static_cast<unsigned char>(*cursor_.next);
                if (!is_space(c)) return c;
                ++cursor_.next;
            }
            if (!cursor_.refill()) return -1;
        }
    }
    int get() { return cursor_.get(); }

    // After the opening quote: the string up to its closing quote, decoded into text() when
    // `keep`, else only checked. False with error() set when it is not valid.
    bool scan_string(bool keep);
    const std::string& text() const { return text_; }
    // A long string kept once costs its bytes again here for the rest of the text: given back.
    void release_text() {
        if (text_.capacity() > RELEASE_BYTES) std::string().swap(text_);
    }

    // From its first byte, not yet taken.
    bool scan_number(LexedNumber& out);
    // From its first byte, not yet taken: true, false or null.
    bool scan_literal(JsonKind& kind, bool& value);

    const std::string& error() const { return error_; }
    bool fail(std::string message) {
        error_ = std::move(message);
        return false;
    }

private:
    static constexpr size_t RELEASE_BYTES = size_t{1} << 20;
    // Digits kept to round a number.
    static constexpr size_t MAX_DIGITS = 800;  // past the 767 a double's rounding can depend on

    bool string_error(const char* what) { return fail(std::string("invalid string: ") + what); }
    bool read_hex4(uint32_t& out);
    void append_utf8(uint32_t code);
    // Takes a number's next byte into its excerpt.
    int take_number_byte(std::string& excerpt, size_t& length) {
        const int c = cursor_.get();
        if (excerpt.size() < JSON_EXCERPT_BYTES) excerpt += static_cast<char>(c);
        length += 1;
        return c;
    }

    TextCursor& cursor_;
    std::string text_;
    std::string error_;
};

bool JsonLexer::read_hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
        const int c = cursor_.get();
        uint32_t v;
        if (c >= '0' && c <= '9') {
            v = static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            v = static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            v = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return c < 0 ? fail("unexpected end of input in a string") : string_error("'\\u' must be followed by 4 hex digits");
        }
        out = (out << 4) | v;
    }
    return true;
}

void JsonLexer::append_utf8(uint32_t code) {
    if (code < 0x80) {
        text_ += static_cast<char>(code);
    } else if (code < 0x800) {
        text_ += static_cast<char>(0xC0 | (code >> 6));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text_ += static_cast<char>(0xE0 | (code >> 12));
        text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text_ += static_cast<char>(0xF0 | (code >> 18));
        text_ += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text_ += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text_ += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool JsonLexer::scan_string(bool keep) {
    text_.clear();
    for (;;) {
        // Plain ASCII runs go over in one step.
        const char* run = cursor_.next;
        const char* p = run;
        while (p != cursor_.end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++p;
        }
        if (keep) text_.append(run, static_cast<size_t>(p - run));
        cursor_.next = p;
        const int c = cursor_.get();
        if (c < 0) return fail("unexpected end of input in a string");
        if (c == '"') return true;
        if (c >= 0x20 && c < 0x80 && c != '\\') {  // the run went on past the end of a piece
            if (keep) text_ += static_cast<char>(c);
            continue;
        }
        if (c < 0x20) {
            char buf[80];
            std::snprintf(buf, sizeof buf, "control character U+%04X%s must be escaped", static_cast<unsigned>(c),
                          c == 0 ? " (NUL)" : "");
            return string_error(buf);
        }
        if (c == '\\') {
            const int e = cursor_.get();
            char plain = 0;
            switch (e) {
                case '"': plain = '"'; break;
                case '\\': plain = '\\'; break;
                case '/': plain = '/'; break;
                case 'b': plain = '\b'; break;
                case 'f': plain = '\f'; break;
                case 'n': plain = '\n'; break;
                case 'r': plain = '\r'; break;
                case 't': plain = '\t'; break;
                case 'u': {
                    uint32_t code = 0;
                    if (!read_hex4(code)) return false;
                    if (code >= 0xDC00 && code <= 0xDFFF)
                        return string_error("surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint32_t low = 0;
                        if (cursor_.get() != '\\' || cursor_.get() != 'u' || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            if (!error_.empty()) return false;
                            return string_error("surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (keep) append_utf8(code);
                    continue;
                }
                default:
                    if (e < 0) return fail("unexpected end of input in a string");
                    return string_error("forbidden character after backslash");
            }
            if (keep) text_ += plain;
            continue;
        }
        // A UTF-8 sequence, checked as RFC 3629 draws it: no overlong forms, no surrogates,
        // nothing past U+10FFFF.
        int more;
        int lo = 0x80;
        int hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return string_error("ill-formed UTF-8 byte");
        }
        if (keep) text_ += static_cast<char>(c);
        for (int k = 0; k < more; ++k) {
            const int b = cursor_.get();
            if (b < lo || b > hi) return b < 0 ? fail("unexpected end of input in a string") : string_error("ill-formed UTF-8 byte");
            lo = 0x80;
            hi = 0xBF;
            if (keep) text_ += static_cast<char>(b);
        }
    }
}

bool JsonLexer::scan_number(LexedNumber& out) {
    std::string excerpt;  // the first bytes of the text, for an error
    size_t length = 0;
    bool negative = false;
    // Significant digits (leading zeros left out), at most MAX_DIGITS of them, and what the
    // rest tell: how many there were and whether one was not zero.
    std::string digits;
    int64_t dropped = 0;
    bool dropped_nonzero = false;
    int64_t fraction_digits = 0;  // digits after the point, kept or not
    bool integral = true;
    uint64_t magnitude = 0;
    bool magnitude_overflow = false;
    auto invalid = [&](int c) {
        if (c >= 0) take_number_byte(excerpt, length);
        return fail("invalid number `" + json_excerpt(excerpt) + (length > excerpt.size() ? "...`" : "`"));
    };
    auto digit = [&](int c, bool in_fraction) {
        take_number_byte(excerpt, length);
        if (in_fraction) fraction_digits += 1;
        if (!in_fraction) {
            const auto v = static_cast<uint64_t>(c - '0');
            if (magnitude > (UINT64_MAX - v) / 10) magnitude_overflow = true;
            else magnitude = magnitude * 10 + v;
        }
        if (digits.empty() && c == '0') return;
        if (digits.size() < MAX_DIGITS) {
            digits += static_cast<char>(c);
        } else {
            dropped += 1;
            dropped_nonzero |= c != '0';
        }
    };

    int c = cursor_.peek();
    if (c == '-') {
        negative = true;
        take_number_byte(excerpt, length);
        c = cursor_.peek();
    }
    if (c == '0') {
        digit(c, false);
        c = cursor_.peek();
    } else if (c >= '1' && c <= '9') {
        while (is_digit(c)) {
            digit(c, false);
            c = cursor_.peek();
        }
    } else {
        return invalid(c);
    }
    if (c == '.') {
        integral = false;
        take_number_byte(excerpt, length);
        c = cursor_.peek();
        if (!is_digit(c)) return invalid(c);
        while (is_digit(c)) {
            digit(c, true);
            c = cursor_.peek();
        }
    }
    int64_t exponent = 0;
    if (c == 'e' || c == 'E') {
        integral = false;
        take_number_byte(excerpt, length);
        c = cursor_.peek();
        bool exponent_negative = false;
        if (c == '+' || c == '-') {
            exponent_negative = c == '-';
            take_number_byte(excerpt, length);
            c = cursor_.peek();
        }
        if (!is_digit(c)) return invalid(c);
        while (is_digit(c)) {
            take_number_byte(excerpt, length);
            // Far past where every double has overflowed or reached zero: held there.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
            c = cursor_.peek();
        }
        if (exponent_negative) exponent = -exponent;
    }
    if (integral && !magnitude_overflow) {
        if (!negative) {
            out.kind = JsonKind::UInt;
            out.u = magnitude;
            return true;
        }
        if (magnitude == 0) {  // "-0" is a float, as it is for the writer of the other side
            out.kind = JsonKind::Float;
            out.d = -0.0;
            return true;
        }
        if (magnitude <= uint64_t{1} << 63) {
            out.kind = JsonKind::Int;
            out.i = static_cast<int64_t>(0 - magnitude);
            return true;
        }
    }
    // The value is digits x 10^(exponent - fraction_digits + dropped); a digit 1 in place of the
    // dropped ones keeps their weight where it decides the rounding.
    std::string text = negative ? "-" : "";
    int64_t scale = exponent - fraction_digits + dropped;
    if (digits.empty()) {
        text += '0';
        scale = 0;
    } else {
        text += digits;
        if (dropped_nonzero) {
            text += '1';
            scale -= 1;
        }
    }
    text += 'e';
    text += std::to_string(scale);
    out.kind = JsonKind::Float;
    out.d = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(out.d)) {
        cursor_.lookahead = cursor_.peek() >= 0 ? 1 : 0;  // placed as the value would be
        return fail("number overflow parsing '" + json_excerpt(excerpt) + (length > excerpt.size() ? "...'" : "'"));
    }
    return true;
}

bool JsonLexer::scan_literal(JsonKind& kind, bool& value) {
    const int first = cursor_.peek();
    const char* word = first == 't' ? "true" : first == 'f' ? "false" : "null";
    std::string read;
    for (const char* w = word; *w != '\0'; ++w) {
        const int c = cursor_.get();
        if (c >= 0) read += static_cast<char>(c);
        if (c != *w) return fail(c < 0 ? "unexpected end of input" : "invalid literal `" + json_excerpt(read) + "`");
    }
    kind = first == 'n' ? JsonKind::Null : JsonKind::Bool;
    value = first == 't';
    return true;
}

}  // namespace

// Collects the parser's values into a JsonDocument's token list. With a stream handler, the
// values of streamed and dropped containers leave the list again as soon as each is complete.
struct JsonDocumentBuilder {
    using Token = JsonDocument::Token;

    // A container not yet closed: its token and the values read into it so far (for an object
    // its members, as each member has one value). When streaming, also its role, and where the
    // container itself began (at its key, for an object member) with the string pool's size there.
    struct Open {
        uint32_t index;
        uint32_t count;
        JsonRole role{};
        bool object = false;
        uint32_t start = 0;
        uint32_t strings = 0;
    };
    // A string kept once in the pool, known by its bytes as two words; `count` 0 marks a free slot.
    struct Interned {
        uint64_t head;
        uint64_t tail;
        uint32_t aux;
        uint32_t count;
    };
    // A replay repeats a handful of keys a million times: short strings are pooled once.
    static constexpr size_t INTERN_SLOTS = 256;  // a power of two, at most half of them used
    static constexpr size_t INTERN_MAX_LENGTH = 16;

    JsonDocumentBuilder(JsonDocument& doc, const TextCursor& cursor, uint32_t max_depth,
                        JsonStreamHandler* handler = nullptr, size_t max_values = SIZE_MAX)
        : doc(doc), cursor(cursor), max_depth(max_depth), handler(handler), max_values(max_values) {
        open.push_back(Open{0, 0});  // stands for the root's parent, so every value has a count
        doc.source_ = cursor.source;
    }

    JsonDocument& doc;
    const TextCursor& cursor;
    uint32_t max_depth;
    JsonStreamHandler* handler;
    size_t max_values;
    std::vector<Open> open;
    std::array<Interned, INTERN_SLOTS> interned{};
    size_t interned_count = 0;
    std::string error;
    // Streaming: where the last key began, and the string pool's size before it.
    uint32_t key_start = 0;
    uint32_t key_strings = 0;

    void reserve(size_t tokens) { doc.tokens_.reserve(tokens); }

    void find_line_feeds(std::string_view text) {
        if (text.empty()) return;  // an empty view may have no address, which memchr must not get
        const char* p = text.data();
        const char* end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
            doc.line_feeds_.push_back(static_cast<uint32_t>(p - text.data()));
            ++p;
        }
    }

    std::string at_cursor() const { return at_offset(cursor.offset()); }
    std::string at_offset(uint32_t offset) const {
        const TextPosition pos = doc.position_of(offset);
        return at_text(pos.line, pos.column);
    }

    // One more value or key would pass the limit of values held at once.
    bool full() {
        if (doc.tokens_.size() < max_values) [[likely]] return false;
        return report_full();
    }
    [[gnu::noinline]] bool report_full() {
        error = "more than " + std::to_string(max_values) + " JSON values to hold at once" + at_cursor();
        return true;
    }

    // Where the value about to be pushed begins, as the parent's streaming sees it: at its key
    // inside an object.
    uint32_t value_start() const {
        return open.back().object ? key_start : static_cast<uint32_t>(doc.tokens_.size());
    }
    uint32_t value_strings() const {
        return open.back().object ? key_strings : static_cast<uint32_t>(doc.strings_.size());
    }

    // Forgets every token from `start` on, and the strings they added to the pool. Short strings
    // first pooled among them stay pooled for the values to come (the same keys come in every
    // streamed element): they move down to the end of what is kept.
    void drop_from(uint32_t start, uint32_t strings) {
        doc.tokens_.resize(start);
        if (doc.strings_.size() <= strings) return;
        std::string shared;
        for (const Interned& slot : interned) {
            if (slot.count != 0 && slot.aux >= strings) shared.append(doc.strings_, slot.aux, slot.count);
        }
        doc.strings_.resize(strings);
        size_t from = 0;
        for (Interned& slot : interned) {
            if (slot.count == 0 || slot.aux < strings) continue;
            slot.aux = append(std::string_view(shared).substr(from, slot.count));
            from += slot.count;
        }
    }

    // A value whose tokens start at `value` is complete inside a streamed or dropped container:
    // a streamed array's element goes to the handler, and either way its tokens are forgotten.
    [[gnu::noinline]] bool forget(uint32_t value, uint32_t start, uint32_t strings) {
        const Open& parent = open.back();
        if (parent.role.kind == JsonRoleKind::Stream) {
            if (Status s = handler->element(parent.role, JsonValue(&doc, value)); !s) {
                error = s.message();
                return false;
            }
        }
        drop_from(start, strings);
        return true;
    }

    // A key: counted by its value instead.
    Token& push_key() {
        doc.tokens_.push_back(Token{JsonKind::String, false, cursor.offset(), {0}});
        return doc.tokens_.back();
    }
    Token& push(JsonKind kind) {
        open.back().count += 1;
        doc.tokens_.push_back(Token{kind, false, cursor.offset(), {0}});
        return doc.tokens_.back();
    }

    uint32_t append(std::string_view s) {
        const auto aux = static_cast<uint32_t>(doc.strings_.size());
        doc.strings_.append(s);
        return aux;
    }
    // Where the bytes of `s` start in the pool; the same place for the same short string.
    uint32_t pool(std::string_view s) {
        const size_t n = s.size();
        if (n == 0 || n > INTERN_MAX_LENGTH) return append(s);
        // Two words that hold every byte of a string of up to 16 (overlapping from 8 on).
        uint64_t head = 0;
        uint64_t tail = 0;
        if (n >= 8) {
            std::memcpy(&head, s.data(), 8);
            std::memcpy(&tail, s.data() + n - 8, 8);
        } else if (n >= 4) {
            uint32_t a = 0;
            uint32_t b = 0;
            std::memcpy(&a, s.data(), 4);
            std::memcpy(&b, s.data() + n - 4, 4);
            head = a;
            tail = b;
        } else {
            for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<unsigned char>(s[i])} << (8 * i);
        }
        const uint64_t hash = (head ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ n) * 0x9E3779B97F4A7C15ull;
        for (size_t i = hash >> 56;; i = (i + 1) & (INTERN_SLOTS - 1)) {
            Interned& slot = interned[i];
            if (slot.count == 0) {
                if (interned_count >= INTERN_SLOTS / 2) return append(s);
                interned_count += 1;
                slot = Interned{head, tail, append(s), static_cast<uint32_t>(n)};
                return slot.aux;
            }
            if (slot.count == n && slot.head == head && slot.tail == tail) return slot.aux;
        }
    }
    void set_string(Token& t, std::string_view s) {
        t.num.span = Token::Span{pool(s), static_cast<uint32_t>(s.size())};
    }

    // Values are forgotten only inside streamed and dropped containers.
    bool forgets() const {
        const JsonRoleKind kind = open.back().role.kind;
        return kind == JsonRoleKind::Stream || kind == JsonRoleKind::Drop;
    }

    // A scalar: pushed, then streamed or dropped (with its key) as its container says.
    template <typename Fill>
    bool scalar(JsonKind kind, Fill fill) {
        if (full()) return false;
        if (!forgets()) [[likely]] {
            fill(push(kind));
            return true;
        }
        const uint32_t start = value_start();
        const uint32_t strings = value_strings();
        fill(push(kind));
        return forget(static_cast<uint32_t>(doc.tokens_.size() - 1), start, strings);
    }

    bool null() {
        return scalar(JsonKind::Null, [](Token&) {});
    }
    bool boolean(bool v) {
        return scalar(JsonKind::Bool, [v](Token& t) { t.flag = v; });
    }
    bool number(const LexedNumber& n) {
        switch (n.kind) {
            case JsonKind::Int: return scalar(JsonKind::Int, [&](Token& t) { t.num.i = n.i; });
            case JsonKind::UInt: return scalar(JsonKind::UInt, [&](Token& t) { t.num.u = n.u; });
            default: return scalar(JsonKind::Float, [&](Token& t) { t.num.d = n.d; });
        }
    }
    bool string(std::string_view s) {
        return scalar(JsonKind::String, [&](Token& t) { set_string(t, s); });
    }
    bool key(std::string_view k) {
        if (full()) return false;
        if (handler != nullptr) {
            key_start = static_cast<uint32_t>(doc.tokens_.size());
            key_strings = static_cast<uint32_t>(doc.strings_.size());
        }
        set_string(push_key(), k);
        return true;
    }
    // Where the value about to be read stands in the innermost open container. The key is the
    // pool's last string: nothing was pooled since it was read.
    JsonPlace place_here() const {
        const Open& parent = open.back();
        return JsonPlace{parent.object, parent.object ? doc.string_at(key_start) : std::string_view(), parent.count};
    }

    // Whether the string about to be read is kept: not inside a dropped container, and not one
    // the handler drops where it stands. A dropped string is only checked, and stays as an empty
    // string, so that what holds it still counts it.
    bool keeps_string() {
        if (handler == nullptr) return true;
        const JsonRoleKind parent = open.back().role.kind;
        if (parent == JsonRoleKind::Drop) return false;
        if (parent == JsonRoleKind::Whole) return true;
        return handler->role(open.back().role, place_here()).kind != JsonRoleKind::Drop;
    }
    // Keys inside a dropped container are only checked.
    bool keeps_key() const { return handler == nullptr || open.back().role.kind != JsonRoleKind::Drop; }

    bool start_container(JsonKind kind) {
        if (open.size() > max_depth) {  // the root's stand-in is not a container
            error = "recursion limit exceeded" + at_cursor();
            return false;
        }
        if (full()) return false;
        Open o{static_cast<uint32_t>(doc.tokens_.size()), 0};
        if (handler != nullptr) {
            const Open& parent = open.back();
            o.object = kind == JsonKind::Object;
            if (forgets()) {
                o.start = value_start();
                o.strings = value_strings();
            }
            if (parent.role.kind == JsonRoleKind::Drop || parent.role.kind == JsonRoleKind::Whole) {
                o.role = parent.role;
            } else {
                o.role = handler->role(parent.role, place_here());
                if (o.role.kind == JsonRoleKind::Stream && o.object) o.role.kind = JsonRoleKind::Keep;
            }
        }
        push(kind);
        open.push_back(o);
        return true;
    }
    bool end_container() {
        const Open o = open.back();
        open.pop_back();
        Token& t = doc.tokens_[o.index];
        t.num.span = Token::Span{static_cast<uint32_t>(doc.tokens_.size()), o.count};
        t.offset = cursor.offset();
        if (handler == nullptr || !forgets()) return true;
        return forget(o.index, o.start, o.strings);
    }
    bool start_object() { return start_container(JsonKind::Object); }
    bool end_object() { return end_container(); }
    bool start_array() { return start_container(JsonKind::Array); }
    bool end_array() { return end_container(); }
};


namespace {

// Reads one value and what follows it, feeding the builder. Containers are tracked on a stack of
// their own, so nesting costs no call depth; the builder bounds it.
class JsonParser {
public:
    JsonParser(TextCursor& cursor, JsonDocumentBuilder& builder) : cursor_(cursor), lexer_(cursor), builder_(builder) {}

    bool parse() {
        std::vector<bool> in_object;  // the open containers, innermost last
        for (;;) {
            bool opened = false;
            if (!value(in_object, opened)) return false;
            if (opened) continue;  // its first element or member's value comes next
            // After a value: close containers, or go on to the next element or member.
            for (;;) {
                if (in_object.empty()) return end_of_text();
                const int c = lexer_.skip_space();
                const bool object = in_object.back();
                if (c == ',') {
                    lexer_.get();
                    if (object && !member_key(false)) return false;
                    break;
                }
                if (c == (object ? '}' : ']')) {
                    lexer_.get();
                    if (!(object ? builder_.end_object() : builder_.end_array())) return false;
                    in_object.pop_back();
                    continue;
                }
                return unexpected(object ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
    }

    // Why reading stopped: the source's error, the lexer's or the builder's.
    std::string error() const {
        if (!cursor_.error.empty()) return cursor_.error;
        if (!error_.empty()) return error_;
        return builder_.error;
    }

private:
    // One value; a container that is not empty is left open for the loop above (`opened`).
    bool value(std::vector<bool>& in_object, bool& opened) {
        const int c = lexer_.skip_space();
        switch (c) {
            case '{':
                lexer_.get();
                if (!builder_.start_object()) return false;
                if (lexer_.skip_space() == '}') {
                    lexer_.get();
                    return builder_.end_object();
                }
                in_object.push_back(true);
                opened = true;
                return member_key(true);
            case '[':
                lexer_.get();
                if (!builder_.start_array()) return false;
                if (lexer_.skip_space() == ']') {
                    lexer_.get();
                    return builder_.end_array();
                }
                in_object.push_back(false);
                opened = true;
                return true;
            case '"': {
                lexer_.get();
                const bool keep = builder_.keeps_string();
                if (!lexer_.scan_string(keep)) return lexed();
                const bool ok = builder_.string(keep ? std::string_view(lexer_.text()) : std::string_view());
                lexer_.release_text();
                return ok;
            }
            case 't':
            case 'f':
            case 'n': {
                JsonKind kind = JsonKind::Null;
                bool flag = false;
                if (!lexer_.scan_literal(kind, flag)) return lexed();
                return kind == JsonKind::Null ? builder_.null() : builder_.boolean(flag);
            }
            default:
                if (c == 0xEF && cursor_.offset() == 0) {  // a byte-order mark: no JSON text starts with one
                    lexer_.get();
                    return fail("expected value");
                }
                if (c == '-' || is_digit(c)) {
                    LexedNumber n;
                    if (!lexer_.scan_number(n)) return lexed();
                    // The value is complete once the byte after it has been seen.
                    cursor_.lookahead = cursor_.peek() >= 0 ? 1 : 0;
                    const bool ok = builder_.number(n);
                    cursor_.lookahead = 0;
                    return ok;
                }
                return unexpected("expected a value");
        }
    }

    // A member's key and its colon; `first`: right after the brace, where it may close instead.
    bool member_key(bool first) {
        const int c = lexer_.skip_space();
        if (c != '"') return unexpected(first ? "expected a string key or '}'" : "expected a string key");
        lexer_.get();
        const bool keep = builder_.keeps_key();
        if (!lexer_.scan_string(keep)) return lexed();
        const bool ok = builder_.key(keep ? std::string_view(lexer_.text()) : std::string_view());
        lexer_.release_text();
        if (!ok) return false;
        if (lexer_.skip_space() != ':') return unexpected("expected ':'");
        lexer_.get();
        return true;
    }

    // Only white space may follow the value.
    bool end_of_text() {
        if (lexer_.skip_space() < 0) return cursor_.error.empty();
        lexer_.get();
        return fail("trailing characters");
    }

    // The byte in hand does not fit: taken, and named.
    bool unexpected(const char* expected) {
        const int c = lexer_.get();
        if (c < 0) return fail("unexpected end of input");
        if (c == 0) return fail("unexpected NUL byte");
        return fail(std::string(expected) + ", found " + describe_byte(c));
    }
    bool lexed() { return fail(lexer_.error()); }
    bool fail(const std::string& message) {
        if (cursor_.error.empty()) error_ = message + builder_.at_cursor();
        return false;
    }

    TextCursor& cursor_;
    JsonLexer lexer_;
    JsonDocumentBuilder& builder_;
    std::string error_;
};

// The document, or why there is none.
Result<JsonDocument> finish_parse(bool ok, JsonDocument&& doc, const JsonParser& parser) {
    if (!ok) return Error{parser.error()};
    return std::move(doc);
}

}  // namespace

Result<JsonDocument> parse_json(std::string_view text, JsonParseOptions options) {
    if (text.size() > std::min(options.max_bytes, MAX_TEXT_BYTES)) {
        return Error{"JSON text too large (" + std::to_string(text.size()) + " bytes)"};
    }
    JsonDocument doc;
    // Every value or key follows a bracket, a comma or a colon (or is the root): counting them
    // bounds the tokens, so the list is allocated once instead of regrown and copied.
    const size_t bound = token_bound(text);
    TextCursor cursor(text);
    JsonDocumentBuilder builder(doc, cursor, options.max_depth);
    builder.reserve(std::min(bound, size_t{1} << 24));
    builder.find_line_feeds(text);
    JsonParser parser(cursor, builder);
    const bool ok = parser.parse();
    return finish_parse(ok, std::move(doc), parser);
}

Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options) {
    JsonDocument doc;
    TextCursor cursor(&source);
    JsonDocumentBuilder builder(doc, cursor, options.max_depth, &handler, options.max_values);
    builder.reserve(std::min<size_t>(options.max_values, 4096));
    JsonParser parser(cursor, builder);
    const bool ok = parser.parse();
    return finish_parse(ok, std::move(doc), parser);
}

Result<std::string_view> JsonTextInMemory::next_piece() {
    if (given_) return std::string_view();
    given_ = true;
    return text_;
}

JsonTextPosition JsonTextInMemory::position(uint32_t offset) {
    const std::string_view read = text_.substr(0, std::min<size_t>(offset, text_.size()));
    uint32_t lines = 0;
    size_t line_start = 0;
    for (size_t at = read.find('\n'); at != std::string_view::npos; at = read.find('\n', at + 1)) {
        lines += 1;
        line_start = at + 1;
    }
    return {lines + 1, static_cast<uint32_t>(offset - line_start)};
}

// ---------------------------------------------------------------------------------------------
// Values

float JsonValue::number_as_f32() const {
    const JsonDocument::Token& t = doc_->token(index_);
    switch (t.kind) {
        case JsonKind::Int: return static_cast<float>(t.num.i);   // rounded directly, not through f64
        case JsonKind::UInt: return static_cast<float>(t.num.u);
        case JsonKind::Float: return f64_to_f32(t.num.d);
        default: return 0.0f;
    }
}

double JsonValue::number_as_f64() const {
    const JsonDocument::Token& t = doc_->token(index_);
    switch (t.kind) {
        case JsonKind::Int: return static_cast<double>(t.num.i);
        case JsonKind::UInt: return static_cast<double>(t.num.u);
        case JsonKind::Float: return t.num.d;
        default: return 0.0;
    }
}

std::optional<JsonValue> JsonValue::find(std::string_view key) const {
    for (const JsonMember m : members()) {
        if (m.key == key) return m.value;
    }
    return std::nullopt;
}

JsonTextPosition JsonDocument::position_of(uint32_t offset) const {
    return source_ != nullptr ? source_->position(offset) : position_at(line_feeds_, offset);
}
uint32_t JsonDocument::line_at(uint32_t index) const { return position_of(tokens_[index].offset).line; }
uint32_t JsonDocument::column_at(uint32_t index) const { return position_of(tokens_[index].offset).column; }

uint32_t JsonValue::line() const { return doc_->line_at(index_); }
uint32_t JsonValue::column() const { return doc_->column_at(index_); }

// ---------------------------------------------------------------------------------------------
// Errors

Error json_error(JsonValue at, std::string_view message) {
    return Error{std::string(message) + at_text(at.line(), at.column())};
}

std::string json_excerpt(std::string_view bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < JSON_EXCERPT_BYTES; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%02X>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    if (bytes.size() > JSON_EXCERPT_BYTES) out += "...";
    return out;
}

std::string json_quoted_excerpt(std::string_view text) {
    if (text.size() <= JSON_EXCERPT_BYTES) {
        JsonWriter w;
        w.write_string(text);
        return w.take();
    }
    // Cut where a character begins, so the excerpt stays UTF-8.
    size_t cut = JSON_EXCERPT_BYTES;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    JsonWriter w;
    w.write_string(text.substr(0, cut));
    return w.take() + "... (" + std::to_string(text.size()) + " bytes)";
}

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
    return "value";
}

Error json_invalid_type(JsonValue at, std::string_view expected) {
    return json_error(at, "invalid type: " + describe_json(at) + ", expected " + std::string(expected));
}

Error json_invalid_value(JsonValue at, std::string_view expected) {
    return json_error(at, "invalid value: " + describe_json(at) + ", expected " + std::string(expected));
}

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
    if (v.kind() == JsonKind::UInt) {
        if (v.u64_value() > static_cast<uint64_t>(Lim::max())) return json_invalid_value(v, expected);
        out = static_cast<Int>(v.u64_value());
        return {};
    }
    if (v.kind() == JsonKind::Int) {
        if constexpr (Lim::is_signed) {
            if (v.i64_value() < static_cast<int64_t>(Lim::min())) return json_invalid_value(v, expected);
            out = static_cast<Int>(v.i64_value());
            return {};
        } else {
            return json_invalid_value(v, expected);
        }
    }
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
    out = std::string(v.string_value());
    return {};
}

// ---------------------------------------------------------------------------------------------
// Enumerations and variants

namespace {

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

Result<size_t> variant_index(JsonValue at, std::string_view name, std::span<const std::string_view> names) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return json_error(at, "unknown variant `" + json_excerpt(name) + "`, expected one of " + one_of(names));
}

}  // namespace

Result<size_t> read_json_enum(JsonValue v, std::span<const std::string_view> names, std::string_view enum_name) {
    if (v.is_string()) return variant_index(v, v.string_value(), names);
    if (v.is_object() && v.size() == 1) {
        const JsonMember m = *v.members().begin();
        Result<size_t> index = variant_index(m.key_value, m.key, names);
        if (!index) return index;
        if (!m.value.is_null()) return json_invalid_type(m.value, "unit variant");
        return index;
    }
    if (v.is_object()) return json_error(v, "expected an object with one variant key for enum " + std::string(enum_name));
    return json_invalid_type(v, "enum " + std::string(enum_name));
}

Result<JsonVariant> read_json_variant_key(JsonValue v, std::span<const std::string_view> names,
                                          std::string_view enum_name) {
    if (v.is_string()) {
        Result<size_t> index = variant_index(v, v.string_value(), names);
        if (!index) return std::move(index).error();
        return json_error(v, "invalid type: unit variant, expected struct variant");
    }
    if (!v.is_object()) return json_invalid_type(v, "enum " + std::string(enum_name));
    if (v.size() == 0) return json_error(v, "expected an object with one variant key for enum " + std::string(enum_name));
    const JsonMember m = *v.members().begin();
    Result<size_t> index = variant_index(m.key_value, m.key, names);
    if (!index) return std::move(index).error();
    return JsonVariant{*index, m.value};
}

Status check_json_variant_end(JsonValue v, std::string_view enum_name) {
    if (v.size() == 1) return {};
    const JsonMember second = *++v.members().begin();
    return json_error(second.key_value, "expected one variant key for enum " + std::string(enum_name) + ", found a second key `" +
                                            json_excerpt(second.key) + "`");
}

// ---------------------------------------------------------------------------------------------
// Records

Status RecordReader::finish() {
    if (v_.is_object()) return finish_object();
    if (v_.is_array()) return finish_array();
    return json_invalid_type(v_, expected());
}

Status RecordReader::finish_object() {
    for (const JsonMember m : v_.members()) {
        Field* field = nullptr;
        for (size_t i = 0; i < count_; ++i) {
            if (at(i).name() == m.key) {
                field = &at(i);
                break;
            }
        }
        if (field == nullptr) continue;  // unknown keys are skipped, whatever their value
        if (field->seen) return json_error(m.key_value, "duplicate field `" + std::string(m.key) + "`");
        field->seen = true;
        if (Status s = field->read(m.value, field->out, field->custom); !s) return s;
    }
    for (size_t i = 0; i < count_; ++i) {
        const Field& f = at(i);
        if (!f.seen && f.need == Need::Required) {
            return json_error(v_, "missing field `" + std::string(f.name()) + "`");
        }
    }
    return {};
}

Status RecordReader::finish_array() {
    const size_t n = v_.size();
    const size_t want = count_;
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
