// The parser behind parse_json and parse_json_stream: values from the lexer into a document.
#include "core/json_parser.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace quill {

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

    JsonDocumentBuilder(JsonDocument& doc, const TextCursor& cursor, const JsonParseRun& run)
        : doc(doc), cursor(cursor), max_depth(run.max_depth), handler(run.handler), max_values(run.max_values),
          max_key_bytes(run.max_key_bytes), max_string_bytes(run.max_string_bytes), text(run.text) {
        open.push_back(Open{0, 0});  // stands for the root's parent, so every value has a count
        doc.source_ = cursor.source;
    }

    JsonDocument& doc;
    const TextCursor& cursor;
    uint32_t max_depth;
    JsonStreamHandler* handler;
    size_t max_values;
    size_t max_key_bytes;
    size_t max_string_bytes;
    std::string_view text;
    std::vector<Open> open;
    std::array<Interned, INTERN_SLOTS> interned{};
    size_t interned_count = 0;
    std::string error;
    // Streaming: where the last key began, and the string pool's size before it.
    uint32_t key_start = 0;
    uint32_t key_strings = 0;

    void reserve(size_t tokens) { doc.tokens_.reserve(tokens); }

    // A text in memory: the line of the token just pushed or closed is marked, once per line.
    // A number's token counts the byte after it, so a line feed there starts its line.
    void mark_line() {
        if (cursor.source != nullptr) return;
        uint32_t start = cursor.line_start;
        uint32_t line = cursor.line_feeds + 1;
        if (cursor.lookahead != 0 && cursor.next != cursor.end && *cursor.next == '\n') {
            start = cursor.offset();
            line += 1;
        }
        if (start == 0 || (!doc.line_marks_.empty() && doc.line_marks_.back().start == start)) return;
        doc.line_marks_.push_back(JsonDocument::LineMark{start, line});
    }

    std::string at_cursor() const { return at_offset(cursor.offset()); }
    // Errors only: a text in memory is read again up to the offset.
    std::string at_offset(uint32_t offset) const {
        const JsonTextPosition pos = cursor.source != nullptr ? cursor.source->position(offset) : json_text_position(text, offset);
        return json_at_text(pos.line, pos.column);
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
        mark_line();
        doc.tokens_.push_back(Token{JsonKind::String, false, cursor.offset(), {0}});
        return doc.tokens_.back();
    }
    Token& push(JsonKind kind) {
        open.back().count += 1;
        mark_line();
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
            default:
                return scalar(JsonKind::Float, [&](Token& t) {
                    t.num.d = n.d;
                    t.flag = n.whole;
                });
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

    // How many decoded bytes of the string or key about to be read to keep: 0 for none, and one
    // past the limit so that passing it shows.
    static size_t keep_limit(size_t max_bytes) { return max_bytes == SIZE_MAX ? SIZE_MAX : max_bytes + 1; }
    size_t string_keep() { return keeps_string() ? keep_limit(max_string_bytes) : 0; }
    size_t key_keep() const { return keeps_key() ? keep_limit(max_key_bytes) : 0; }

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
        mark_line();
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
                if (!lexer_.scan_string(builder_.string_keep())) return lexed();
                const bool ok = builder_.string(lexer_.text());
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
                if (c == '-' || JsonLexer::is_digit(c)) {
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
        if (!lexer_.scan_string(builder_.key_keep())) return lexed();
        const bool ok = builder_.key(lexer_.text());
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
        return fail(std::string(expected) + ", found " + json_describe_byte(c));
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

Result<JsonDocument> run_json_parser(TextCursor& cursor, const JsonParseRun& run) {
    JsonDocument doc;
    JsonDocumentBuilder builder(doc, cursor, run);
    builder.reserve(run.reserve);
    JsonParser parser(cursor, builder);
    const bool ok = parser.parse();
    return finish_parse(ok, std::move(doc), parser);
}

}  // namespace quill
