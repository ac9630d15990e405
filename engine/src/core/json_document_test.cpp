// Tests of parse_json and the document it gives: white space, nesting, key order, positions.
#include "core/json_document.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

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
    // A field given twice is found by no look-up, as a record refuses it.
    EXPECT_FALSE(doc->root().find("b").has_value());
    EXPECT_EQ(doc->root().find("a")->find("x")->size(), 2u);
    EXPECT_FALSE(doc->root().find("c").has_value());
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
        {"[1\n,2]", {{2, 3}, {2, 0}, {2, 3}}},
        {"\n\n[\n1\n\n]\n", {{6, 1}, {5, 0}}},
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

// A number written as a whole ("4900.0", "4.9e3") is told from a fraction, and from a whole
// number too long for a double to hold it exactly.
TEST(JsonParse, NumbersWrittenAsWholeNumbers) {
    const struct {
        const char* text;
        bool whole;
    } cases[] = {
        {"4900", true},
        {"-4900", true},
        {"4900.0", true},
        {"4.9e3", true},
        {"49e2", true},
        {"490000e-2", true},
        {"-4.9E+3", true},
        {"0.0", true},
        {"-0", true},
        {"0e-400", true},
        {"4900.5", false},
        {"4.955e2", false},
        {"4900.0000000000000001", false},  // rounds to 4900.0 in a double
        {"1e-3", false},
        {"9007199254740993.0", false},  // 2^53 + 1: no double holds it
        {"9007199254740992.0", true},
        {"18446744073709551617", false},  // 2^64 + 1
        {"1e308", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<JsonDocument> d = parse_json(c.text);
        ASSERT_TRUE(d.ok()) << d.message();
        EXPECT_EQ(d->root().is_whole_number(), c.whole);
    }
}

}  // namespace
}  // namespace quill
