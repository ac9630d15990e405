// The one strict JSON layer of the engine: a compact or pretty writer and a checked reader.
#include "core/json.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bits_test_fixture.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

using test::bits;

constexpr std::array<std::string_view, 2> SPACING = {"Normal", "Tactical"};

// ------------------------------------------------------------------------------------ writer

TEST(JsonWriteF32, ShortestRoundTripText) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float in; const char* want; } cases[] = {
        {0.1f, "0.1"},
        {1.0f, "1.0"},
        {2500.0f, "2500.0"},
        {830.5f, "830.5"},
        {0.45f, "0.45"},
        {-3.25f, "-3.25"},
        {0.0f, "0.0"},
        {-0.0f, "-0.0"},
        {1e-7f, "1e-7"},
        {1e-6f, "0.000001"},
        {1.5e-7f, "1.5e-7"},
        {3.4028235e38f, "3.4028235e38"},
        {16777216.0f, "16777216.0"},
        {1e13f, "1e13"},
        {1.2345678e12f, "1234567800000.0"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::nanf(""), "null"},
        {inf, "null"},
        {-inf, "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.in);
        EXPECT_EQ(to_json(c.in), c.want);
    }
}

// Every written f32 must read back bit for bit: walk a spread of bit patterns of all exponents.
TEST(JsonWriteF32, EveryTextReadsBackToTheSameBits) {
    for (uint64_t b = 0; b < 0x7f800000u; b += 0x2f2f1u) {
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(b) | sign);
            const std::string text = to_json(f);
            Result<float> back = parse_json_as<float>(text);
            ASSERT_TRUE(back.ok()) << text;
            ASSERT_EQ(bits(*back), bits(f)) << text;
        }
    }
}

TEST(JsonWriter, CompactKeepsKeyOrderAndExactIntegers) {
    JsonWriter w;
    w.begin_object();
    w.field("zeta", uint64_t{18446744073709551615u});
    w.field("alpha", int64_t{std::numeric_limits<int64_t>::min()});
    w.key("list");
    w.begin_array();
    w.write_bool(true);
    w.write_null();
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.field("s", std::string("a\"b\\c\n\x01\x7f\xc3\xa9"));
    w.end_object();
    EXPECT_EQ(w.text(),
              "{\"zeta\":18446744073709551615,\"alpha\":-9223372036854775808,"
              "\"list\":[true,null,{},[]],\"s\":\"a\\\"b\\\\c\\n\\u0001\x7f\xc3\xa9\"}");
}

TEST(JsonWriter, PrettyIndentsByTwoSpaces) {
    JsonWriter w(true);
    w.begin_object();
    w.field("CameraUp", "W");
    w.key("nested");
    w.begin_array();
    w.write_u64(1);
    w.begin_object();
    w.end_object();
    w.end_array();
    w.end_object();
    EXPECT_EQ(w.text(), "{\n  \"CameraUp\": \"W\",\n  \"nested\": [\n    1,\n    {}\n  ]\n}");
}

TEST(JsonWriter, ContainersOfValues) {
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> v = {{"Weak", 4}, {"Strong", std::nullopt}};
    EXPECT_EQ(to_json(v), "[[\"Weak\",4],[\"Strong\",null]]");
    EXPECT_EQ(to_json(std::array<float, 3>{1.0f, 1.5f, 0.25f}), "[1.0,1.5,0.25]");
    EXPECT_EQ(to_json(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}), "{\"a\":\"1\",\"b\":\"2\"}");
}

// ------------------------------------------------------------------------------------ parser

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

TEST(JsonParse, WhitespaceAroundTheValue) {
    EXPECT_TRUE(parse_json(" \t\r\n{\"a\" : [ 1 , 2 ] }\n").ok());
}

std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, NestingIsLimited) {
    EXPECT_TRUE(parse_json(nested_arrays(127)).ok());
    Result<JsonDocument> deep = parse_json(nested_arrays(128));
    ASSERT_FALSE(deep.ok());
    EXPECT_THAT(deep.message(), HasSubstr("recursion limit"));
    // A hostile depth fails quickly, without recursion.
    EXPECT_FALSE(parse_json(nested_arrays(1000000)).ok());
    EXPECT_FALSE(parse_json(std::string(100000, '{')).ok());
    EXPECT_TRUE(parse_json(nested_arrays(5), JsonParseOptions{5}).ok());
    EXPECT_FALSE(parse_json(nested_arrays(6), JsonParseOptions{5}).ok());
}

TEST(JsonParse, KeepsKeyOrderAndRepeatedKeys) {
    Result<JsonDocument> doc = parse_json(R"({"b":1,"a":{"x":[1,2]},"b":3})");
    ASSERT_TRUE(doc.ok());
    std::vector<std::string> keys;
    for (const JsonMember m : doc->root().members()) keys.emplace_back(m.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_EQ(doc->root().find("b")->u64_value(), 1u);
    EXPECT_EQ(doc->root().find("a")->find("x")->size(), 2u);
    EXPECT_FALSE(doc->root().find("c").has_value());
}

TEST(JsonParse, NumbersKeepTheirKind) {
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
    EXPECT_EQ(bits(v[3].number_as_f32()), bits(-0.0f));
    EXPECT_EQ(v[4].kind(), JsonKind::UInt);
    EXPECT_EQ(v[5].kind(), JsonKind::Float);
    EXPECT_EQ(v[6].kind(), JsonKind::Float);
}

TEST(JsonParse, ErrorsCarryLineAndColumn) {
    Result<JsonDocument> doc = parse_json("{\n  \"a\": [1,,2]\n}");
    ASSERT_FALSE(doc.ok());
    EXPECT_THAT(doc.message(), HasSubstr("line 2"));
    Result<uint32_t> r = parse_json_as<uint32_t>("\n\n  -1");
    ASSERT_FALSE(r.ok());
    EXPECT_THAT(r.message(), HasSubstr("at line 3 column"));
}

// Every position in text order: a container (where it closed) before its contents, a member's
// key before its value.
void collect_positions(JsonValue v, std::vector<std::pair<uint32_t, uint32_t>>& out) {
    out.emplace_back(v.line(), v.column());
    for (JsonValue e : v.elements()) collect_positions(e, out);
    for (const JsonMember m : v.members()) {
        out.emplace_back(m.key_value.line(), m.key_value.column());
        collect_positions(m.value, out);
    }
}

// A position is the bytes read since the last line feed: a carriage return is one of them, a
// number is complete only once the byte after it is read, and the end of the text is no byte.
TEST(JsonParse, PositionsCountBytesSinceTheLastLineFeed) {
    using Positions = std::vector<std::pair<uint32_t, uint32_t>>;
    const struct { const char* text; Positions want; } cases[] = {
        {"7", {{1, 1}}},
        {"[1,\n 22,\r\n\"x\"]", {{3, 4}, {1, 3}, {2, 4}, {3, 3}}},
        {"{\r\n\"a\":\r\ntrue\r\n}", {{4, 1}, {2, 3}, {3, 4}}},
        {"\r\n\r\n[null\n,false]\n", {{4, 7}, {3, 5}, {4, 6}}},
        {"{\"k\":\n\n\"v\"}", {{3, 4}, {1, 4}, {3, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<JsonDocument> doc = parse_json(c.text);
        ASSERT_TRUE(doc.ok()) << doc.message();
        Positions got;
        collect_positions(doc->root(), got);
        EXPECT_EQ(got, c.want);
    }
}

TEST(JsonParse, ErrorsFoundWhileParsingNameTheBytesRead) {
    const struct { const char* text; uint32_t max_depth; const char* want; } cases[] = {
        {"[\n[\n[\n[\n[\n[]]]]]]", 5, "recursion limit exceeded at line 6 column 1"},
        {"[1,\r\n2,\r\n-1e400]", 127, "number overflow parsing '-1e400' at line 3 column 7"},
        {"{\"a\":\n[\r\n1e999", 127, "number overflow parsing '1e999' at line 3 column 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<JsonDocument> doc = parse_json(c.text, JsonParseOptions{c.max_depth});
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.message(), c.want);
    }
}

// Short strings share their bytes in the document: every length, strings that differ in one
// byte only, and more distinct strings than are shared must all read back as written.
TEST(JsonParse, StringsReadBackAsWritten) {
    std::vector<std::string> strings;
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
        const std::string& want = strings[i % strings.size()];
        const JsonMember m = *e.members().begin();
        ASSERT_EQ(m.key, want) << i;
        ASSERT_EQ(m.value.string_value(), want) << i;
        ++i;
    }
    EXPECT_EQ(i, 2 * strings.size());
}

TEST(JsonParse, TruncatedTextIsNotTrailingCharacters) {
    for (const char* text : {"[1,\n", "{\"a\":", "["}) {
        SCOPED_TRACE(text);
        Result<JsonDocument> doc = parse_json(text);
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.message().find("trailing"), std::string::npos) << doc.message();
    }
}

TEST(JsonParse, SecondValueIsTrailingCharacters) {
    const struct { const char* text; const char* want; } cases[] = {
        {"{} {}", "trailing characters at line 1 column 4"},
        {"[1,\n2] x", "trailing characters at line 2 column 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<JsonDocument> doc = parse_json(c.text);
        ASSERT_FALSE(doc.ok());
        EXPECT_EQ(doc.message(), c.want);
    }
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
        ASSERT_FALSE(doc.ok());
        EXPECT_THAT(doc.message(), HasSubstr(c.want));
        EXPECT_THAT(doc.message(), ::testing::Not(HasSubstr("end of input")));
    }
}

// Outside text may be hundreds of megabytes of one token: an error quotes only its start.
TEST(JsonParse, ErrorsQuoteOnlyAnExcerpt) {
    const size_t n = size_t{1} << 20;
    const std::string space(n, ' ');
    const std::string letters(n, 'a');
    const std::string digits(n, '7');
    std::string brackets = "[";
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
        std::string message = doc.ok() ? "" : doc.message();
        if (doc.ok() && doc->root().is_array()) {
            std::vector<uint32_t> out;
            message = read_json(doc->root(), out).message();
        } else if (doc.ok()) {
            message = read_json_enum(doc->root(), SPACING, "UnitSpacing").message();
        }
        EXPECT_THAT(message, HasSubstr(c.want)) << message.substr(0, 300);
        EXPECT_LT(message.size(), 160u);
    }
}

// A number of any length reads as its whole text would: a long one keeps the digits that can
// decide its rounding, and whether any digit after them is not zero.
TEST(JsonParse, LongNumbersRoundAsTheirWholeText) {
    const std::string zeros(2000, '0');
    // Exactly halfway between 1 and the next double: even rounding keeps 1; a 1 far behind it
    // tips it up.
    const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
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
        EXPECT_EQ(std::bit_cast<uint64_t>(doc->root().f64_value()), std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)));
    }
    EXPECT_EQ(parse_json(halfway + zeros + "1")->root().f64_value(), std::nextafter(1.0, 2.0));
    EXPECT_THAT(parse_json("1" + zeros).message(), HasSubstr("number overflow parsing '1000"));
    EXPECT_THAT(parse_json("1e99999999999999999999999").message(), HasSubstr("number overflow"));
}

// ------------------------------------------------------------------------------------ streaming

// The value's compact text, written again from the document.
void rewrite(JsonWriter& w, JsonValue v) {
    switch (v.kind()) {
        case JsonKind::Null: w.write_null(); break;
        case JsonKind::Bool: w.write_bool(v.bool_value()); break;
        case JsonKind::Int: w.write_i64(v.i64_value()); break;
        case JsonKind::UInt: w.write_u64(v.u64_value()); break;
        case JsonKind::Float: w.write_f64(v.f64_value()); break;
        case JsonKind::String: w.write_string(v.string_value()); break;
        case JsonKind::Array:
            w.begin_array();
            for (JsonValue e : v.elements()) rewrite(w, e);
            w.end_array();
            break;
        case JsonKind::Object:
            w.begin_object();
            for (const JsonMember m : v.members()) {
                w.key(m.key);
                rewrite(w, m.value);
            }
            w.end_object();
            break;
    }
}

std::string rewritten(JsonValue v) {
    JsonWriter w;
    rewrite(w, v);
    return w.take();
}

// Streams the arrays under the key "list", drops the values under "skip" and keeps the rest;
// each streamed element is kept as text. `fail_at`: the element that is refused.
class ListHandler : public JsonStreamHandler {
public:
    JsonRole role(JsonRole, const JsonPlace& place) override {
        if (keep_all) return {};
        if (place.key == "list") return {JsonRoleKind::Stream, 1};
        if (place.key == "skip") return {JsonRoleKind::Drop, 0};
        return {};
    }
    Status element(JsonRole array, JsonValue e) override {
        EXPECT_EQ(array.id, 1);
        if (elements.size() == fail_at) return json_invalid_type(e, "anything else");
        elements.push_back(rewritten(e));
        return {};
    }

    bool keep_all = false;
    size_t fail_at = SIZE_MAX;
    std::vector<std::string> elements;
};

// Hands a text over in pieces of a fixed length.
class TextInPieces : public JsonTextSource {
public:
    TextInPieces(std::string_view text, size_t piece) : text_(text), whole_(text), piece_(piece) {}
    Result<std::string_view> next_piece() override {
        const std::string_view p = text_.substr(0, piece_);
        text_.remove_prefix(p.size());
        return p;
    }
    JsonTextPosition position(uint32_t offset) override { return whole_.position(offset); }

private:
    std::string_view text_;
    JsonTextInMemory whole_;
    size_t piece_;
};

TEST(JsonStream, HandsStreamedElementsOverOneByOne) {
    const std::string text = R"({"a":1,"list":[10,"x",{"k":[1,2]},[true,null],-0.5],"skip":{"list":[7]},"b":"kept"})";
    for (const size_t piece : {size_t{3}, size_t{4}, size_t{7}, text.size()}) {
        SCOPED_TRACE(piece);
        TextInPieces source(text, piece);
        ListHandler handler;
        Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 64});
        ASSERT_TRUE(doc.ok()) << doc.message();
        EXPECT_EQ(handler.elements, (std::vector<std::string>{"10", "\"x\"", R"({"k":[1,2]})", "[true,null]", "-0.5"}));
        const JsonValue root = doc->root();
        EXPECT_EQ(root.find("a")->u64_value(), 1u);
        EXPECT_EQ(root.find("b")->string_value(), "kept");
        // The streamed array stays, empty of tokens, with its count; the dropped value stays too.
        EXPECT_TRUE(root.find("list")->is_array());
        EXPECT_EQ(root.find("list")->size(), 5u);
        EXPECT_TRUE(root.find("skip")->is_object());
        EXPECT_EQ(root.size(), 4u);
    }
}

// A long list costs only one element at a time; kept whole, it passes the limit of values held.
TEST(JsonStream, HoldsOnlyWhatItKeeps) {
    std::string list = "[";
    for (int i = 0; i < 10'000; ++i) list += (i > 0 ? ",[" : "[") + std::to_string(i) + R"(,"name number )" + std::to_string(i) + "\"]";
    list += "]";
    const std::string text = R"({"list":)" + list + R"(,"skip":)" + list + R"(,"after":"still here"})";
    JsonTextInMemory source(text);
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 16});
    ASSERT_TRUE(doc.ok()) << doc.message();
    ASSERT_EQ(handler.elements.size(), 10'000u);
    EXPECT_EQ(handler.elements[9'999], R"([9999,"name number 9999"])");
    EXPECT_EQ(doc->root().find("after")->string_value(), "still here");

    JsonTextInMemory again(text);
    ListHandler keeping;
    keeping.keep_all = true;
    Result<JsonDocument> kept = parse_json_stream(again, keeping, JsonStreamOptions{127, 16});
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.message(), "more than 16 JSON values to hold at once at line 1 column 92");
}

// Strings of forgotten values leave the shared pool; kept strings read back as written, also
// when the same short string was first seen inside a forgotten value.
TEST(JsonStream, KeptStringsOutliveForgottenOnes) {
    std::string list = "[";
    std::string kept;
    for (int i = 0; i < 300; ++i) {
        const std::string s = "key" + std::to_string(i);
        list += (i > 0 ? ",\"" : "\"") + s + "\"";
        kept += ",\"k" + std::to_string(i) + "\":\"" + s + "\"";
    }
    list += R"(,"a string longer than sixteen bytes"])";
    const std::string text = R"({"list":)" + list + R"(,"skip":)" + list + kept +
                             R"(,"long":"a string longer than sixteen bytes"})";
    JsonTextInMemory source(text);
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 1024});
    ASSERT_TRUE(doc.ok()) << doc.message();
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(doc->root().find("k" + std::to_string(i))->string_value(), "key" + std::to_string(i)) << i;
        ASSERT_EQ(handler.elements[static_cast<size_t>(i)], "\"key" + std::to_string(i) + "\"");
    }
    EXPECT_EQ(doc->root().find("long")->string_value(), "a string longer than sixteen bytes");
}

// Whatever is streamed or dropped, the text is held to parse_json's rules, with the same errors.
TEST(JsonStream, SameTextRulesAsParseJson) {
    using namespace std::string_literals;
    const std::string texts[] = {
        R"({"list":[1,2],"b":[3]})",
        "{\"list\":[1,\n2]} x",
        "{\"list\":[1,2]}\0"s,
        "{\"list\":[1,\0 2]}"s,
        "{\"skip\":[tru]}",
        "{\"skip\":[1,]}",
        "{\"list\":[1,2]",
        "\xEF\xBB\xBF{}",
        "",
        "  \n ",
        "[[[[[[1]]]]]]",
        R"({"skip":[[[[[1]]]]]})",
        "{\"list\":[\"a\x01\"]}",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Result<JsonDocument> whole = parse_json(text, JsonParseOptions{5});
        for (const size_t piece : {size_t{3}, text.size() + 1}) {
            TextInPieces source(text, piece);
            ListHandler handler;
            const Result<JsonDocument> streamed = parse_json_stream(source, handler, JsonStreamOptions{5, 64});
            ASSERT_EQ(streamed.ok(), whole.ok()) << (whole.ok() ? streamed.message() : whole.message());
            if (!whole.ok()) {
                EXPECT_EQ(streamed.message(), whole.message());
            }
        }
    }
}

TEST(JsonStream, ErrorsNameTheirPlaceInTheText) {
    const std::string text = "{\"list\":[\n  1,\n  {\"x\":2}]}";
    ListHandler handler;
    handler.fail_at = 1;
    TextInPieces source(text, 3);
    Result<JsonDocument> doc = parse_json_stream(source, handler);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), "invalid type: map, expected anything else at line 3 column 9");
}

// A string the handler drops, at its key or inside a dropped container, is checked but never
// held: the document keeps an empty string in its place, so its container still counts it.
TEST(JsonStream, DroppedStringsAreCheckedNotHeld) {
    const std::string big(size_t{1} << 20, 'z');
    const std::string text = R"({"skip":")" + big + R"(","b":"kept","c":{"skip":")" + big + R"("},"d":{"skip":{"k":")" +
                             big + R"(","l":[")" + big + R"("]}}})";
    for (const size_t piece : {size_t{3}, size_t{4096}, text.size()}) {
        SCOPED_TRACE(piece);
        TextInPieces source(text, piece);
        ListHandler handler;
        Result<JsonDocument> doc = parse_json_stream(source, handler, JsonStreamOptions{127, 64});
        ASSERT_TRUE(doc.ok()) << doc.message();
        const JsonValue root = doc->root();
        ASSERT_TRUE(root.find("skip")->is_string());
        EXPECT_EQ(root.find("skip")->string_value(), "");
        EXPECT_EQ(root.find("b")->string_value(), "kept");
        EXPECT_EQ(root.find("c")->find("skip")->string_value(), "");
        EXPECT_EQ(root.find("d")->find("skip")->size(), 2u);
        EXPECT_EQ(root.size(), 4u);
    }
    // Dropped, but still held to the rules of a JSON string.
    const struct { std::string text; const char* want; } bad[] = {
        {R"({"skip":")" + big + R"(\q"})", "forbidden character after backslash"},
        {R"({"skip":")" + big + "\xC0\x80\"}", "ill-formed UTF-8 byte"},
        {R"({"skip":")" + big + "\x01\"}", "control character U+0001 must be escaped"},
        {R"({"skip":{")" + big + R"(\ud800":1}})", "surrogate"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.want);
        TextInPieces source(c.text, 4096);
        ListHandler handler;
        Result<JsonDocument> doc = parse_json_stream(source, handler);
        ASSERT_FALSE(doc.ok());
        EXPECT_THAT(doc.message(), HasSubstr(c.want));
        EXPECT_EQ(doc.message(), parse_json(c.text).message());
    }
}

// A source that cannot go on ends the parse with its own reason.
TEST(JsonStream, SourceErrorsEndTheParse) {
    class Failing : public JsonTextSource {
    public:
        Result<std::string_view> next_piece() override {
            if (calls++ == 0) return std::string_view(R"({"list":[1,)");
            return Error{"the file grew past its limit"};
        }
        JsonTextPosition position(uint32_t) override { return {1, 0}; }
        int calls = 0;
    } source;
    ListHandler handler;
    Result<JsonDocument> doc = parse_json_stream(source, handler);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.message(), "the file grew past its limit");
}

// ------------------------------------------------------------------------------------ scalars

TEST(JsonReadU32, IntegersOnlyWithinRange) {
    const struct { const char* text; bool ok; uint32_t want; } cases[] = {
        {"0", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", false, 0},
        {"-1", false, 0},
        {"-0", false, 0},
        {"1.0", false, 0},
        {"1.5", false, 0},
        {"1e3", false, 0},
        {"\"5\"", false, 0},
        {"true", false, 0},
        {"null", false, 0},
        {"[5]", false, 0},
        {"18446744073709551616", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<uint32_t> r = parse_json_as<uint32_t>(c.text);
        EXPECT_EQ(r.ok(), c.ok);
        if (r.ok()) {
            EXPECT_EQ(*r, c.want);
        }
    }
}

TEST(JsonReadIntegers, RangesOfEachWidth) {
    EXPECT_EQ(*parse_json_as<uint8_t>("255"), 255);
    EXPECT_FALSE(parse_json_as<uint8_t>("256").ok());
    EXPECT_EQ(*parse_json_as<int32_t>("-2147483648"), std::numeric_limits<int32_t>::min());
    EXPECT_FALSE(parse_json_as<int32_t>("-2147483649").ok());
    EXPECT_FALSE(parse_json_as<int32_t>("2147483648").ok());
    EXPECT_EQ(*parse_json_as<uint64_t>("18446744073709551615"), 18446744073709551615u);
    EXPECT_EQ(*parse_json_as<int64_t>("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_FALSE(parse_json_as<int64_t>("9223372036854775808").ok());
    EXPECT_FALSE(parse_json_as<uint64_t>("-1").ok());
}

TEST(JsonReadU32, ErrorTextsNameTheValue) {
    EXPECT_EQ(parse_json_as<uint32_t>("7.0").message(),
              "invalid type: floating point `7.0`, expected u32 at line 1 column 3");
    EXPECT_EQ(parse_json_as<uint32_t>("4294967296").message(),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(parse_json_as<uint32_t>("\"a\\\"b\"").message(),
              "invalid type: string \"a\\\"b\", expected u32 at line 1 column 6");
}

TEST(JsonReadF32, IntegersRoundDirectlyOthersThroughF64) {
    const struct { const char* text; float want; } cases[] = {
        {"1", 1.0f},
        {"40", 40.0f},
        {"-3", -3.0f},
        {"16777217", 16777216.0f},          // rounded to nearest even
        {"18446744073709551615", 18446744073709551616.0f},
        {"0.1", 0.1f},
        {"1e-7", 1e-7f},
        {"3.4028235e38", 3.4028235e38f},
        {"3.40282356e38", 3.4028235e38f},   // below the halfway point: the largest f32
        {"-0", -0.0f},
        {"-3.4028235e38", -3.4028235e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<float> r = parse_json_as<float>(c.text);
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(bits(*r), bits(c.want)) << std::hexfloat << *r;
    }
    EXPECT_FALSE(parse_json_as<float>("null").ok());
    EXPECT_FALSE(parse_json_as<float>("\"1\"").ok());
}

// JSON has no infinity: a number that rounds past the f32 range would be saved as null and make
// its own file unreadable, so it is refused where it is read.
TEST(JsonReadF32, NumbersBeyondTheRangeAreErrors) {
    const struct { const char* text; const char* want; } cases[] = {
        {"3.4028236e38", "invalid value: floating point `3.4028236e38`, expected a number within the f32 range at line 1 column 12"},
        {"1e39", "invalid value: floating point `1e39`, expected a number within the f32 range at line 1 column 4"},
        {"-0.54e85", "invalid value: floating point `-5.4e84`, expected a number within the f32 range at line 1 column 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json_as<float>(c.text).message(), c.want);
    }
    EXPECT_THAT(parse_json_as<std::vector<float>>("[1, 1e300]").message(),
                HasSubstr("within the f32 range at line 1 column 10"));
}

TEST(JsonReadScalars, BoolsAndStrings) {
    EXPECT_TRUE(*parse_json_as<bool>("true"));
    EXPECT_FALSE(parse_json_as<bool>("1").ok());
    EXPECT_EQ(*parse_json_as<std::string>("\"\\u00e9\\n\\ud83d\\ude00\""), "\xc3\xa9\n\xf0\x9f\x98\x80");
    EXPECT_FALSE(parse_json_as<std::string>("5").ok());
}

// ------------------------------------------------------------------------------------ containers

TEST(JsonReadContainers, ListsPairsArraysAndMaps) {
    EXPECT_EQ(*parse_json_as<std::vector<uint32_t>>("[]"), std::vector<uint32_t>{});
    EXPECT_EQ(*parse_json_as<std::vector<uint32_t>>("[1,2,2]"), (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_FALSE(parse_json_as<std::vector<uint32_t>>("[1,2.5]").ok());
    EXPECT_FALSE(parse_json_as<std::vector<uint32_t>>("{}").ok());

    using Entry = std::pair<uint32_t, uint64_t>;
    EXPECT_EQ(*parse_json_as<Entry>("[24,18446744073709551615]"), (Entry{24, 18446744073709551615u}));
    EXPECT_FALSE(parse_json_as<Entry>("[24]").ok());
    EXPECT_FALSE(parse_json_as<Entry>("[24,5,6]").ok());
    EXPECT_FALSE(parse_json_as<Entry>(R"({"tick":24,"checksum":5})").ok());

    using Slots = std::array<float, 3>;
    EXPECT_EQ(*parse_json_as<Slots>("[1,1.5,2]"), (Slots{1.0f, 1.5f, 2.0f}));
    EXPECT_FALSE(parse_json_as<Slots>("[1,1.5]").ok());
    EXPECT_FALSE(parse_json_as<Slots>("[1,1.5,2,3]").ok());

    using Meta = std::map<std::string, std::string>;
    EXPECT_EQ(*parse_json_as<Meta>(R"({"seed":"1","seed":"2"})"), (Meta{{"seed", "2"}}));
    EXPECT_FALSE(parse_json_as<Meta>(R"({"tick":60})").ok());

    EXPECT_EQ(*parse_json_as<std::optional<uint32_t>>("null"), std::nullopt);
    EXPECT_EQ(*parse_json_as<std::optional<uint32_t>>("3"), std::optional<uint32_t>(3));
}

// ------------------------------------------------------------------------------------ records

struct Sample {
    uint32_t count = 0;
    float scale = 0.0f;
    std::optional<uint32_t> limit = 99;
    std::vector<uint32_t> tail{7};
};

Status read_json(JsonValue v, Sample& out) {
    RecordReader r(v, "struct Sample");
    r.field("count", out.count).field("scale", out.scale).optional_field("limit", out.limit).default_field("tail", out.tail);
    return r.finish();
}

TEST(JsonRecord, ObjectKeysInAnyOrderUnknownSkipped) {
    Result<Sample> r = parse_json_as<Sample>(R"({"scale":2.5,"other":{"a":[1,{"b":null}]},"count":3})");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->count, 3u);
    EXPECT_EQ(bits(r->scale), bits(2.5f));
    EXPECT_EQ(r->limit, std::nullopt);               // missing optional reads as absent
    EXPECT_EQ(r->tail, std::vector<uint32_t>{7});    // missing defaulted keeps the default
}

TEST(JsonRecord, ObjectErrors) {
    const struct { const char* text; const char* want; } cases[] = {
        {R"({"count":1})", "missing field `scale`"},
        {R"({})", "missing field `count`"},
        {R"({"tail":[],"limit":1})", "missing field `count`"},
        {R"({"count":1,"scale":1,"count":2})", "duplicate field `count`"},
        {R"({"count":1,"scale":1,"limit":1,"limit":null})", "duplicate field `limit`"},
        {R"({"count":1.0,"scale":1})", "invalid type: floating point `1.0`, expected u32"},
        {R"("Sample")", "invalid type: string \"Sample\", expected struct Sample"},
        {R"(null)", "invalid type: null, expected struct Sample"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<Sample> r = parse_json_as<Sample>(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.message(), HasSubstr(c.want));
    }
}

// Repeated unknown keys are skipped like any unknown key.
TEST(JsonRecord, RepeatedUnknownKeyIsNoError) {
    EXPECT_TRUE(parse_json_as<Sample>(R"({"x":1,"x":2,"count":1,"scale":1})").ok());
}

TEST(JsonRecord, ArrayFormInDeclarationOrder) {
    Result<Sample> full = parse_json_as<Sample>("[3,2.5,null,[1,2]]");
    ASSERT_TRUE(full.ok()) << full.message();
    EXPECT_EQ(full->limit, std::nullopt);
    EXPECT_EQ(full->tail, (std::vector<uint32_t>{1, 2}));

    Result<Sample> short_default = parse_json_as<Sample>("[3,2.5,4]");
    ASSERT_TRUE(short_default.ok());
    EXPECT_EQ(short_default->limit, std::optional<uint32_t>(4));
    EXPECT_EQ(short_default->tail, std::vector<uint32_t>{7});

    // An optional field is still required in the array form.
    EXPECT_THAT(parse_json_as<Sample>("[3,2.5]").message(),
                HasSubstr("invalid length 2, expected struct Sample with 4 elements"));
    EXPECT_THAT(parse_json_as<Sample>("[]").message(), HasSubstr("invalid length 0"));
    EXPECT_FALSE(parse_json_as<Sample>("[3,2.5,null,[],5]").ok());
}

// More fields than the reader keeps inline: the later ones are found, checked and counted alike.
struct Wide {
    std::array<uint32_t, RecordReader::INLINE_FIELDS + 2> f{};
};

Status read_json(JsonValue v, Wide& out) {
    static constexpr std::array<std::string_view, RecordReader::INLINE_FIELDS + 2> NAMES = {
        "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13"};
    RecordReader r(v, "struct Wide");
    for (size_t i = 0; i < NAMES.size(); ++i) r.field(NAMES[i], out.f[i]);
    return r.finish();
}

TEST(JsonRecord, FieldsPastTheInlineOnes) {
    Result<Wide> obj = parse_json_as<Wide>(
        R"({"f13":13,"f12":12,"f11":11,"f10":10,"f9":9,"f8":8,"f7":7,"f6":6,"f5":5,"f4":4,"f3":3,"f2":2,"f1":1,"f0":0})");
    ASSERT_TRUE(obj.ok()) << obj.message();
    Result<Wide> arr = parse_json_as<Wide>("[0,1,2,3,4,5,6,7,8,9,10,11,12,13]");
    ASSERT_TRUE(arr.ok()) << arr.message();
    for (uint32_t i = 0; i < obj->f.size(); ++i) {
        EXPECT_EQ(obj->f[i], i);
        EXPECT_EQ(arr->f[i], i);
    }
    const struct { const char* text; const char* want; } cases[] = {
        {R"({"f0":0,"f1":1,"f2":2,"f3":3,"f4":4,"f5":5,"f6":6,"f7":7,"f8":8,"f9":9,"f10":10,"f11":11,"f12":12})",
         "missing field `f13` at line 1 column 98"},
        {R"({"f13":1,"f13":2})", "duplicate field `f13` at line 1 column 14"},
        {"[0,1,2,3,4,5,6,7,8,9,10,11,12]", "invalid length 13, expected struct Wide with 14 elements at line 1 column 30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json_as<Wide>(c.text).message(), c.want);
    }
}

TEST(JsonRecord, MissingFieldIsReportedAtTheClosingBrace) {
    EXPECT_EQ(parse_json_as<Sample>("{\n\"count\":1\n}").message(), "missing field `scale` at line 3 column 1");
}

// ------------------------------------------------------------------------------------ variants


TEST(JsonEnum, NameOrObjectWithNull) {
    auto read = [](const char* text) -> Result<size_t> {
        Result<JsonDocument> doc = parse_json(text);
        if (!doc) return std::move(doc).error();
        return read_json_enum(doc->root(), SPACING, "UnitSpacing");
    };
    EXPECT_EQ(*read(R"("Tactical")"), 1u);
    EXPECT_EQ(*read(R"({"Tactical":null})"), 1u);
    EXPECT_THAT(read(R"("tactical")").message(), HasSubstr("unknown variant `tactical`, expected one of `Normal`, `Tactical`"));
    EXPECT_FALSE(read(R"({"Tactical":1})").ok());
    EXPECT_FALSE(read(R"({"Tactical":null,"Normal":null})").ok());
    EXPECT_FALSE(read(R"({})").ok());
    EXPECT_FALSE(read("1").ok());
    EXPECT_FALSE(read("null").ok());
}

TEST(JsonVariantRead, OneKeyNamingTheVariant) {
    auto read = [](const char* text) -> Result<size_t> {
        Result<JsonDocument> doc = parse_json(text);
        if (!doc) return std::move(doc).error();
        size_t got = 99;
        Status s = read_json_variant(doc->root(), SPACING, "Spacing", [&got](size_t index, JsonValue payload) -> Status {
            if (payload.size() != 1) return json_error(payload, "payload");
            got = index;
            return {};
        });
        if (!s) return std::move(s).error();
        return got;
    };
    EXPECT_EQ(*read(R"({"Tactical":[1]})"), 1u);
    EXPECT_THAT(read(R"("Tactical")").message(), HasSubstr("unit variant"));
    EXPECT_THAT(read(R"("Wide")").message(), HasSubstr("unknown variant `Wide`"));
    EXPECT_THAT(read(R"({"Normal":[1],"Tactical":[1]})").message(), HasSubstr("second key `Tactical`"));
    EXPECT_FALSE(read(R"({})").ok());
    EXPECT_FALSE(read("[1]").ok());
    // Text order: a bad name, then a bad payload, come before a second key.
    EXPECT_THAT(read(R"({"Wide":[1],"Tactical":[1]})").message(), HasSubstr("unknown variant `Wide`"));
    EXPECT_THAT(read(R"({"Normal":[],"Tactical":[1]})").message(), HasSubstr("payload"));
}

}  // namespace
}  // namespace quill
