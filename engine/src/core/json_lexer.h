// The lexer of the strict JSON layer, for its parser (core/json_parser.h) alone: tokens from a
// text in memory or handed over in pieces, holding nothing of what it passes over but the token
// in hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_document.h"
#include "core/json_stream.h"
#include "core/result.h"

namespace quill {

// Token offsets and string spans are 32-bit.
inline constexpr size_t MAX_TEXT_BYTES = size_t{1} << 31;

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
    // Line feeds passed over as white space (the only place a valid text holds them), and where
    // the line after the last one starts: tokens take their lines from here as they are read.
    uint32_t line_feeds = 0;
    uint32_t line_start = 0;

    void take_line_feed() {
        line_feeds += 1;
        line_start = static_cast<uint32_t>(base + static_cast<size_t>(next - piece)) + 1;
    }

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

// A byte an error text names: printable ones as themselves, others by their value.
std::string json_describe_byte(int c);

// A number as the lexer read it. Its text is kept only in a bounded form: a long run of digits
// tells no more than its first few hundred and whether any of the rest is not zero.
struct LexedNumber {
    JsonKind kind = JsonKind::UInt;
    uint64_t u = 0;
    int64_t i = 0;
    double d = 0.0;
    // Float: the written value is a whole number ("4900.0", "4.9e3") that `d` holds exactly.
    bool whole = false;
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
                if (c == '\n') cursor_.take_line_feed();
                ++cursor_.next;
            }
            if (!cursor_.refill()) return -1;
        }
    }
    int get() { return cursor_.get(); }
    static bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool is_digit(int c) { return c >= '0' && c <= '9'; }

    // After the opening quote: the string up to its closing quote, checked whole, with at most
    // its first `keep_bytes` decoded bytes in text() (0: only checked, so a long string passed
    // over costs nothing). False with error() set when it is not valid.
    bool scan_string(size_t keep_bytes);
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
    void keep(const char* bytes, size_t n) {
        if (text_.size() < keep_) text_.append(bytes, std::min(n, keep_ - text_.size()));
    }
    void keep(char c) {
        if (text_.size() < keep_) text_ += c;
    }
    // Takes a number's next byte into its excerpt.
    int take_number_byte(std::string& excerpt, size_t& length) {
        const int c = cursor_.get();
        if (excerpt.size() < JSON_EXCERPT_BYTES) excerpt += static_cast<char>(c);
        length += 1;
        return c;
    }

    TextCursor& cursor_;
    std::string text_;
    size_t keep_ = 0;  // of the string in hand
    std::string error_;
};

}  // namespace quill
