/*
 * Tests the built-in font and UTF-8 helpers without a window: which code points have glyphs, that
 * drawing yields one textured glyph quad per visible character, how widths add up and where ink
 * sits against the baseline, how out-of-range sizes are clamped, that trimming empties the atlas
 * and bumps the generation, and how malformed UTF-8 is replaced. Each test makes its own
 * TextCache, so glyphs and atlas pages cached by one test never reach another.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(Text, BuiltInFontHasTheGameSymbols) {
    TextCache tc;
    for (char32_t cp : {U'◈', U'⬡', U'•', U'A', U'€'}) {
        SCOPED_TRACE(static_cast<uint32_t>(cp));
        EXPECT_TRUE(font_has_glyph(tc, cp));
    }
    EXPECT_FALSE(font_has_glyph(tc, U'\uE000'));  // private use: not in the font
}

TEST(Text, SymbolsDrawInk) {
    TextCache tc;
    for (const char* s : {"◈", "⬡", "•"}) {
        SCOPED_TRACE(s);
        DrawList dl;
        draw_text(dl, tc, s, 10, 30, 20, Color{1, 1, 1, 1});
        // Each symbol must come out as exactly one Glyph shape that samples an atlas page, not as
        // an untextured fallback.
        ASSERT_EQ(dl.shapes.size(), 1u);
        EXPECT_EQ(dl.shapes[0].kind, ShapeKind::Glyph);
        EXPECT_NE(dl.shapes[0].texture, NO_TEXTURE);
        const TextDimensions d = measure_text(tc, s, 20);
        EXPECT_GT(d.width, 5.0f);
        EXPECT_GT(d.offset_y, 2.0f);
    }
}

TEST(Text, WidthAddsUpAcrossGlyphs) {
    TextCache tc;
    const float ab = measure_text(tc, "AB", 20).width;
    // Exact equality: the width of "AB" must be the plain sum of each letter's width, so any
    // spacing adjustment between neighbouring glyphs would fail this.
    EXPECT_EQ(ab, measure_text(tc, "A", 20).width + measure_text(tc, "B", 20).width);
    // Doubling the size should roughly double the width; 1.8 rather than 2 leaves room for
    // per-size rounding.
    EXPECT_GT(measure_text(tc, "Singleplayer", 40).width, measure_text(tc, "Singleplayer", 20).width * 1.8f);
    EXPECT_EQ(measure_text(tc, "", 20).width, 0.0f);
    EXPECT_EQ(measure_text(tc, "", 20).offset_y, 0.0f);
}

TEST(Text, OffsetIsInkAboveBaseline) {
    TextCache tc;
    const TextDimensions caps = measure_text(tc, "EXIT", 20);
    const TextDimensions low = measure_text(tc, "ace", 20);
    // Cap height of DejaVu Sans is 0.73 em; x-height 0.55 em.
    EXPECT_NEAR(caps.offset_y, 14.6f, 1.0f);
    EXPECT_NEAR(low.offset_y, 11.0f, 1.0f);
    // With no descenders the ink ends on the baseline, so height equals offset_y.
    EXPECT_NEAR(caps.height, caps.offset_y, 0.01f);  // no descenders
    // The j descends below the baseline, so "Ej" must be more than 2 px taller than the capitals
    // alone at size 20.
    EXPECT_GT(measure_text(tc, "Ej", 20).height, caps.height + 2.0f);
    // Spaces have an advance but no ink: offset_y stays 0 while the width is positive.
    EXPECT_EQ(measure_text(tc, "   ", 20).offset_y, 0.0f);
    EXPECT_GT(measure_text(tc, "   ", 20).width, 0.0f);
}

TEST(Text, GlyphQuadsSitOnTheBaseline) {
    TextCache tc;
    DrawList dl;
    draw_text(dl, tc, "E", 100, 50, 20, Color{1, 1, 1, 1});
    ASSERT_EQ(dl.shapes.size(), 1u);
    const auto& p = dl.shapes[0].p;
    // The test reads p as the quad's x, y, width and height, so p[1] + p[3] is its bottom edge,
    // which must land on the baseline y = 50.
    EXPECT_NEAR(p[1] + p[3], 50.0f, 0.01f);  // E has no descender
    EXPECT_NEAR(50.0f - p[1], measure_text(tc, "E", 20).offset_y, 0.01f);
    // The ink may start a little right of the pen position x = 100, but by no more than 3 px at
    // this size.
    EXPECT_GE(p[0], 100.0f);
    EXPECT_LE(p[0], 103.0f);
}

TEST(Text, SizesOutsideTheRangeAreClamped) {
    TextCache tc;
    EXPECT_EQ(measure_text(tc, "W", 1000).width, measure_text(tc, "W", 256).width);
    // Negative sizes and NaN both clamp to the smallest size, 1.
    EXPECT_EQ(measure_text(tc, "W", -4).width, measure_text(tc, "W", 1).width);
    EXPECT_EQ(measure_text(tc, "W", std::numeric_limits<float>::quiet_NaN()).width,
              measure_text(tc, "W", 1).width);
}

TEST(Text, CacheStartsOverPastItsBudget) {
    TextCache tc;
    DrawList dl;
    // Draws the alphabet at ever larger sizes until the atlas has more than eight pages, which the
    // test takes to be past the budget; the size bound stops at the 256 maximum.
    for (int size = 120; size <= 256 && tc.pages.size() <= 8; size += 1) {
        draw_text(dl, tc, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0, 0, static_cast<float>(size), Color{});
    }
    ASSERT_GT(tc.pages.size(), 8u);
    const uint32_t gen = tc.generation;
    trim_text_cache(tc);
    EXPECT_TRUE(tc.pages.empty());
    // Trimming bumps the generation by exactly one, which is what makes a window rebuild its page
    // textures.
    EXPECT_EQ(tc.generation, gen + 1);
    EXPECT_GT(measure_text(tc, "W", 20).width, 0.0f);  // still works afterwards
}

TEST(Utf8, DecodesAndReplacesMalformedInput) {
    const struct { std::string in; std::u32string want; } cases[] = {
        {"abc", U"abc"},
        {"\xE2\x97\x88", U"◈"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xC3", U"\uFFFD"},                   // truncated
        {"\xC0\xAF", U"\uFFFD\uFFFD"},         // overlong
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xFF" "a", U"\uFFFDa"},
        {"\xE2\x97" "A", U"\uFFFD\uFFFDA"},      // bad continuation
    };
    // Each case lists one U+FFFD for every byte that cannot start or continue a valid sequence, so
    // the overlong pair gives two and the encoded surrogate three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decode_utf8(c.in), c.want);
    }
}

TEST(Utf8, Validity) {
    EXPECT_TRUE(valid_utf8(""));
    // EF BF BD is the encoding of U+FFFD itself, so valid input may contain the replacement
    // character.
    EXPECT_TRUE(valid_utf8("abc ◈ \xEF\xBF\xBD"));  // a real U+FFFD is fine
    EXPECT_FALSE(valid_utf8("\xff"));
    EXPECT_FALSE(valid_utf8("a\xE2\x97"));
    EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));
}

TEST(Utf8, AppendAndPopRoundTrip) {
    std::string s;
    for (char32_t cp : {U'a', U'é', U'◈', U'\U0001F600'}) append_utf8(s, cp);
    EXPECT_EQ(decode_utf8(s), U"aé◈\U0001F600");
    pop_utf8(s);
    EXPECT_EQ(s, "aé◈");
    pop_utf8(s);
    pop_utf8(s);
    EXPECT_EQ(s, "a");
    pop_utf8(s);
    // A pop on an empty string is allowed and leaves it empty.
    pop_utf8(s);
    EXPECT_EQ(s, "");
}

}  // namespace
}  // namespace quill
