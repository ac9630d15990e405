// The lexer of the strict JSON layer: tokens from a text in memory or in pieces, holding nothing
// of what it passes over.
#include "core/json_lexer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace quill {

// A byte an error text names: printable ones as themselves, others by their value.
std::string json_describe_byte(int c) {
    if (c < 0) return "the end of the text";
    if (c == 0) return "a NUL byte";
    // Space (0x20) and DEL fall outside this range, so a space is named "byte 0x20" rather than
    // quoted invisibly.
    if (c > 0x20 && c < 0x7f) return std::string("'") + static_cast<char>(c) + "'";
    char buf[16];
    std::snprintf(buf, sizeof buf, "byte 0x%02X", static_cast<unsigned>(c));
    return buf;
}

// Keeps at most JSON_EXCERPT_BYTES bytes of a token and writes each byte outside printable ASCII
// as <XX>, so "tr\0" becomes "tr<00>". It adds "..." when the token was longer.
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

// Reads four hex digits, most significant first: "00e9" gives 0xE9. The end of the text and a
// wrong byte get different messages.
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

// Encodes one code point through keep, so the keep_ bound applies byte by byte. scan_string hands
// it no lone surrogate and nothing past U+10FFFF. Example: 0xE9 gives 0xC3 then 0xA9.
void JsonLexer::append_utf8(uint32_t code) {
    if (code < 0x80) {
        keep(static_cast<char>(code));
    } else if (code < 0x800) {
        keep(static_cast<char>(0xC0 | (code >> 6)));
        keep(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        keep(static_cast<char>(0xE0 | (code >> 12)));
        keep(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        keep(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        keep(static_cast<char>(0xF0 | (code >> 18)));
        keep(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        keep(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        keep(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Each pass takes a run of plain bytes from the current piece, then one byte through get, which
// may refill from the next piece. That byte ends the string, starts an escape or leads a UTF-8
// sequence. Only the first keep_ decoded bytes land in text_, but the whole string is checked.
bool JsonLexer::scan_string(size_t keep_bytes) {
    text_.clear();
    keep_ = keep_bytes;
    for (;;) {
        // Plain ASCII runs go over in one step.
        const char* run = cursor_.next;
        const char* p = run;
        while (p != cursor_.end) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x80) break;
            ++p;
        }
        if (keep_ != 0) keep(run, static_cast<size_t>(p - run));
        cursor_.next = p;
        const int c = cursor_.get();
        if (c < 0) return fail("unexpected end of input in a string");
        if (c == '"') return true;
        if (c >= 0x20 && c < 0x80 && c != '\\') {  // the run went on past the end of a piece
            keep(static_cast<char>(c));
            continue;
        }
        // Raw bytes below 0x20, NUL among them, must be escaped; naming NUL keeps it from reading
        // as the end of input.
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
                        // Stops at the first failed check and takes only the bytes it needed. When
                        // read_hex4 failed, its own message is kept rather than the surrogate one.
                        if (cursor_.get() != '\\' || cursor_.get() != 'u' || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            if (!error_.empty()) return false;
                            return string_error("surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    if (keep_ != 0) append_utf8(code);
                    continue;
                }
                default:
                    if (e < 0) return fail("unexpected end of input in a string");
                    return string_error("forbidden character after backslash");
            }
            keep(plain);
            continue;
        }
        // A UTF-8 sequence, checked as RFC 3629 draws it: no overlong forms, no surrogates,
        // nothing past U+10FFFF.
        int more;
        int lo = 0x80;
        int hi = 0xBF;
        // C0 and C1 could only start overlong forms; lone continuation bytes and F5..FF fall to
        // the error branch.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            // lo and hi bound only the first continuation byte: E0 needs A0 or more against
            // overlong forms, and ED stops at 9F so no surrogate decodes.
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            // F0 needs 90 or more against overlong forms; F4 stops at 8F so nothing passes
            // U+10FFFF.
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return string_error("ill-formed UTF-8 byte");
        }
        keep(static_cast<char>(c));
        for (int k = 0; k < more; ++k) {
            const int b = cursor_.get();
            if (b < lo || b > hi) return b < 0 ? fail("unexpected end of input in a string") : string_error("ill-formed UTF-8 byte");
            lo = 0x80;
            hi = 0xBF;
            keep(static_cast<char>(b));
        }
    }
}

namespace {

// The written number's magnitude when it is a whole number within 64 bits: `digits` (significant,
// none for zero) x 10^scale, with no digit past them that is not zero.
std::optional<uint64_t> written_whole_magnitude(std::string_view digits, int64_t scale, bool dropped_nonzero) {
    // No significant digits means zero, whatever the scale.
    if (digits.empty()) return 0;
    if (dropped_nonzero) return std::nullopt;
    // Trailing zeros move into the scale: "4900.0" arrives as 49000 with scale -1 and leaves as 49
    // with scale 2, the way "4.9e3" arrives.
    while (!digits.empty() && digits.back() == '0') {
        digits.remove_suffix(1);
        scale += 1;
    }
    // A negative scale leaves a fraction; 10^20 already exceeds 2^64.
    if (scale < 0 || scale > 19) return std::nullopt;
    uint64_t n = 0;
    for (const char c : digits) {
        const auto v = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - v) / 10) return std::nullopt;
        n = n * 10 + v;
    }
    for (int64_t i = 0; i < scale; ++i) {
        if (n > UINT64_MAX / 10) return std::nullopt;
        n *= 10;
    }
    return n;
}

}  // namespace

// Sums the integer part as a 64-bit magnitude and keeps the significant digits as a bounded
// string. A whole number that fits becomes UInt or Int; anything else is rebuilt as a short
// decimal text and rounded once by strtod.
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
    // Takes the offending byte, if any, so it shows: "1.x" reports `1.x`.
    auto invalid = [&](int c) {
        if (c >= 0) take_number_byte(excerpt, length);
        return fail("invalid number `" + json_excerpt(excerpt) + (length > excerpt.size() ? "...`" : "`"));
    };
    // Leading zeros count toward the fraction and the magnitude but are not kept, so "0.05" keeps
    // "5" with fraction_digits 2.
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
            // Digits past MAX_DIGITS are only counted, which still shifts the scale.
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
    // A leading 0 takes one digit only, so in "01" the 1 is left for the parser to reject.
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
    // Integral numbers whose magnitude overflowed, or whose negative is below INT64_MIN, go on to
    // the Float path, so "18446744073709551616" and "-9223372036854775809" become Floats.
    if (integral && !magnitude_overflow) {
        if (!negative) {
            out.kind = JsonKind::UInt;
            out.u = magnitude;
            return true;
        }
        if (magnitude == 0) {  // "-0" is a float, as it is for the writer of the other side
            out.kind = JsonKind::Float;
            out.d = -0.0;
            out.whole = true;
            return true;
        }
        if (magnitude <= uint64_t{1} << 63) {
            out.kind = JsonKind::Int;
            // The unsigned 0 - magnitude wraps modulo 2^64: 5 gives 2^64 - 5, which converts to
            // -5, and 2^63 converts to INT64_MIN.
            out.i = static_cast<int64_t>(0 - magnitude);
            return true;
        }
    }
    // The value is digits x 10^(exponent - fraction_digits + dropped); a digit 1 in place of the
    // dropped ones keeps their weight where it decides the rounding.
    std::string text = negative ? "-" : "";
    // "12.50e1" gives digits 1250, fraction_digits 2 and exponent 1, so scale -1 and the text
    // "1250e-1", which is 125.
    int64_t scale = exponent - fraction_digits + dropped;
    const std::optional<uint64_t> whole = written_whole_magnitude(digits, scale, dropped_nonzero);
    // All zeros rebuild as "0e0" with the sign kept, so "-0.0" gives -0.0.
    if (digits.empty()) {
        text += '0';
        scale = 0;
    } else {
        text += digits;
        // Like the nonzero tail, the 1 makes the text larger than its truncation yet below the
        // next step of the last kept digit. MAX_DIGITS lies past the digits rounding can depend
        // on.
        if (dropped_nonzero) {
            text += '1';
            scale -= 1;
        }
    }
    text += 'e';
    text += std::to_string(scale);
    out.kind = JsonKind::Float;
    out.d = std::strtod(text.c_str(), nullptr);
    // Only infinity is an error; 1e-400 rounds to zero and is accepted.
    if (!std::isfinite(out.d)) {
        // offset() then counts the byte after the number, as for a complete value, unless the text
        // has ended.
        cursor_.lookahead = cursor_.peek() >= 0 ? 1 : 0;  // placed as the value would be
        return fail("number overflow parsing '" + json_excerpt(excerpt) + (length > excerpt.size() ? "...'" : "'"));
    }
    const double magnitude_d = std::fabs(out.d);
    // The 2^64 bound keeps the cast defined. "4.9e3" gives 4900 both ways and is whole, while
    // "1e20" has no 64-bit whole value.
    out.whole = whole && magnitude_d < 18446744073709551616.0 && static_cast<uint64_t>(magnitude_d) == *whole;
    return true;
}

// Anything but 't' or 'f' is matched against "null". Each byte is taken before it is compared, so
// the mismatch shows: "tr\0ue" reports `tr<00>` and a long "trua..." reports only `trua`.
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

}  // namespace quill
