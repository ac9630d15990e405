// The tolerant base64 decoder for connect tokens pasted by people and scripts.
#include "transport/base64.h"

#include <array>

namespace quill {
namespace {

// The Unicode White_Space set: ASCII tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000
// to U+200A, the line and paragraph separators, U+202F, U+205F and U+3000.
bool is_unicode_space(uint32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

// Decodes the UTF-8 character of `len` bytes at `p`; malformed sequences give a non-space value.
uint32_t code_point(const unsigned char* p, size_t len) {
    if (len == 1) return p[0];
    if (len == 2) return (p[0] & 0x1fu) << 6 | (p[1] & 0x3fu);
    if (len == 3) return (p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
    // No space in the set needs four bytes, so these get a value the space check never matches.
    return 0xffffffffu;
}

// Gives 0 for a continuation byte or an invalid lead byte, and the trim loops stop on 0.
size_t lead_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xe0) == 0xc0) return 2;
    if ((b & 0xf0) == 0xe0) return 3;
    if ((b & 0xf8) == 0xf0) return 4;
    return 0;
}

bool is_continuation(unsigned char b) { return (b & 0xc0) == 0x80; }

// Only whole, well-formed space characters are removed, from each end, and each scan stops at the
// first non-space or malformed sequence. Nothing in the middle is touched.
std::string_view trim_unicode_space(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end) {
        const size_t len = lead_length(p[begin]);
        if (len == 0 || begin + len > end) break;
        bool whole = true;
        for (size_t i = 1; i < len; ++i) whole = whole && is_continuation(p[begin + i]);
        if (!whole || !is_unicode_space(code_point(p + begin, len))) break;
        begin += len;
    }
    while (end > begin) {
        // Steps back over at most three continuation bytes to find the lead byte. Trailing
        // "\xe3\x80\x80" walks back to 0xe3, whose length 3 matches the three bytes, and U+3000 is
        // removed; a truncated tail gives a length that does not match and stops the scan.
        size_t start = end - 1;
        while (start > begin && end - start < 4 && is_continuation(p[start])) --start;
        const size_t len = lead_length(p[start]);
        if (len != end - start) break;
        if (!is_unicode_space(code_point(p + start, len))) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

// Every byte outside the alphabet keeps its 0, the same value as 'A'. That is why foreign bytes
// decode like 'A' and decoding never fails.
constexpr std::array<uint8_t, 256> DECODE_TABLE = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 26; ++i) t['A' + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 26; ++i) t['a' + i] = static_cast<uint8_t>(26 + i);
    for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<uint8_t>(52 + i);
    t['+'] = 62;
    t['/'] = 63;
    return t;
}();

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::vector<uint8_t> base64_decode(std::string_view text) {
    const std::string_view trimmed = trim_unicode_space(text);
    std::vector<uint8_t> out;
    out.reserve(trimmed.size() / 4 * 3 + 3);
    std::array<uint8_t, 4> group{};
    size_t n = 0;
    // n characters give n - 1 bytes, three at most. A group of one has only 6 bits, less than a
    // byte, so it adds nothing; a group of two gives one byte made from its first 8 bits.
    const auto flush = [&] {
        if (n >= 2) out.push_back(static_cast<uint8_t>(group[0] << 2 | group[1] >> 4));
        if (n >= 3) out.push_back(static_cast<uint8_t>(group[1] << 4 | group[2] >> 2));
        if (n >= 4) out.push_back(static_cast<uint8_t>(group[2] << 6 | group[3]));
        n = 0;
    };
    for (const char ch : trimmed) {
        // '=' is skipped wherever it appears, so padding in the middle neither ends the text nor
        // splits a group.
        if (ch == '=') continue;
        group[n++] = DECODE_TABLE[static_cast<unsigned char>(ch)];
        if (n == 4) flush();
    }
    flush();
    return out;
}

std::string base64_encode(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // `left` counts the bytes still to encode. Missing bytes are taken as zero and their output
    // characters become '='; one byte at the end gives two characters and "==".
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const uint32_t v = uint32_t{bytes[i]} << 16 | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (left > 2 ? uint32_t{bytes[i + 2]} : 0);
        out.push_back(ALPHABET[v >> 18 & 63]);
        out.push_back(ALPHABET[v >> 12 & 63]);
        out.push_back(left > 1 ? ALPHABET[v >> 6 & 63] : '=');
        out.push_back(left > 2 ? ALPHABET[v & 63] : '=');
    }
    return out;
}

}  // namespace quill
