// Seats and world positions: the JSON form of a position.
#include "core/position.h"

#include <bit>
#include <cstdint>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json.h"

namespace quill {
namespace {

// Writing always gives the object form, with a one-digit fraction even for whole numbers. Reading
// takes a two-element array or an object with keys in any order, and it skips an unknown key such
// as "z" along with its value.
TEST(PositionJson, WritesObjectReadsObjectOrPair) {
    EXPECT_EQ(to_json(Position{1200.0f, 830.5f}), R"({"x":1200.0,"y":830.5})");
    const Position want{12.5f, 40.0f};
    EXPECT_EQ(*parse_json_as<Position>("[12.5, 40]"), want);
    EXPECT_EQ(*parse_json_as<Position>(R"({"y": 40, "x": 12.5})"), want);
    EXPECT_EQ(*parse_json_as<Position>(R"({"x":12.5,"z":[1],"y":40})"), want);
}

// Each case checks only a substring of the error text. Wrong element counts, non-numbers in either
// form, a missing key and a repeated key must all fail, with the message naming what was expected.
TEST(PositionJson, RejectsWrongShapes) {
    const struct { const char* text; const char* want; } cases[] = {
        {"[1]", "invalid length 1, expected struct Position with 2 elements"},
        {"[1,2,3]", "struct Position with 2 elements"},
        {"[]", "invalid length 0"},
        {"5", "expected struct Position"},
        {"null", "expected struct Position"},
        {R"({"x":1})", "missing field `y`"},
        {R"({"x":1,"y":2,"x":3})", "duplicate field `x`"},
        {R"({"x":"1","y":2})", "expected f32"},
        {R"(["1",2])", "expected f32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Result<Position> r = parse_json_as<Position>(c.text);
        ASSERT_FALSE(r.ok());
        EXPECT_THAT(r.message(), ::testing::HasSubstr(c.want));
    }
}

}  // namespace
}  // namespace quill
