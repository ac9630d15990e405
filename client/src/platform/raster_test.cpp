/*
 * Checks that translucent fills blend exactly. Each column gets its own background, then a
 * translucent full-width strip is drawn over it. The resulting bytes are compared with an integer
 * "source over" reference for several source colours and alphas.
 */
#include "platform/raster.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

// Builds a float colour from byte values; the assertions require the draw list to turn these back
// into the same bytes.
Color bytes(int r, int g, int b, int a = 255) {
    return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                 static_cast<float>(a) / 255.0f};
}

// (src * a + dst * (255 - a)) / 255 rounded to nearest (no exact ties exist).
uint32_t blended(uint32_t src, uint32_t dst, uint32_t a) { return (2 * (src * a + dst * (255 - a)) + 255) / 510; }

// Every pixel of a translucent span is "source over" rounded exactly, whatever lies under it.
TEST(Rasterizer, TranslucentSpansBlendExactly) {
    Framebuffer fb;
    resize_framebuffer(fb, 256, 1);
    // Alphas 1 and 254 probe both ends of the range, where rounding errors in the divide-by-255
    // trick would show first.
    const struct { int r, g, b, a; } sources[] = {{0, 0, 0, 153}, {255, 255, 77, 26}, {60, 140, 255, 1}, {13, 200, 99, 254}};
    for (const auto& s : sources) {
        SCOPED_TRACE(::testing::Message() << s.r << "," << s.g << "," << s.b << " alpha " << s.a);
        DrawList dl;
        dl.clear_color = bytes(0, 0, 0);
        // One-pixel rectangles give every column a distinct background: red x, green 255 - x, blue
        // 7x mod 256.
        for (int x = 0; x < 256; ++x) fill_rect(dl, static_cast<float>(x), 0, 1, 1, bytes(x, 255 - x, (x * 7) % 256));
        // Alpha below 255, so this strip goes through the blend path rather than the plain fill.
        fill_rect(dl, 0, 0, 256, 1, bytes(s.r, s.g, s.b, s.a));
        // The empty page list is enough because no glyph shapes are drawn.
        rasterize(fb, dl, {}, 1.0f);
        for (uint32_t x = 0; x < 256; ++x) {
            const uint32_t px = fb.pixels[x];
            const uint32_t a = static_cast<uint32_t>(s.a);
            ASSERT_EQ((px >> 16) & 0xFF, blended(static_cast<uint32_t>(s.r), x, a)) << "x " << x;
            ASSERT_EQ((px >> 8) & 0xFF, blended(static_cast<uint32_t>(s.g), 255 - x, a)) << "x " << x;
            ASSERT_EQ(px & 0xFF, blended(static_cast<uint32_t>(s.b), (x * 7) % 256, a)) << "x " << x;
            ASSERT_EQ(px >> 24, 0xFFu);
        }
    }
}

}  // namespace
}  // namespace quill
