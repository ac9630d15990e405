// Tests of reading records from JSON: scalars, containers, records and variants.
#include "core/json_reader.h"

#include <array>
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

constexpr std::array<std::string_view, 2> SPACING = {"Normal", "Tactical"};

// ------------------------------------------------------------------------------------ scalars

TEST(JsonReadU32, IntegersOnlyWithinRange) {
    // Each case gives the text, whether reading it as u32 must succeed, and the value expected
    // then. The cases cover both bounds of the range (4294967295 passes, 4294967296 fails), "-0"
    // and "1.0" refused although numerically in range, fractions and exponents refused, other JSON
    // types refused, and a number past even the u64 range.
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
        // SCOPED_TRACE labels any failure inside this iteration with the case's text, since one
        // test runs every case.
        SCOPED_TRACE(c.text);
        Result<uint32_t> r = parse_json_as<uint32_t>(c.text);
        EXPECT_EQ(r.ok(), c.ok);
        // The expected value is only compared on success; on failure `want` is unused.
        if (r.ok()) {
            EXPECT_EQ(*r, c.want);
        }
    }
}

// Each width is checked at its edge: the last value inside passes and the next one fails, at both
// ends for int32.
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

// Texts are compared whole. The first word separates the two failures: `7.0` is a float, so its
// type is wrong; 4294967296 is an integer of the wrong size, so its value is wrong. The string is
// shown with its escape kept, as JSON text.
TEST(JsonReadU32, ErrorTextsNameTheValue) {
    EXPECT_EQ(parse_json_as<uint32_t>("7.0").message(),
              "invalid type: floating point `7.0`, expected u32 at line 1 column 3");
    EXPECT_EQ(parse_json_as<uint32_t>("4294967296").message(),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
    EXPECT_EQ(parse_json_as<uint32_t>("\"a\\\"b\"").message(),
              "invalid type: string \"a\\\"b\", expected u32 at line 1 column 6");
}

// Results are compared by bit pattern through bits(), so -0 must keep its sign and each rounding
// must land on one exact f32. 16777217 is 2^24 + 1, halfway between the neighbouring f32 values
// 16777216 and 16777218; it goes to the even one, 16777216. The u64 maximum rounds up to 2^64.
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
        // ASSERT ends the whole test on a failed read, because the next line dereferences the
        // result.
        ASSERT_TRUE(r.ok()) << r.message();
        EXPECT_EQ(bits(*r), bits(c.want)) << std::hexfloat << *r;
    }
    EXPECT_FALSE(parse_json_as<float>("null").ok());
    EXPECT_FALSE(parse_json_as<float>("\"1\"").ok());
}

// JSON has no infinity: a number that rounds past the f32 range would be saved as null and make
// its own file unreadable, so it is refused where it is read.
TEST(JsonReadF32, NumbersBeyondTheRangeAreErrors) {
    // The out-of-range value is described as it reads as f64: "-0.54e85" appears as `-5.4e84`.
    const struct { const char* text; const char* want; } cases[] = {
        {"3.4028236e38", "invalid value: floating point `3.4028236e38`, expected a number within the f32 range at line 1 column 12"},
        {"1e39", "invalid value: floating point `1e39`, expected a number within the f32 range at line 1 column 4"},
        {"-0.54e85", "invalid value: floating point `-5.4e84`, expected a number within the f32 range at line 1 column 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_json_as<float>(c.text).message(), c.want);
    }
    // The failure of one element fails the whole vector and keeps the element's own error text.
    EXPECT_THAT(parse_json_as<std::vector<float>>("[1, 1e300]").message(),
                HasSubstr("within the f32 range at line 1 column 10"));
}

TEST(JsonReadScalars, BoolsAndStrings) {
    // Only true and false are bools; the number 1 is refused.
    EXPECT_TRUE(*parse_json_as<bool>("true"));
    EXPECT_FALSE(parse_json_as<bool>("1").ok());
    EXPECT_EQ(*parse_json_as<std::string>("\"\\u00e9\\n\\ud83d\\ude00\""), "\xc3\xa9\n\xf0\x9f\x98\x80");
    EXPECT_FALSE(parse_json_as<std::string>("5").ok());
}

// ------------------------------------------------------------------------------------ containers

TEST(JsonReadContainers, ListsPairsArraysAndMaps) {
    // Duplicates are kept in order. One bad element fails the whole list, and an object is not a
    // sequence.
    EXPECT_EQ(*parse_json_as<std::vector<uint32_t>>("[]"), std::vector<uint32_t>{});
    EXPECT_EQ(*parse_json_as<std::vector<uint32_t>>("[1,2,2]"), (std::vector<uint32_t>{1, 2, 2}));
    EXPECT_FALSE(parse_json_as<std::vector<uint32_t>>("[1,2.5]").ok());
    EXPECT_FALSE(parse_json_as<std::vector<uint32_t>>("{}").ok());

    using Entry = std::pair<uint32_t, uint64_t>;
    // A pair takes an array of exactly two elements; an object with two members is refused.
    EXPECT_EQ(*parse_json_as<Entry>("[24,18446744073709551615]"), (Entry{24, 18446744073709551615u}));
    EXPECT_FALSE(parse_json_as<Entry>("[24]").ok());
    EXPECT_FALSE(parse_json_as<Entry>("[24,5,6]").ok());
    EXPECT_FALSE(parse_json_as<Entry>(R"({"tick":24,"checksum":5})").ok());

    using Slots = std::array<float, 3>;
    // std::array takes exactly N elements: one too few and one too many both fail.
    EXPECT_EQ(*parse_json_as<Slots>("[1,1.5,2]"), (Slots{1.0f, 1.5f, 2.0f}));
    EXPECT_FALSE(parse_json_as<Slots>("[1,1.5]").ok());
    EXPECT_FALSE(parse_json_as<Slots>("[1,1.5,2,3]").ok());

    using Meta = std::map<std::string, std::string>;
    // The later of two equal keys wins. A value the element type can't read fails the whole map.
    EXPECT_EQ(*parse_json_as<Meta>(R"({"seed":"1","seed":"2"})"), (Meta{{"seed", "2"}}));
    EXPECT_FALSE(parse_json_as<Meta>(R"({"tick":60})").ok());

    // null reads as absent; any other value is read as the inner type.
    EXPECT_EQ(*parse_json_as<std::optional<uint32_t>>("null"), std::nullopt);
    EXPECT_EQ(*parse_json_as<std::optional<uint32_t>>("3"), std::optional<uint32_t>(3));
}

// ------------------------------------------------------------------------------------ records

struct Sample {
    uint32_t count = 0;
    float scale = 0.0f;
    // The initial value 99 shows that optional_field resets `limit`: a missing key reads as
    // absent, not as 99.
    std::optional<uint32_t> limit = 99;
    // default_field keeps this {7} when the key is missing, in either form.
    std::vector<uint32_t> tail{7};
};

// parse_json_as<Sample> finds this overload through argument-dependent lookup on Sample.
Status read_json(JsonValue v, Sample& out) {
    RecordReader r(v, "struct Sample");
    // This registration order is the order of the array form: count, scale, limit, tail.
    r.field("count", out.count).field("scale", out.scale).optional_field("limit", out.limit).default_field("tail", out.tail);
    return r.finish();
}

TEST(JsonRecord, ObjectKeysInAnyOrderUnknownSkipped) {
    // "other" is skipped together with everything nested in it. The fields are read in text order,
    // scale before count.
    Result<Sample> r = parse_json_as<Sample>(R"({"scale":2.5,"other":{"a":[1,{"b":null}]},"count":3})");
    ASSERT_TRUE(r.ok()) << r.message();
    EXPECT_EQ(r->count, 3u);
    EXPECT_EQ(bits(r->scale), bits(2.5f));
    EXPECT_EQ(r->limit, std::nullopt);               // missing optional reads as absent
    EXPECT_EQ(r->tail, std::vector<uint32_t>{7});    // missing defaulted keeps the default
}

TEST(JsonRecord, ObjectErrors) {
    // When several fields are missing, the first one in declaration order is named. A repeated
    // registered key fails even when the second value is null. A field's own read error comes
    // through as it is. Anything other than an object or an array is refused with `expected` in
    // the text.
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
    // Duplicates are only checked for registered names.
    EXPECT_TRUE(parse_json_as<Sample>(R"({"x":1,"x":2,"count":1,"scale":1})").ok());
}

TEST(JsonRecord, ArrayFormInDeclarationOrder) {
    // null in the position of `limit` reads as absent.
    Result<Sample> full = parse_json_as<Sample>("[3,2.5,null,[1,2]]");
    ASSERT_TRUE(full.ok()) << full.message();
    EXPECT_EQ(full->limit, std::nullopt);
    EXPECT_EQ(full->tail, (std::vector<uint32_t>{1, 2}));

    // A three-element array is accepted because only the trailing default field is left out, so
    // `tail` keeps {7}.
    Result<Sample> short_default = parse_json_as<Sample>("[3,2.5,4]");
    ASSERT_TRUE(short_default.ok());
    EXPECT_EQ(short_default->limit, std::optional<uint32_t>(4));
    EXPECT_EQ(short_default->tail, std::vector<uint32_t>{7});

    // An optional field is still required in the array form.
    EXPECT_THAT(parse_json_as<Sample>("[3,2.5]").message(),
                HasSubstr("invalid length 2, expected struct Sample with 4 elements"));
    // The error counts every registered field, 4, even though 3 elements are accepted.
    EXPECT_THAT(parse_json_as<Sample>("[]").message(), HasSubstr("invalid length 0"));
    // Five elements are more than the record has fields.
    EXPECT_FALSE(parse_json_as<Sample>("[3,2.5,null,[],5]").ok());
}

// More fields than the reader keeps inline: the later ones are found, checked and counted alike.
struct Wide {
    // Fourteen fields, two past INLINE_FIELDS, so f12 and f13 are kept in the reader's overflow
    // vector.
    std::array<uint32_t, RecordReader::INLINE_FIELDS + 2> f{};
};

Status read_json(JsonValue v, Wide& out) {
    // static keeps the names alive after the call; field() keeps a name only by address.
    static constexpr std::array<std::string_view, RecordReader::INLINE_FIELDS + 2> NAMES = {
        "f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "f13"};
    RecordReader r(v, "struct Wide");
    for (size_t i = 0; i < NAMES.size(); ++i) r.field(NAMES[i], out.f[i]);
    return r.finish();
}

TEST(JsonRecord, FieldsPastTheInlineOnes) {
    // Keys in reverse order, so the overflow fields are matched in the object form before any
    // inline one.
    Result<Wide> obj = parse_json_as<Wide>(
        R"({"f13":13,"f12":12,"f11":11,"f10":10,"f9":9,"f8":8,"f7":7,"f6":6,"f5":5,"f4":4,"f3":3,"f2":2,"f1":1,"f0":0})");
    ASSERT_TRUE(obj.ok()) << obj.message();
    Result<Wide> arr = parse_json_as<Wide>("[0,1,2,3,4,5,6,7,8,9,10,11,12,13]");
    ASSERT_TRUE(arr.ok()) << arr.message();
    for (uint32_t i = 0; i < obj->f.size(); ++i) {
        EXPECT_EQ(obj->f[i], i);
        EXPECT_EQ(arr->f[i], i);
    }
    // Each error case involves an overflow field or the overflow count: missing f13, duplicate
    // f13, and an array one element short.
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
    // The line and column point at the closing brace, where the missing field is discovered.
    EXPECT_EQ(parse_json_as<Sample>("{\n\"count\":1\n}").message(), "missing field `scale` at line 3 column 1");
}

// ------------------------------------------------------------------------------------ variants

TEST(JsonEnum, NameOrObjectWithNull) {
    // The document lives only inside the lambda; only the index or the error leaves it.
    auto read = [](const char* text) -> Result<size_t> {
        Result<JsonDocument> doc = parse_json(text);
        if (!doc) return std::move(doc).error();
        return read_json_enum(doc->root(), SPACING, "UnitSpacing");
    };
    // Both forms give the name's position in SPACING, 1 for "Tactical".
    EXPECT_EQ(*read(R"("Tactical")"), 1u);
    EXPECT_EQ(*read(R"({"Tactical":null})"), 1u);
    // Names match case-sensitively, and the error lists every accepted name.
    EXPECT_THAT(read(R"("tactical")").message(), HasSubstr("unknown variant `tactical`, expected one of `Normal`, `Tactical`"));
    // In the object form the value must be null, and there must be exactly one key.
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
        // 99 is not a valid index of SPACING, so a success that never reached the payload reader
        // would show up as a wrong index.
        size_t got = 99;
        Status s = read_json_variant(doc->root(), SPACING, "Spacing", [&got](size_t index, JsonValue payload) -> Status {
            // Only a payload of size 1 passes, so [1] is accepted and [] fails, which shows
            // whether the payload was read.
            if (payload.size() != 1) return json_error(payload, "payload");
            got = index;
            return {};
        });
        if (!s) return std::move(s).error();
        return got;
    };
    EXPECT_EQ(*read(R"({"Tactical":[1]})"), 1u);
    // A bare string naming a known variant is refused, because a variant here has fields.
    EXPECT_THAT(read(R"("Tactical")").message(), HasSubstr("unit variant"));
    EXPECT_THAT(read(R"("Wide")").message(), HasSubstr("unknown variant `Wide`"));
    // Both names are valid, so only the end check fails, naming the second key.
    EXPECT_THAT(read(R"({"Normal":[1],"Tactical":[1]})").message(), HasSubstr("second key `Tactical`"));
    EXPECT_FALSE(read(R"({})").ok());
    EXPECT_FALSE(read("[1]").ok());
    // Text order: a bad name, then a bad payload, come before a second key.
    EXPECT_THAT(read(R"({"Wide":[1],"Tactical":[1]})").message(), HasSubstr("unknown variant `Wide`"));
    // The payload is read before any second key is looked at, so the payload error wins.
    EXPECT_THAT(read(R"({"Normal":[],"Tactical":[1]})").message(), HasSubstr("payload"));
}

}  // namespace
}  // namespace quill
