// What reading JSON holds on the heap while it passes over text it does not keep: a long string
// under a dropped key, a long unknown key, a long run of line feeds. Each case's skipped part is
// 16 MiB; what the reader holds beyond what it keeps stays under one piece of 1 MiB.
#include <cstddef>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/heap_watch_test_fixture.h"
#include "core/json.h"

namespace quill {
namespace {

using ::testing::HasSubstr;

constexpr size_t LONG_BYTES = size_t{16} << 20;
constexpr size_t PIECE_BYTES = size_t{1} << 20;

// Keeps "seed" and drops every other member's value, as the replay reader drops unknown keys.
class KeepSeed final : public JsonStreamHandler {
public:
    JsonRole role(JsonRole, const JsonPlace& place) override {
        if (place.in_object && place.key != "seed") return {JsonRoleKind::Drop, 0};
        return {};
    }
    Status element(JsonRole, JsonValue) override { return {}; }
};

TEST(JsonMemory, PassesOverWhatItDropsWithoutHoldingIt) {
    const std::string long_run(LONG_BYTES, 'a');
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a string under a dropped key", R"({"notes":")" + long_run + R"(","seed":7})"},
        {"a key longer than any known key", R"({")" + long_run + R"(":[1,2],"seed":7})"},
        {"an escaped key", R"({")" + std::string(LONG_BYTES / 2, '\\') + std::string(LONG_BYTES / 2, 'n') + R"(":1,"seed":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JsonTextInMemory source(c.text);
        KeepSeed handler;
        JsonStreamOptions options;
        options.max_key_bytes = 64;
        Result<JsonDocument> doc = Error{"not parsed"};
        const HeapFigures f = heap_figures_of([&] { doc = parse_json_stream(source, handler, options); });
        ASSERT_TRUE(doc.ok()) << doc.message();
        ASSERT_EQ(doc->root().find("seed")->u64_value(), 7u);
        EXPECT_LT(f.peak_bytes, PIECE_BYTES);
    }
}

// A long key is still an unknown key: held as its first bytes, one more than the limit, so it
// can never match a key the reader knows.
TEST(JsonMemory, ALongKeyIsHeldOnlyAsItsStart) {
    const std::string text = R"({")" + std::string(100, 'k') + R"(":1,"seed":2})";
    JsonTextInMemory source(text);
    KeepSeed handler;
    JsonStreamOptions options;
    options.max_key_bytes = 64;
    Result<JsonDocument> doc = parse_json_stream(source, handler, options);
    ASSERT_TRUE(doc.ok()) << doc.message();
    ASSERT_EQ(doc->root().size(), 2u);
    EXPECT_EQ((*doc->root().members().begin()).key, std::string(65, 'k'));
}

// Lines and columns come without a table of every line feed in the text: a value after 16 MiB of
// them, and an error there, cost no more than the value.
TEST(JsonMemory, FindsLinesWithoutATableOfLineFeeds) {
    const std::string feeds(LONG_BYTES, '\n');
    const auto lines = static_cast<uint32_t>(LONG_BYTES);
    {
        const std::string text = feeds + "[1,\n  22 ]";
        Result<JsonDocument> doc = Error{"not parsed"};
        const HeapFigures f = heap_figures_of([&] { doc = parse_json(text); });
        ASSERT_TRUE(doc.ok()) << doc.message();
        EXPECT_LT(f.peak_bytes, PIECE_BYTES);
        auto second = doc->root().elements().begin();
        ++second;
        EXPECT_EQ((*second).line(), lines + 2);
        EXPECT_EQ((*second).column(), 5u);
        EXPECT_EQ(doc->root().line(), lines + 2);
        EXPECT_EQ(doc->root().column(), 6u);
    }
    {
        const std::string text = feeds + "[1,\n  x]";
        Result<JsonDocument> doc = Error{"not parsed"};
        const HeapFigures f = heap_figures_of([&] { doc = parse_json(text); });
        ASSERT_FALSE(doc.ok());
        EXPECT_THAT(doc.message(), HasSubstr("at line " + std::to_string(lines + 2) + " column 3"));
        EXPECT_LT(f.peak_bytes, PIECE_BYTES);
    }
}

}  // namespace
}  // namespace quill
