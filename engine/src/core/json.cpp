// The one strict JSON layer of the engine: a compact or pretty writer and a checked reader.
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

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
// comes from. SAX events carry no position, so each value takes the count of bytes read when its
// event arrives (the lexer has looked one byte past a number).
struct TextCursor {
    explicit TextCursor(std::string_view text) : piece(text.data()), next(text.data()), end(text.data() + text.size()) {}
    explicit TextCursor(JsonTextSource* streamed) : source(streamed) {}

    const char* piece = nullptr;
    const char* next = nullptr;
    const char* end = nullptr;
    size_t base = 0;  // offset of `piece` in the text
    JsonTextSource* source = nullptr;
    std::optional<uint32_t> first_nul;  // streamed texts: the first NUL byte handed over
    std::string error;                  // streamed texts: why reading stopped early

    uint32_t offset() const { return static_cast<uint32_t>(base + static_cast<size_t>(next - piece)); }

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
        if (!first_nul) {
            if (const void* nul = std::memchr(piece, '\0', got->size()))
                first_nul = static_cast<uint32_t>(base + static_cast<size_t>(static_cast<const char*>(nul) - piece));
        }
        return true;
    }
};

// Hands the lexer one byte at a time from a TextCursor, which the SAX handler reads.
class CursorInput {
public:
    using char_type = char;
    explicit CursorInput(TextCursor* cursor) : cursor_(cursor) {}
    std::char_traits<char>::int_type get_character() {
        if (cursor_->next == cursor_->end && !cursor_->refill()) return std::char_traits<char>::eof();
        return std::char_traits<char>::to_int_type(*cursor_->next++);
    }

private:
    TextCursor* cursor_;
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

}  // namespace

// Collects nlohmann's SAX events into a JsonDocument's token list. With a stream handler, the
// values of streamed and dropped containers leave the list again as soon as each is complete.
struct JsonDocumentBuilder {
    using json = nlohmann::json;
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
    void set_string(Token& t, const std::string& s) {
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
    bool number_integer(json::number_integer_t v) {
        // Only negative texts arrive here; "-0" is read as the float -0.0.
        if (v == 0) return scalar(JsonKind::Float, [](Token& t) { t.num.d = -0.0; });
        return scalar(JsonKind::Int, [v](Token& t) { t.num.i = v; });
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return scalar(JsonKind::UInt, [v](Token& t) { t.num.u = v; });
    }
    bool number_float(json::number_float_t v, const std::string&) {
        return scalar(JsonKind::Float, [v](Token& t) { t.num.d = v; });
    }
    bool string(std::string& s) {
        return scalar(JsonKind::String, [&](Token& t) { set_string(t, s); });
    }
    bool key(std::string& k) {
        if (full()) return false;
        if (handler != nullptr) {
            key_start = static_cast<uint32_t>(doc.tokens_.size());
            key_strings = static_cast<uint32_t>(doc.strings_.size());
        }
        set_string(push_key(), k);
        return true;
    }
    bool binary(json::binary_t&) {
        error = "binary values are not JSON";
        return false;
    }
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
                // The key is the pool's last string: nothing was pooled since it was read.
                const JsonPlace place{parent.object, parent.object ? doc.string_at(key_start) : std::string_view(),
                                      parent.count};
                o.role = handler->role(parent.role, place);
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
    bool start_object(std::size_t) { return start_container(JsonKind::Object); }
    bool end_object() { return end_container(); }
    bool start_array(std::size_t) { return start_container(JsonKind::Array); }
    bool end_array() { return end_container(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        std::string what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag; keep its explanation.
        if (!what.empty() && what.front() == '[') {
            const size_t close = what.find("] ");
            if (close != std::string::npos) what.erase(0, close + 2);
        }
        // A second value after the first reads better under its usual name.
        if (what.find("; expected end of input") != std::string::npos) what = "trailing characters";
        if (what.find(" line ") == std::string::npos) what += at_cursor();
        error = what;
        return false;
    }
};

namespace {

// The parser over our own input, as json::sax_parse builds it over an iterator range.
bool run_parser(TextCursor& cursor, JsonDocumentBuilder& builder) {
    using Parser = nlohmann::detail::parser<nlohmann::json, CursorInput>;
    return Parser(CursorInput(&cursor), nullptr, /*allow_exceptions=*/true, /*skip_comments=*/false)
        .sax_parse(&builder, /*strict=*/true);
}

// The document, or why there is none. The library's lexer takes a NUL byte for the end of the
// text. The text is the whole byte range: a NUL after the value is trailing text, and one where
// a value should go is an error at its own position, not a truncation.
Result<JsonDocument> finish_parse(bool ok, JsonDocument&& doc, const JsonDocumentBuilder& builder,
                                  const TextCursor& cursor, std::optional<uint32_t> nul) {
    if (!cursor.error.empty()) return Error{cursor.error};
    if (nul.has_value()) {
        if (ok && !doc.empty()) return Error{"trailing characters" + builder.at_offset(*nul + 1)};
        if (cursor.offset() == *nul + 1 && builder.error.find("end of input") != std::string::npos) {
            return Error{"unexpected NUL byte" + builder.at_offset(*nul + 1)};
        }
    }
    if (!ok || doc.empty()) {
        return Error{builder.error.empty() ? "invalid JSON" + builder.at_cursor() : builder.error};
    }
    return std::move(doc);
}

bool starts_with_byte_order_mark(std::string_view text) {
    return text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0;
}

}  // namespace

Result<JsonDocument> parse_json(std::string_view text, JsonParseOptions options) {
    if (text.size() > std::min(options.max_bytes, MAX_TEXT_BYTES)) {
        return Error{"JSON text too large (" + std::to_string(text.size()) + " bytes)"};
    }
    // The library skips a byte-order mark; a JSON text must not start with one.
    if (starts_with_byte_order_mark(text)) return Error{"expected value at line 1 column 1"};
    JsonDocument doc;
    // Every value or key follows a bracket, a comma or a colon (or is the root): counting them
    // bounds the tokens, so the list is allocated once instead of regrown and copied.
    const size_t bound = token_bound(text);
    TextCursor cursor(text);
    JsonDocumentBuilder builder(doc, cursor, options.max_depth);
    builder.reserve(std::min(bound, size_t{1} << 24));
    builder.find_line_feeds(text);
    const bool ok = run_parser(cursor, builder);
    std::optional<uint32_t> nul;
    if (const void* p = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size()))
        nul = static_cast<uint32_t>(static_cast<const char*>(p) - text.data());
    return finish_parse(ok, std::move(doc), builder, cursor, nul);
}

Result<JsonDocument> parse_json_stream(JsonTextSource& source, JsonStreamHandler& handler, JsonStreamOptions options) {
    JsonDocument doc;
    TextCursor cursor(&source);
    // The first piece is read ahead for the byte-order mark; it then counts as read from 0.
    if (cursor.refill() && starts_with_byte_order_mark(std::string_view(cursor.piece, static_cast<size_t>(cursor.end - cursor.piece))))
        return Error{"expected value at line 1 column 1"};
    JsonDocumentBuilder builder(doc, cursor, options.max_depth, &handler, options.max_values);
    builder.reserve(std::min<size_t>(options.max_values, 4096));
    const bool ok = run_parser(cursor, builder);
    return finish_parse(ok, std::move(doc), builder, cursor, cursor.first_nul);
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

std::string describe_json(JsonValue v) {
    switch (v.kind()) {
        case JsonKind::Null: return "null";
        case JsonKind::Bool: return v.bool_value() ? "boolean `true`" : "boolean `false`";
        case JsonKind::Int: return "integer `" + std::to_string(v.i64_value()) + "`";
        case JsonKind::UInt: return "integer `" + std::to_string(v.u64_value()) + "`";
        case JsonKind::Float: return "floating point `" + format_f64(v.f64_value()) + "`";
        case JsonKind::String: {
            JsonWriter w;
            w.write_string(v.string_value());
            return "string " + w.take();
        }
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
    return json_error(at, "unknown variant `" + std::string(name) + "`, expected one of " + one_of(names));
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
                                            std::string(second.key) + "`");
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
