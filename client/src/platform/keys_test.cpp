/*
 * Checks that key names and parse_key_name agree. Every key in the bindings table must read back
 * as itself, while Unknown and the fallback keys must not parse even from their own names. It also
 * pins exact spellings for a sample of keys and rejects near-miss spellings such as wrong case or
 * a trailing space.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

// The loop also visits Unknown and every fallback key, so the count below fixes the table's size;
// moving a key across the F13 boundary changes it and fails the test.
TEST(KeyNames, EveryTableKeyReadsBackAsItself) {
    int table_keys = 0;
    for (std::size_t i = 0; i < KEY_COUNT; ++i) {
        const Key k = static_cast<Key>(i);
        SCOPED_TRACE(std::string(key_name(k)));
        if (!key_in_table(k)) {
            EXPECT_FALSE(parse_key_name(key_name(k)).has_value());
            continue;
        }
        ++table_keys;
        EXPECT_EQ(parse_key_name(key_name(k)), k);
    }
    // 47 printable keys and 58 named ones.
    EXPECT_EQ(table_keys, 47 + 7 + 8 + 12 + 17 + 8 + 6);
}

// F13, Unknown and Back are included on purpose: keys outside the table still have names, even
// though parse_key_name refuses them.
TEST(KeyNames, NamesOfTheTable) {
    const struct { Key key; const char* name; } cases[] = {
        {Key::Space, "Space"}, {Key::Kp5, "Num5"}, {Key::GraveAccent, "`"},
        {Key::Apostrophe, "'"}, {Key::Backslash, "\\"}, {Key::Digit0, "0"},
        {Key::Equal, "="}, {Key::Minus, "-"}, {Key::W, "W"}, {Key::PageDown, "PageDown"},
        {Key::KpDecimal, "Num."}, {Key::KpEnter, "NumEnter"}, {Key::LeftControl, "LCtrl"},
        {Key::RightSuper, "RSuper"}, {Key::Pause, "PauseKey"}, {Key::Menu, "Menu"},
        {Key::F12, "F12"}, {Key::F13, "F13"}, {Key::Unknown, "Unknown"}, {Key::Back, "Back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(key_name(c.key), c.name);
    }
}

// Several inputs differ from a real table name only by case ("num5", "SPACE"), by whitespace
// ("Space "), or by being a plausible spelling that is not the table's ("Pause" against
// "PauseKey"). The empty string must fail too.
TEST(KeyNames, RejectsNamesOutsideTheTable) {
    for (const char* name : {"p", "w", "F13", "F25", "Unknown", "World1", "Back", "", "Space ", "SPACE",
                             "num5", "Pause", "Return", "Ctrl"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_key_name(name).has_value());
    }
}

}  // namespace
}  // namespace quill
