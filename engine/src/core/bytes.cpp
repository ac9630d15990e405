// UTF-8 validation and lossy decoding for text that arrives from outside.
#include "core/bytes.h"

namespace quill {

// The lead byte picks the sequence length and the range allowed for the second byte; later bytes
// must be plain continuations (0x80 to 0xBF).
bool is_valid_utf8(std::span<const uint8_t> s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const uint8_t c = s[i];
        if (c < 0x80) { ++i; continue; }
        size_t len = 0;
        // The second-byte range is narrowed only where a lead alone would allow overlong forms
        // (E0, F0), surrogates (ED) or values past U+10FFFF (F4); for example E0 80 80 fails
        // because 0x80 < 0xA0.
        uint8_t lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) { len = 3; lo = 0xA0; }
        else if (c == 0xED) { len = 3; hi = 0x9F; }  // no UTF-16 surrogates
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) len = 3;
        else if (c == 0xF0) { len = 4; lo = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else if (c == 0xF4) { len = 4; hi = 0x8F; }
        else return false;
        // A sequence cut off by the end of the input fails.
        if (n - i < len) return false;
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (size_t k = 2; k < len; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        i += len;
    }
    return true;
}

namespace {

// Guesses a length from the lead byte alone, even for a stray continuation byte or a lead that is
// never valid; decode_lossy's full check then rejects those.
size_t sequence_length(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    return 2;
}

std::string decode_lossy(std::string_view s, bool controls_as_marks) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const auto lead = static_cast<uint8_t>(s[i]);
        const size_t len = sequence_length(lead);
        if (len == 1) {
            const bool control = (lead < 0x20 && lead != '\t') || lead == 0x7F;
            out += controls_as_marks && control ? '?' : static_cast<char>(lead);
            i += 1;
        } else if (i + len <= s.size() && is_valid_utf8(s.substr(i, len))) {
            // U+0080 to U+009F are C1 controls (0x9B starts an escape on some terminals).
            const bool c1 = len == 2 && lead == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0;
            if (controls_as_marks && c1) {
                out += '?';
            } else {
                out.append(s.substr(i, len));
            }
            i += len;
        } else {
            // Only the first byte is replaced and skipped, so the next byte is examined afresh; a
            // trailing E2 82 becomes two U+FFFD.
            out += "\xEF\xBF\xBD";
            i += 1;
        }
    }
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view s) { return decode_lossy(s, false); }

std::string printable_text(std::string_view s) { return decode_lossy(s, true); }

}  // namespace quill
