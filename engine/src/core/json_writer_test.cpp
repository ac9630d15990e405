// Tests of the JSON writer: texts of numbers, key order, pretty form.
#include "core/json_writer.h"

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bits_test_fixture.h"
#include "core/json.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

using test::bits;

TEST(JsonWriteF32, ShortestRoundTripText) {
    const float inf = std::numeric_limits<float>::infinity();
    // The cases straddle the cutoffs: 1e-6f stays plain while 1e-7f takes an exponent, and
    // 1.2345678e12f stays plain while 1e13f does not.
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
        // Printing the input as a hex float shows its exact bits when a case fails.
        SCOPED_TRACE(::testing::Message() << std::hexfloat << c.in);
        EXPECT_EQ(to_json(c.in), c.want);
    }
}

// Every written f32 must read back bit for bit: walk a spread of bit patterns of all exponents.
TEST(JsonWriteF32, EveryTextReadsBackToTheSameBits) {
    // 0x7f800000 is the bit pattern of positive infinity, so b covers only finite magnitudes from
    // zero up, subnormals included. The odd stride lands on many different exponents and
    // mantissas.
    for (uint64_t b = 0; b < 0x7f800000u; b += 0x2f2f1u) {
        // Each pattern is tried with the sign bit clear and with it set, which covers -0.0 too.
        for (uint32_t sign : {0u, 0x80000000u}) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(b) | sign);
            const std::string text = to_json(f);
            Result<float> back = parse_json_as<float>(text);
            ASSERT_TRUE(back.ok()) << text;
            // The floats are compared through bits() rather than with ==, since == counts -0.0 and
            // 0.0 as equal.
            ASSERT_EQ(bits(*back), bits(f)) << text;
        }
    }
}

TEST(JsonWriter, CompactKeepsKeyOrderAndExactIntegers) {
    JsonWriter w;
    w.begin_object();
    // The integer extremes test exact output, and putting zeta before alpha shows that keys keep
    // the order they were written in.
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
    // The empty object stays "{}" on one line, and each closing bracket sits at its opener's
    // indentation.
    EXPECT_EQ(w.text(), "{\n  \"CameraUp\": \"W\",\n  \"nested\": [\n    1,\n    {}\n  ]\n}");
}

TEST(JsonWriter, ContainersOfValues) {
    const std::vector<std::pair<std::string, std::optional<uint32_t>>> v = {{"Weak", 4}, {"Strong", std::nullopt}};
    EXPECT_EQ(to_json(v), "[[\"Weak\",4],[\"Strong\",null]]");
    EXPECT_EQ(to_json(std::array<float, 3>{1.0f, 1.5f, 0.25f}), "[1.0,1.5,0.25]");
    // std::map iterates in key order, so the output is sorted, unlike fields written one by one.
    EXPECT_EQ(to_json(std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}}), "{\"a\":\"1\",\"b\":\"2\"}");
}

}  // namespace
}  // namespace quill
