// The tolerant base64 decoder.
#include "transport/base64.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(Base64Decode, ToleratesWhatPastedTokensCarry) {
    const struct { const char* text; std::vector<uint8_t> want; } cases[] = {
        {"aGVsbG8=", bytes("hello")},
        {"aGVsbG8", bytes("hello")},                        // padding optional
        {"  \t\naGVsbG8=\r\n", bytes("hello")},
        {"\xc2\xa0" "aGVsbG8=" "\xe3\x80\x80", bytes("hello")},  // U+00A0 and U+3000 trimmed
        {"aGVsbG8=====", bytes("hello")},
        {"Zm9vY", bytes("foo")},                            // a lone last character adds nothing
        {"", {}},
        {"Zg", bytes("f")},
        {"Zm8", bytes("fo")},
        {"\xc3\xa9" "AAA", {0x00, 0x00, 0x00}},  // both bytes of a non-ASCII character map to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(base64_decode(c.text), c.want);
    }
}

TEST(Base64Decode, MapsForeignBytesToZero) {
    // "-" and "_" read as "A": "-_-_" decodes like "AAAA".
    EXPECT_EQ(base64_decode("-_-_"), base64_decode("AAAA"));
    // An inner line break also reads as "A" (only the ends are trimmed).
    EXPECT_EQ(base64_decode("aGVs\nbG8="), base64_decode("aGVsAbG8"));
}

TEST(Base64Encode, RoundTripsEveryLengthRemainder) {
    for (size_t n = 0; n < 8; ++n) {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(0xf0 + i * 7);
        const std::string text = base64_encode(b);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(base64_decode(text), b) << n;
    }
}

}  // namespace
}  // namespace quill
