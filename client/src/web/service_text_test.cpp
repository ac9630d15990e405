/*
 * Checks service_text against a table of inputs, each run under its own trace name. Empty and
 * short texts pass unchanged, and longer ones stop at MAX_SERVICE_TEXT_CHARS whole characters
 * whatever their byte width. Each control character (C0, DEL or C1) becomes one space that still
 * counts toward the cap, and every result is also checked to be valid UTF-8.
 */
#include "web/service_text.h"

#include <gtest/gtest.h>

#include "core/bytes.h"

namespace quill {
namespace {

std::string repeat(std::string_view piece, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// With cap - 1 x's followed by two three-byte euro signs (261 bytes), the second euro sign is
// character cap + 1 and is dropped whole, leaving 258 bytes.
TEST(ServiceText, KeepsAtMostTheCapInWholeCharacters) {
    const size_t cap = MAX_SERVICE_TEXT_CHARS;
    const struct {
        const char* name;
        std::string text;
        std::string want;
    } cases[] = {
        {"empty", "", ""},
        {"short", "InProgress", "InProgress"},
        {"at the cap", repeat("x", cap), repeat("x", cap)},
        {"one over", repeat("x", cap + 1), repeat("x", cap)},
        {"two-byte characters over", repeat("é", cap + 5), repeat("é", cap)},
        {"four-byte characters at the cap", repeat("😀", cap), repeat("😀", cap)},
        {"four-byte characters over", repeat("😀", cap + 1), repeat("😀", cap)},
        {"a character across the cap's byte count", repeat("x", cap - 1) + "€€", repeat("x", cap - 1) + "€"},
        {"megabytes", repeat("y", 4 << 20), repeat("y", cap)},
        {"line breaks and tabs", "one\ntwo\tthree\r\nfour", "one two three  four"},
        {"other controls", std::string("a\0b", 3) + "\x1b" + "c\x7f" + "d", "a b c d"},
        {"C1 controls", "a\u0085b\u009fc\u00a0d", "a b c\u00a0d"},
        {"a control counts as one character", repeat("\n", cap + 1), repeat(" ", cap)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = service_text(c.text);
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

}  // namespace
}  // namespace quill
