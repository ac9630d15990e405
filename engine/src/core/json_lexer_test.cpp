// Tests of the JSON lexer through parse_json: what is a token, numbers of any length, strings,
// NUL bytes, and errors that quote only an excerpt.
#include "core/json_lexer.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bits_test_fixture.h"
#include "core/heap_watch_test_fixture.h"
#include "core/json.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

using test::bits;

// These are the two names read_json_enum accepts below; a long key matches neither, which gives
// the unknown-variant error.
constexpr std::array<std::string_view, 2> SPACING_NAMES = {"Normal", "Tactical"};

// Each text breaks the grammar somewhere: a leading zero, a trailing comma, a bare point, a
// byte-order mark, a comment, a lone surrogate, a raw control byte, an overflowing number or a
// second value.
TEST(JsonParse, RejectsMalformedText) {
    const char* cases[] = {
        "",
        "   ",
        "{",
        "[1,]",
        "{\"a\":1,}",
        "01",
        "1.",
        ".5",
        "+1",
        "NaN",
        "[1] [2]",
        "1 x",
        "\"\\x\"",
        "\"a\x01\"",
        "\"\xff\"",
        "\"\\ud800\"",
        "1e400",
        "\xEF\xBB\xBF{}",
        "// c\n1",
        "tru",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_json(text).ok());
    }
}

TEST(JsonParse, NumbersKeepTheirKind) {
    // 2^64 - 1 is the largest UInt and INT64_MIN the smallest Int. One past the largest, -0, 5.0
    // and 1e3 must all come back as Float, while 0 stays UInt.
    Result<JsonDocument> doc =
        parse_json("[18446744073709551615,-9223372036854775808,18446744073709551616,-0,0,5.0,1e3]");
    ASSERT_TRUE(doc.ok());
    std::vector<JsonValue> v(doc->root().elements().begin(), doc->root().elements().end());
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0].kind(), JsonKind::UInt);
    EXPECT_EQ(v[0].u64_value(), 18446744073709551615u);
    EXPECT_EQ(v[1].kind(), JsonKind::Int);
    EXPECT_EQ(v[1].i64_value(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(v[2].kind(), JsonKind::Float);
    EXPECT_EQ(v[3].kind(), JsonKind::Float);
    // Compares bits, since -0.0f == 0.0f and only the sign bit tells them apart.
    EXPECT_EQ(bits(v[3].number_as_f32()), bits(-0.0f));
    EXPECT_EQ(v[4].kind(), JsonKind::UInt);
    EXPECT_EQ(v[5].kind(), JsonKind::Float);
    EXPECT_EQ(v[6].kind(), JsonKind::Float);
}

// Short strings share their bytes in the document: every length, strings that differ in one
// byte only, and more distinct strings than are shared must all read back as written.
TEST(JsonParse, StringsReadBackAsWritten) {
    std::vector<std::string> strings;
    // Lengths 0 to 20, each also with a single 'q' at every position, give strings that differ in
    // one byte.
    for (size_t length = 0; length <= 20; ++length) {
        const std::string base(length, 'k');
        strings.push_back(base);
        for (size_t at = 0; at < length; ++at) {
            std::string one_off = base;
            one_off[at] = 'q';
            strings.push_back(one_off);
        }
    }
    for (int i = 0; i < 300; ++i) strings.push_back("key" + std::to_string(i));
    JsonWriter w;
    w.begin_array();
    // Every string is written twice, so the second read meets strings already seen.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& s : strings) {
            w.begin_object();
            w.field(s, s);
            w.end_object();
        }
    }
    w.end_array();
    Result<JsonDocument> doc = parse_json(w.text());
    ASSERT_TRUE(doc.ok()) << doc.message();
    size_t i = 0;
    for (JsonValue e : doc->root().elements()) {
        // The modulo maps the second round back onto the same list.
        const std::string& want = strings[i % strings.size()];
        const JsonMember m = *e.members().begin();
        ASSERT_EQ(m.key, want) << i;
        ASSERT_EQ(m.value.string_value(), want) << i;
        ++i;
    }
    EXPECT_EQ(i, 2 * strings.size());
}

// The whole byte range is the text: a NUL byte does not end it early.
TEST(JsonParse, NulBytesAreCharactersNotTheEnd) {
    using namespace std::string_literals;
    const struct { std::string text; const char* want; } cases[] = {
        {"{}\0"s, "trailing characters at line 1 column 3"},
        {"{}\0{\"a\":1}"s, "trailing characters at line 1 column 3"},
        {"[1,2]\n \0"s, "trailing characters at line 2 column 2"},
        {"12\0"s, "trailing characters at line 1 column 3"},
        {"[1,\0 2]"s, "unexpected NUL byte at line 1 column 4"},
        {"{\"a\":\0}"s, "unexpected NUL byte at line 1 column 6"},
        {"\0"s, "unexpected NUL byte at line 1 column 1"},
        {"tr\0ue"s, "invalid literal `tr<00>` at line 1 column 3"},
        {"[\"a\0b\"]"s, "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        Result<JsonDocument> doc = parse_json(c.text);
        ASSERT_FALSE(doc.ok()) << "a NUL byte ended the text: it is a character, not the end";
        EXPECT_THAT(doc.message(), HasSubstr(c.want));
        EXPECT_THAT(doc.message(), ::testing::Not(HasSubstr("end of input")));
    }
}

// Outside text may be hundreds of megabytes of one token: an error quotes only its start.
TEST(JsonParse, ErrorsQuoteOnlyAnExcerpt) {
    // One MiB of each kind of byte is far past the excerpt limit.
    const size_t n = size_t{1} << 20;
    const std::string space(n, ' ');
    const std::string letters(n, 'a');
    const std::string digits(n, '7');
    std::string brackets = "[";
    // About 350,000 empty arrays make one array of about 1 MiB before the stray byte.
    for (size_t i = 0; i < n / 3; ++i) brackets += "[],";
    const struct { const char* name; std::string text; std::string want; } cases[] = {
        {"white space, then nothing", space, "unexpected end of input at line 1 column 1048576"},
        {"white space, then a stray byte", space + "x", "expected a value, found 'x' at line 1 column 1048577"},
        {"lines of white space", std::string(n, '\n') + "@", "expected a value, found '@' at line 1048577 column 1"},
        {"empty arrays, then a stray byte", brackets + "x]", "expected a value, found 'x'"},
        {"a long integer", "[" + digits + "]", "number overflow parsing '" + digits.substr(0, JSON_EXCERPT_BYTES) + "...'"},
        {"a long number cut short", digits + ".", "invalid number `" + digits.substr(0, JSON_EXCERPT_BYTES) + "...`"},
        {"a long string never closed", "\"" + letters, "unexpected end of input in a string"},
        {"a long string with a bad escape", "[\"" + letters + "\\q\"]", "forbidden character after backslash"},
        {"a long literal", "tru" + letters, "invalid literal `trua`"},
        {"a long key without its colon", "{\"" + letters + "\" 1}", "expected ':', found '1'"},
        {"a long string read as a number", "[\"" + letters + "\"]",
         "invalid type: string \"" + letters.substr(0, JSON_EXCERPT_BYTES) + "\"... (1048576 bytes), expected u32"},
        {"a long variant name", "{\"" + letters + "\":1}", "unknown variant `" + letters.substr(0, JSON_EXCERPT_BYTES) + "...`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result<JsonDocument> doc = parse_json(c.text);
        // Texts that parse fail later: an array is read as a vector of u32 and anything else as
        // one of SPACING_NAMES, so these errors must also quote only an excerpt.
        std::string message = doc.ok() ? "" : doc.message();
        if (doc.ok() && doc->root().is_array()) {
            std::vector<uint32_t> out;
            message = read_json(doc->root(), out).message();
        } else if (doc.ok()) {
            message = read_json_enum(doc->root(), SPACING_NAMES, "UnitSpacing").message();
        }
        EXPECT_THAT(message, HasSubstr(c.want)) << message.substr(0, 300);
        // Whatever the token's size, every message stays under 160 bytes.
        EXPECT_LT(message.size(), 160u);
    }
}

// A number of any length reads as its whole text would: a long one keeps the digits that can
// decide its rounding, and whether any digit after them is not zero.
TEST(JsonParse, LongNumbersRoundAsTheirWholeText) {
    // 2000 zeros is more than the digits the lexer keeps, so these tails are only counted.
    const std::string zeros(2000, '0');
    // Exactly halfway between 1 and the next double: even rounding keeps 1; a 1 far behind it
    // tips it up.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
    // Each text must give the same bits as strtod on the whole text. The cases cover tails past
    // the kept digits, huge and tiny exponents written with many leading zeros, the smallest
    // subnormal, and integers just outside 64 bits.
    const std::string texts[] = {
        halfway,
        halfway + zeros,
        halfway + zeros + "1",
        "-" + halfway + zeros + "1",
        "0." + zeros + "1",
        "0." + zeros + "1e2005",
        "1" + zeros + "e-2000",
        "123456789012345678901234567890",
        "2.2250738585072011e-308",
        "4.9e-324",
        "1e-400",
        "25e-0000000000000000000000000000000000000000000000001",
        "1e0000000000000000000000000000000000000000000000000000000000000000002",
        "-9223372036854775809",
        "18446744073709551616",
        "-0.0",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        Result<JsonDocument> doc = parse_json(text);
        ASSERT_TRUE(doc.ok()) << doc.message();
        ASSERT_EQ(doc->root().kind(), JsonKind::Float);
        // bit_cast compares the exact bits, so -0.0 and 0.0 differ here.
        EXPECT_EQ(std::bit_cast<uint64_t>(doc->root().f64_value()), std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)));
    }
    // The lone 1 far behind the halfway digits must round up to the next double after 1.
    EXPECT_EQ(parse_json(halfway + zeros + "1")->root().f64_value(), std::nextafter(1.0, 2.0));
    // An integer of 2001 digits overflows the 64-bit path and then the double, which gives the
    // overflow error.
    EXPECT_THAT(parse_json("1" + zeros).message(), HasSubstr("number overflow parsing '1000"));
    // An exponent far past any double's range is capped in the lexer, yet still reads as overflow.
    EXPECT_THAT(parse_json("1e99999999999999999999999").message(), HasSubstr("number overflow"));
    // Digits past the first few hundred are only counted, never held: 16 MiB of them cost nothing.
    const std::string long_tail = halfway + std::string(size_t{16} << 20, '0') + "1";
    // Starts as an error, so only the lambda's assignment can make it ok.
    Result<JsonDocument> doc = Error{"not parsed"};
    const HeapFigures f = heap_figures_of([&] { doc = parse_json(long_tail); });
    ASSERT_TRUE(doc.ok()) << doc.message();
    EXPECT_EQ(doc->root().f64_value(), std::nextafter(1.0, 2.0));
    // 64 KiB is far below the 16 MiB tail, so the parse did not copy its digits.
    EXPECT_LT(f.peak_bytes, size_t{64} << 10);
}

}  // namespace
}  // namespace quill
