// Texts cut to the width of their box in the window's font.
#include "ui/fit_text.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

TEST(FitText, KeepsWhatFitsAndCutsWholeCharactersWithDots) {
    TextCache tc;
    const float wide = measure_text(tc, "Alexander", 14.0f).width;
    EXPECT_EQ(fit_text(tc, "Alexander", 14.0f, wide), "Alexander");  // exactly the width still fits

    const std::string cut = fit_text(tc, "Alexander", 14.0f, wide - 1.0f);
    ASSERT_TRUE(cut.ends_with("..."));
    const std::string kept = cut.substr(0, cut.size() - 3);
    EXPECT_TRUE(std::string("Alexander").starts_with(kept));
    EXPECT_LE(measure_text(tc, kept, 14.0f).width + measure_text(tc, "...", 14.0f).width, wide - 1.0f);
    // One more character would not have fitted: the prefix is the longest.
    const std::string one_more = std::string("Alexander").substr(0, kept.size() + 1);
    EXPECT_GT(measure_text(tc, one_more, 14.0f).width + measure_text(tc, "...", 14.0f).width, wide - 1.0f);

    EXPECT_EQ(fit_text(tc, "Alexander", 14.0f, 1.0f), "...");
}

TEST(FitText, NeverSplitsAMultiByteCharacter) {
    TextCache tc;
    const std::string name = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // six e-acute
    for (float max = 5.0f; max < measure_text(tc, name, 14.0f).width; max += 3.0f) {
        const std::string out = fit_text(tc, name, 14.0f, max);
        SCOPED_TRACE(max);
        EXPECT_TRUE(valid_utf8(out));
        EXPECT_EQ((out.size() - 3) % 2, 0u);
    }
}

TEST(FitText, AHugeNameIsCutQuickly) {
    TextCache tc;
    const std::string name(1 << 20, 'W');  // a megabyte from the feed
    const std::string out = fit_text(tc, name, 14.0f, 155.1f);
    EXPECT_LT(out.size(), 40u);
    EXPECT_TRUE(out.ends_with("..."));
}

// What follows a service's text stays whole; the text gives way, down to "..." alone, and the
// whole never passes the width while the tail alone fits it.
TEST(FitTextBefore, TheTailStaysWholeAndTheTextGivesWay) {
    TextCache tc;
    const std::string tail = " -- retrying in 12 s";
    const float tail_w = measure_text(tc, tail, 20.0f).width;
    const float dots_w = measure_text(tc, "...", 20.0f).width;
    const std::string text = "Queue error: HTTP status 503: " + std::string(200, 'W');
    for (const float max : {2000.0f, 600.0f, 300.0f, tail_w + dots_w, tail_w}) {
        SCOPED_TRACE(max);
        const std::string out = fit_text_before(tc, text, tail, 20.0f, max);
        ASSERT_TRUE(out.ends_with(tail)) << out;
        const std::string said = out.substr(0, out.size() - tail.size());
        EXPECT_EQ(said, fit_text(tc, text, 20.0f, max - tail_w));
        if (max >= tail_w + dots_w) EXPECT_LE(measure_text(tc, out, 20.0f).width, max) << out;
    }
    EXPECT_EQ(fit_text_before(tc, "short", tail, 20.0f, 2000.0f), "short" + tail);
}

}  // namespace
}  // namespace quill
