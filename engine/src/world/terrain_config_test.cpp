// Terrain settings JSON: the exact written form, round trips, the strict reader's errors and bounds.
#include "world/terrain_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

#include "sim/scenario_preset.h"

namespace quill {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using StarList = std::vector<std::pair<StarTier, uint32_t>>;

// The record whose written form is EXAMPLE_JSON: some optionals set and some absent, and the star
// list given explicitly. The fractions 0.45f and 0.55f have no exact binary value, yet the text
// shows them as 0.45 and 0.55, so the writer must print the shortest decimal that reads back to
// the same float.
TerrainGenConfig example_config() {
    TerrainGenConfig c;
    c.hill_scatter = 45;
    c.hill_passes = 4;
    c.hill_born_frac = 0.5f;
    c.hill_survive_frac = 0.45f;
    c.hill_min_blob = 20;
    c.mountain_scatter = 30;
    c.mountain_passes = 5;
    c.mountain_born_frac = 0.55f;
    c.mountain_survive_frac = 0.5f;
    c.mountain_min_blob = 30;
    c.kernel_radius = 2;
    c.hill_coverage_pct = 12;
    c.mountain_coverage_pct = std::nullopt;
    c.flat_terrain = false;
    c.resource_node_count = std::nullopt;
    c.star_count_config = StarList{{StarTier::Weak, 4}, {StarTier::Medium, 2}, {StarTier::Strong, 1}};
    c.symmetric_two_player = false;
    return c;
}

// The exact bytes write_terrain_config_json gives for example_config(): no whitespace, keys in
// declaration order, absent optionals written as null rather than left out.
const char* const EXAMPLE_JSON =
    R"({"hill_scatter":45,"hill_passes":4,"hill_born_frac":0.5,"hill_survive_frac":0.45,)"
    R"("hill_min_blob":20,"mountain_scatter":30,"mountain_passes":5,"mountain_born_frac":0.55,)"
    R"("mountain_survive_frac":0.5,"mountain_min_blob":30,"kernel_radius":2,)"
    R"("hill_coverage_pct":12,"mountain_coverage_pct":null,"flat_terrain":false,)"
    R"("resource_node_count":null,"star_count_config":[["Weak",4],["Medium",2],["Strong",1]],)"
    R"("symmetric_two_player":false})";

// `s` with one key's value replaced (or the key dropped when `value` is empty).
std::string replace_key(std::string s, const std::string& key, const std::string& value) {
    // The key must occur in s, and only its first occurrence is touched.
    const std::string needle = "\"" + key + "\":";
    const size_t at = s.find(needle);
    size_t end = at + needle.size();
    // The scan stops at the first comma or closing brace at bracket depth zero, so a nested value
    // is taken whole: for star_count_config, end passes over the commas inside
    // [["Weak",4],["Medium",2],["Strong",1]] and stops at the comma before "symmetric_two_player".
    int depth = 0;
    while (end < s.size() && !(depth == 0 && (s[end] == ',' || s[end] == '}'))) {
        if (s[end] == '[') depth += 1;
        if (s[end] == ']') depth -= 1;
        end += 1;
    }
    // The needle is written back with the new value, so the key stays and only its value changes;
    // a value such as `4,"hill_passes":4` also lets a caller add keys.
    if (!value.empty()) return s.replace(at, end - at, needle + value);
    // When a key is dropped, one neighbouring comma goes with it so the object stays valid. The
    // following comma goes if there is one. For the last key the preceding comma goes instead, so
    // dropping symmetric_two_player leaves `...:[...,["Strong",1]]}`.
    if (s[end] == ',') end += 1;
    else if (s[at - 1] == ',') return s.erase(at - 1, end - at + 1);
    return s.erase(at, end - at);
}

std::string example_with(const std::string& key, const std::string& value) {
    return replace_key(EXAMPLE_JSON, key, value);
}

// A success becomes a fixed marker, so a StartsWith check against an expected error fails with
// readable output.
std::string error_of(const std::string& json) {
    const Result<TerrainGenConfig> r = parse_terrain_config(json);
    return r ? std::string("<no error>") : r.message();
}

TEST(TerrainConfigJson, WritesTheExampleByteForByte) {
    EXPECT_EQ(write_terrain_config_json(example_config()), EXAMPLE_JSON);
}

// Every preset must survive write, read and write again. The edge record pushes the fields without
// a bound to the ends of their types and keeps the bounded fields inside their limits, so it reads
// back.
TEST(TerrainConfigJson, RoundTripsEveryPresetAndEdgeRecord) {
    std::vector<TerrainGenConfig> cases;
    for (ScenarioPreset p : ALL_SCENARIO_PRESETS) cases.push_back(terrain_cfg(p));
    TerrainGenConfig edge = example_config();
    edge.kernel_radius = -7;
    // Float extremes: a value that needs an exponent, the largest finite float, negative zero and
    // the smallest subnormal. Each must come back with the same bits.
    edge.hill_born_frac = 1e-7f;
    edge.hill_survive_frac = 3.4028235e38f;
    edge.mountain_born_frac = -0.0f;
    edge.mountain_survive_frac = std::numeric_limits<float>::denorm_min();
    edge.hill_scatter = UINT32_MAX;
    edge.hill_min_blob = UINT64_MAX;
    // Zero and the type's maximum in the optionals, and an empty star list, which is not the same
    // as an absent one.
    edge.hill_coverage_pct = 0;
    edge.mountain_coverage_pct = UINT32_MAX;
    edge.resource_node_count = 0;
    edge.star_count_config = StarList{};
    edge.flat_terrain = true;
    edge.symmetric_two_player = true;
    cases.push_back(edge);
    for (const TerrainGenConfig& c : cases) {
        const std::string json = write_terrain_config_json(c);
        SCOPED_TRACE(json);
        const Result<TerrainGenConfig> back = parse_terrain_config(json);
        ASSERT_TRUE(back) << back.message();
        EXPECT_EQ(*back, c);
        // Bit for bit, which == on floats would not show for -0.0.
        EXPECT_EQ(std::bit_cast<uint32_t>(back->mountain_born_frac),
                  std::bit_cast<uint32_t>(c.mountain_born_frac));
        // Writing the record read back must reproduce the text, so saving a loaded replay again
        // gives the same bytes.
        EXPECT_EQ(write_terrain_config_json(*back), json);
    }
}

// An empty list reads back as a present, empty vector, and null reads back as absent. Without that
// difference an empty list would fall back to the default 4/2/1.
TEST(TerrainConfigJson, EmptyStarListStaysDistinctFromNull) {
    TerrainGenConfig c = example_config();
    c.star_count_config = StarList{};
    EXPECT_THAT(write_terrain_config_json(c), HasSubstr(R"("star_count_config":[],)"));
    EXPECT_EQ(parse_terrain_config(write_terrain_config_json(c))->star_count_config, StarList{});
    c.star_count_config.reset();
    EXPECT_THAT(write_terrain_config_json(c), HasSubstr(R"("star_count_config":null,)"));
    EXPECT_FALSE(parse_terrain_config(write_terrain_config_json(c))->star_count_config);
}

// NaN and infinity have no JSON form and are written as null, but the reader refuses null for a
// required float. Such a record can be written but not loaded.
TEST(TerrainConfigJson, NonFiniteFractionsWriteNullAndDoNotReadBack) {
    TerrainGenConfig c = example_config();
    c.hill_born_frac = std::numeric_limits<float>::quiet_NaN();
    c.mountain_survive_frac = std::numeric_limits<float>::infinity();
    const std::string json = write_terrain_config_json(c);
    EXPECT_THAT(json, HasSubstr(R"("hill_born_frac":null,)"));
    EXPECT_THAT(json, HasSubstr(R"("mountain_survive_frac":null,)"));
    EXPECT_FALSE(parse_terrain_config(json));
}

TEST(TerrainConfigJson, ReadsObjectsInAnyOrderWithUnknownKeys) {
    const struct { const char* name; std::string json; TerrainGenConfig want; } cases[] = {
        {"as written", EXAMPLE_JSON, example_config()},
        {"reordered",
         R"({"symmetric_two_player":false,"star_count_config":[["Weak",4],["Medium",2],["Strong",1]],)"
         R"("kernel_radius":2,"hill_coverage_pct":12,"flat_terrain":false,"mountain_min_blob":30,)"
         R"("mountain_survive_frac":0.5,"mountain_born_frac":0.55,"mountain_passes":5,)"
         R"("mountain_scatter":30,"hill_min_blob":20,"hill_survive_frac":0.45,"hill_born_frac":0.5,)"
         R"("hill_passes":4,"hill_scatter":45})",
         example_config()},
        {"unknown keys with any value", example_with("flat_terrain", R"(false,"extra":{"a":[1,{"b":null}]},"x":3)"),
         example_config()},
        {"whitespace", " \n\t" + std::string(EXAMPLE_JSON) + "\r\n ", example_config()},
        {"integer fraction reads as float", example_with("hill_born_frac", "1"), [] {
             TerrainGenConfig c = example_config();
             c.hill_born_frac = 1.0f;
             return c;
         }()},
        {"exponent fraction", example_with("hill_born_frac", "5e-1"), example_config()},
        {"missing optional is absent", example_with("hill_coverage_pct", ""), [] {
             // A missing key for an optional field reads as absent, not as an error.
             TerrainGenConfig c = example_config();
             c.hill_coverage_pct.reset();
             return c;
         }()},
        {"missing star list is absent", example_with("star_count_config", ""), [] {
             TerrainGenConfig c = example_config();
             c.star_count_config.reset();
             return c;
         }()},
        {"zero stars of a tier", example_with("star_count_config", R"([["Strong",0]])"), [] {
             // A tier with a count of zero is kept as an entry, not dropped.
             TerrainGenConfig c = example_config();
             c.star_count_config = StarList{{StarTier::Strong, 0}};
             return c;
         }()},
        {"negative kernel radius", example_with("kernel_radius", "-2"), [] {
             TerrainGenConfig c = example_config();
             c.kernel_radius = -2;
             return c;
         }()},
        {"array form",
         R"([45,4,0.5,0.45,20,30,5,0.55,0.5,30,2,12,null,false,null,[["Weak",4],["Medium",2],["Strong",1]],false])",
         example_config()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<TerrainGenConfig> r = parse_terrain_config(c.json);
        ASSERT_TRUE(r) << r.message() << "\n" << c.json;
        EXPECT_EQ(*r, c.want);
    }
}

TEST(TerrainConfigJson, RejectsBadRecordsWithTheStatedErrors) {
    // Sixteen top-level values: the star list counts as one element however many pairs it holds.
    const std::string sixteen =
        R"([45,4,0.5,0.45,20,30,5,0.55,0.5,30,2,12,null,false,null,[["Weak",4]]])";
    const std::string eighteen =
        R"([45,4,0.5,0.45,20,30,5,0.55,0.5,30,2,12,null,false,null,[],false,1])";
    // Each message is checked only by its start, because the reader appends the position in the
    // text after "at".
    const struct { const char* name; std::string json; const char* want_start; } cases[] = {
        {"missing kernel_radius", example_with("kernel_radius", ""), "missing field `kernel_radius` at "},
        {"first missing field in declaration order",
         replace_key(example_with("flat_terrain", ""), "hill_scatter", ""),
         "missing field `hill_scatter` at "},
        {"duplicate", example_with("hill_passes", R"(4,"hill_passes":4)"), "duplicate field `hill_passes` at "},
        {"duplicate optional", example_with("hill_coverage_pct", R"(null,"hill_coverage_pct":1)"),
         "duplicate field `hill_coverage_pct` at "},
        {"short array", sixteen, "invalid length 16, expected struct TerrainGenConfig with 17 elements at "},
        {"empty array", "[]", "invalid length 0, expected struct TerrainGenConfig with 17 elements at "},
        {"long array", eighteen, "invalid length 18"},
        {"string", R"("Standard")", "invalid type: string \"Standard\", expected struct TerrainGenConfig"},
        {"number", "7", "invalid type: integer `7`, expected struct TerrainGenConfig"},
        {"true", "true", "invalid type: boolean `true`, expected struct TerrainGenConfig"},
        {"null", "null", "invalid type: null, expected struct TerrainGenConfig"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(error_of(c.json), StartsWith(c.want_start)) << c.json;
    }
}

// Integers accept no fraction or exponent, even where the value is whole ("1e2", "2.0"). Strings
// are not read as numbers or booleans. Tier names must match exactly, including case. A star pair
// must have exactly two elements.
TEST(TerrainConfigJson, RejectsValuesOutsideTheirTypes) {
    const struct { const char* key; const char* value; } cases[] = {
        {"hill_scatter", "-1"},
        {"hill_scatter", "4294967296"},
        {"hill_scatter", "1.5"},
        {"hill_scatter", "1e2"},
        {"hill_scatter", "\"45\""},
        {"hill_scatter", "null"},
        {"hill_min_blob", "18446744073709551616"},
        {"hill_min_blob", "-1"},
        {"kernel_radius", "2147483648"},
        {"hill_coverage_pct", "-3"},
        {"resource_node_count", "2.0"},
        {"hill_born_frac", "\"0.5\""},
        {"hill_born_frac", "null"},
        {"flat_terrain", "0"},
        {"flat_terrain", "\"false\""},
        {"star_count_config", R"([["Huge",1]])"},
        {"star_count_config", R"([["weak",1]])"},
        {"star_count_config", R"([[0,1]])"},
        {"star_count_config", R"([["Weak",-1]])"},
        {"star_count_config", R"([["Weak",4294967296]])"},
        {"star_count_config", R"([["Weak"]])"},
        {"star_count_config", R"([["Weak",1,2]])"},
        {"star_count_config", R"({"Weak":1})"},
        {"star_count_config", R"("Weak")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value);
        const std::string json = example_with(c.key, c.value);
        EXPECT_FALSE(parse_terrain_config(json)) << json;
    }
}

// Truncated text, trailing content, trailing commas, single quotes and 200 levels of nesting must
// all fail.
TEST(TerrainConfigJson, RejectsMalformedText) {
    const std::string good = EXAMPLE_JSON;
    const std::string cases[] = {
        "", "{", good.substr(0, good.size() - 1), good + "}", good + " {}", "{\"hill_scatter\":45,}",
        "[45,]", "{'hill_scatter':45}", std::string(200, '[') + std::string(200, ']'),
    };
    for (const std::string& json : cases) {
        SCOPED_TRACE(json.substr(0, 60));
        EXPECT_FALSE(parse_terrain_config(json));
    }
}

// Values that fit their type but exceed the bounds are refused, and the message gives the value
// read.
TEST(TerrainConfigBounds, RejectsSettingsThatWouldRunAwayAndKeepsTheLimits) {
    const struct { const char* key; std::string value; const char* want; } cases[] = {
        {"hill_passes", "101", "invalid value for `hill_passes`: 101 is above the limit of 100"},
        {"hill_passes", "4294967295", "invalid value for `hill_passes`"},
        {"mountain_passes", "101", "invalid value for `mountain_passes`: 101"},
        {"kernel_radius", "101", "invalid value for `kernel_radius`: 101 is outside -100 to 100"},
        {"kernel_radius", "-101", "invalid value for `kernel_radius`: -101"},
        {"kernel_radius", "2147483647", "invalid value for `kernel_radius`"},
        {"kernel_radius", "-2147483648", "invalid value for `kernel_radius`"},
        {"resource_node_count", "1001", "invalid value for `resource_node_count`: 1001"},
        {"resource_node_count", "18446744073709551615", "invalid value for `resource_node_count`"},
        {"star_count_config", R"([["Weak",1001]])", "invalid value for `star_count_config`: 1001"},
        {"star_count_config", R"([["Weak",4294967295],["Weak",4294967295]])",
         "invalid value for `star_count_config`: 8589934590"},
        {"star_count_config", "[" + [] {
             // 65 entries of `["Weak",0]`. With zero stars each, only the 64-entry limit can trip,
             // not the star total.
             std::string s;
             for (int i = 0; i < 65; ++i) s += std::string(i ? "," : "") + R"(["Weak",0])";
             return s;
         }() + "]",
         "invalid length of `star_count_config`: more than 64 entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value.substr(0, 40));
        EXPECT_THAT(error_of(example_with(c.key, c.value)), StartsWith(c.want));
    }
    // The limits are inclusive: 100 passes, a radius of ±100, 1000 resource nodes, and 500 + 500 =
    // 1000 stars all read.
    const struct { const char* key; std::string value; } at_limit[] = {
        {"hill_passes", "100"},
        {"mountain_passes", "100"},
        {"kernel_radius", "100"},
        {"kernel_radius", "-100"},
        {"resource_node_count", "1000"},
        {"star_count_config", R"([["Weak",500],["Strong",500]])"},
    };
    for (const auto& c : at_limit) {
        SCOPED_TRACE(::testing::Message() << c.key << "=" << c.value);
        EXPECT_TRUE(parse_terrain_config(example_with(c.key, c.value)));
    }
    // Every shipped preset lies within the bounds, so the reader never refuses a replay made from
    // one.
    for (ScenarioPreset p : ALL_SCENARIO_PRESETS) {
        EXPECT_EQ(check_terrain_config_bounds(terrain_cfg(p)), "");
    }
}

}  // namespace
}  // namespace quill
