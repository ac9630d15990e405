// The software rasteriser: draws a draw list into a CPU framebuffer.
#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/f32.h"

namespace quill {
namespace {

// A vertex position in framebuffer (physical) pixels, after scaling.
struct Pt {
    float x, y;
};

// x * a / 255, rounded, for x and a in 0..255.
inline uint32_t mul255(uint32_t x, uint32_t a) {
    // Adding t >> 8 before the final shift turns division by 256 into rounded division by 255.
    // Example: x = a = 255 gives t = 65153, t >> 8 = 254, and (65153 + 254) >> 8 = 255.
    const uint32_t t = x * a + 128;
    return (t + (t >> 8)) >> 8;
}

// Source over: (src * a + dst * (255 - a)) / 255 per channel, rounded; red and blue are
// computed together in the two 16-bit halves of one word.
inline uint32_t blend(uint32_t dst, uint32_t rgb, uint32_t a) {
    const uint32_t ia = 255 - a;
    // Since a + ia = 255, each 16-bit half holds at most 255 * 255 + 128 = 65153. That stays below
    // 65536, so the red sum never carries into the blue half.
    uint32_t rb = (rgb & 0x00FF00FFu) * a + (dst & 0x00FF00FFu) * ia + 0x00800080u;
    // The mask after the inner shift keeps only each half's own high byte. This stops red's low
    // bits from leaking into blue while applying the same divide-by-255 correction as mul255.
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t g = ((rgb >> 8) & 0xFFu) * a + ((dst >> 8) & 0xFFu) * ia + 0x80u;
    g = (g + (g >> 8)) >> 8;
    // The output is always fully opaque; the framebuffer's alpha byte carries no coverage.
    return 0xFF000000u | rb | (g << 8);
}

// One colour at one alpha over a run of pixels: the source terms of blend() are worked out
// once, so each pixel costs two multiplies, and the loop is plain enough to vectorise.
// Same arithmetic as blend(), so the same bytes.
void blend_run(uint32_t* px, int n, uint32_t rgb, uint32_t a) {
    // The source term and the rounding constant are folded together once, outside the loop.
    const uint32_t ia = 255 - a;
    const uint32_t src_rb = (rgb & 0x00FF00FFu) * a + 0x00800080u;
    const uint32_t src_g = ((rgb >> 8) & 0xFFu) * a + 0x80u;
    for (int i = 0; i < n; ++i) {
        const uint32_t dst = px[i];
        uint32_t rb = src_rb + (dst & 0x00FF00FFu) * ia;
        rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
        uint32_t g = src_g + ((dst >> 8) & 0xFFu) * ia;
        g = (g + (g >> 8)) >> 8;
        px[i] = 0xFF000000u | rb | (g << 8);
    }
}

// Alpha is dropped here; callers pass it separately as the blend factor.
uint32_t rgb_of(Color8 c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | uint32_t{c.b}; }

// First pixel whose centre lies at or past the coordinate c (the range clamp keeps the
// conversion cheap and exact for anything near the screen).
inline int first_pixel(float c) {
    // Pixel i has its centre at i + 0.5, so the answer is ceil(c - 0.5). Example: c = 2.5 gives 2,
    // because that centre counts as inside; c = 2.6 gives v = 2.1, truncated to 2, then raised to
    // 3; c = -0.7 gives v = -1.2, truncated to -1, which is already the ceiling.
    const float v = std::clamp(c - 0.5f, -1e7f, 1e7f);
    const int i = sat_cast<int>(v);  // toward zero: already the ceiling for negative v
    return static_cast<float>(i) < v ? i + 1 : i;
}

// Draws spans with one colour, clipped to the framebuffer.
struct SpanPainter {
    Framebuffer& fb;
    // The colour without alpha, as packed by rgb_of.
    uint32_t rgb;
    // 0..255; 255 takes the plain-fill path in span.
    uint32_t alpha;

    // Covers pixels whose centres lie in [x_left, x_right); the right edge is an exclusive end.
    // Example: 1.5 to 3.5 gives x0 = 1 and x1 = 3, so pixels 1 and 2 are drawn.
    void span(int y, float x_left, float x_right) const {
        if (y < 0 || y >= fb.height) return;
        const int x0 = std::max(first_pixel(x_left), 0);
        const int x1 = std::min(first_pixel(x_right), fb.width);
        if (x0 >= x1) return;
        uint32_t* row = fb.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fb.width);
        // Opaque spans are filled without blending.
        if (alpha == 255) {
            std::fill(row + x0, row + x1, 0xFF000000u | rgb);
            return;
        }
        blend_run(row + x0, x1 - x0, rgb, alpha);
    }
    // The vertical counterpart of span's clipping: rows whose centres lie in [top, bottom),
    // limited to the framebuffer.
    int row_begin(float top) const { return std::max(first_pixel(top), 0); }
    int row_end(float bottom) const { return std::min(first_pixel(bottom), fb.height); }
};

void rect(const SpanPainter& sp, float x, float y, float w, float h) {
    // Written negated so that NaN sizes are rejected as well as zero and negative ones.
    if (!(w > 0.0f) || !(h > 0.0f)) return;
    const int y1 = sp.row_end(y + h);
    for (int row = sp.row_begin(y); row < y1; ++row) sp.span(row, x, x + w);
}

// Rows whose centres lie in [top, bottom): a shared edge belongs to one neighbour only.
void triangle(const SpanPainter& sp, Pt a, Pt b, Pt c) {
    // A NaN or infinity in any coordinate makes this sum non-finite, so the triangle is dropped.
    if (!std::isfinite(a.x + a.y + b.x + b.y + c.x + c.y)) return;
    // These three compare-and-swaps sort the vertices by y, leaving a on top and c at the bottom.
    if (a.y > b.y) std::swap(a, b);
    if (b.y > c.y) std::swap(b, c);
    if (a.y > b.y) std::swap(a, b);
    const int y_end = sp.row_end(c.y);
    int y = sp.row_begin(a.y);
    // No row centre falls in [a.y, c.y).
    if (y >= y_end) return;
    // Reaching this line means some row centre lies in [a.y, c.y), so c.y > a.y and the division
    // is safe.
    const float long_slope = (c.x - a.x) / (c.y - a.y);
    // A flat top gets slope 0. It is never used in that case, because every row centre is then at
    // or below b.y.
    const float top_slope = b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0.0f;
    const float bottom_slope = c.y > b.y ? (c.x - b.x) / (c.y - b.y) : 0.0f;
    for (; y < y_end; ++y) {
        const float yc = static_cast<float>(y) + 0.5f;
        const float x_long = a.x + (yc - a.y) * long_slope;
        // The short side switches from the a-to-b edge to the b-to-c edge at b.y.
        const float x_short = yc < b.y ? a.x + (yc - a.y) * top_slope : b.x + (yc - b.y) * bottom_slope;
        // Using min and max makes the span independent of which side the long edge lies on, so
        // vertex winding does not matter.
        sp.span(y, std::min(x_long, x_short), std::max(x_long, x_short));
    }
}

// A filled annulus between r_in and r_out, tested at row centres; r_in = 0 gives a full disc.
// Example: cy = 10 and r_out = 5, row 12 has centre 12.5, so dy = 2.5 and the half-width is
// sqrt(25 - 6.25), about 4.33.
void ring(const SpanPainter& sp, float cx, float cy, float r_in, float r_out) {
    if (!std::isfinite(cx + cy + r_in + r_out) || !(r_out > 0.0f)) return;
    const int y1 = sp.row_end(cy + r_out);
    const float in_sq = r_in * r_in;
    const float out_sq = r_out * r_out;
    for (int y = sp.row_begin(cy - r_out); y < y1; ++y) {
        const float dy = static_cast<float>(y) + 0.5f - cy;
        const float dy_sq = dy * dy;
        // A row whose centre is exactly r_out away, or farther, gets nothing.
        if (dy_sq >= out_sq) continue;
        const float ho = std::sqrt(out_sq - dy_sq);
        // When the row passes through the hole, two spans are drawn, one on each side of it.
        if (dy_sq < in_sq) {
            const float hi = std::sqrt(in_sq - dy_sq);
            sp.span(y, cx - ho, cx - hi);
            sp.span(y, cx + hi, cx + ho);
        } else {
            sp.span(y, cx - ho, cx + ho);
        }
    }
}

// Tinted atlas texels over an axis-aligned rectangle, nearest sampling in 16.16 fixed point.
void draw_glyph(Framebuffer& fb, const GlyphAtlasPage& page, const std::array<float, 8>& p, float s, Color8 tint) {
    // p[0..3] is the destination rectangle in logical pixels; p[4..7] are the normalised atlas
    // coordinates u0, v0, u1, v1.
    const float x = p[0] * s, y = p[1] * s, w = p[2] * s, h = p[3] * s;
    if (!std::isfinite(x + y + w + h) || !(w > 0.0f) || !(h > 0.0f)) return;
    const int x0 = std::max(first_pixel(x), 0);
    const int x1 = std::min(first_pixel(x + w), fb.width);
    const int y0 = std::max(first_pixel(y), 0);
    const int y1 = std::min(first_pixel(y + h), fb.height);
    if (x0 >= x1 || y0 >= y1) return;
    const float pw = static_cast<float>(page.width);
    const float ph = static_cast<float>(page.height);
    // Example: a 10-texel-wide glyph drawn 20 pixels wide gives du = 0.5.
    const float du = (p[6] - p[4]) * pw / w;  // texels per pixel
    const float dv = (p[7] - p[5]) * ph / h;
    const int32_t u_step = sat_cast<int32_t>(du * 65536.0f);
    // Samples at pixel centres: u0 in texels, plus the distance from the rectangle's left edge to
    // the first drawn pixel's centre, times du.
    const int32_t u_start = sat_cast<int32_t>((p[4] * pw + (static_cast<float>(x0) + 0.5f - x) * du) * 65536.0f);
    const int max_tx = page.width - 1;
    const uint32_t rgb = rgb_of(tint);
    for (int row = y0; row < y1; ++row) {
        const float v = p[5] * ph + (static_cast<float>(row) + 0.5f - y) * dv;
        // Clamping keeps rounding at the edges from reading outside the page; the same applies to
        // tx below.
        const int ty = std::clamp(sat_cast<int>(v), 0, page.height - 1);
        const uint32_t* src = page.pixels.data() + static_cast<std::size_t>(ty) * static_cast<std::size_t>(page.width);
        uint32_t* dst = fb.pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(fb.width);
        int32_t u = u_start;
        for (int col = x0; col < x1; ++col, u += u_step) {
            const int tx = std::clamp(u >> 16, 0, max_tx);
            // Atlas texels store coverage in the alpha byte; the colour comes from the tint.
            uint32_t a = src[tx] >> 24;
            if (a == 0) continue;
            // A translucent tint scales the coverage, so the shape's alpha and the glyph's edges
            // combine.
            if (tint.a != 255) a = mul255(a, tint.a);
            dst[col] = a == 255 ? (0xFF000000u | rgb) : blend(dst[col], rgb, a);
        }
    }
}

}  // namespace

void resize_framebuffer(Framebuffer& fb, int width, int height) {
    // Negative sizes become 0, giving an empty pixel vector.
    fb.width = std::max(width, 0);
    fb.height = std::max(height, 0);
    fb.pixels.resize(static_cast<std::size_t>(fb.width) * static_cast<std::size_t>(fb.height));
}

void rasterize(Framebuffer& fb, const DrawList& dl, const std::vector<GlyphAtlasPage>& pages, float scale) {
    const Color8 bg = to_color8(dl.clear_color);
    // Every pixel is overwritten here, so stale contents left after a resize never show.
    std::fill(fb.pixels.begin(), fb.pixels.end(), 0xFF000000u | rgb_of(bg));
    const float s = scale;
    for (const Shape& shape : dl.shapes) {
        // Fully transparent shapes would change nothing, so they are skipped.
        if (shape.color.a == 0) continue;
        const auto& p = shape.p;
        const SpanPainter sp{fb, rgb_of(shape.color), shape.color.a};
        switch (shape.kind) {
            case ShapeKind::Rect:
                rect(sp, p[0] * s, p[1] * s, p[2] * s, p[3] * s);
                break;
            case ShapeKind::RectOutline: {
                const float x = p[0] * s, y = p[1] * s, w = p[2] * s, h = p[3] * s, t = p[4] * s;
                // The top and bottom bands span the full width, and the sides fill only the height
                // between them. Each corner is therefore drawn once, so a translucent outline is
                // not blended twice there. When h < 2t, the side heights are negative and rect
                // draws nothing.
                rect(sp, x, y, w, t);
                rect(sp, x, y + h - t, w, t);
                rect(sp, x, y + t, t, h - 2.0f * t);
                rect(sp, x + w - t, y + t, t, h - 2.0f * t);
                break;
            }
            case ShapeKind::Circle:
                ring(sp, p[0] * s, p[1] * s, 0.0f, p[2] * s);
                break;
            case ShapeKind::Ring:
                ring(sp, p[0] * s, p[1] * s, p[2] * s, p[3] * s);
                break;
            case ShapeKind::Triangle:
                triangle(sp, {p[0] * s, p[1] * s}, {p[2] * s, p[3] * s}, {p[4] * s, p[5] * s});
                break;
            case ShapeKind::Quad:
                // The quad is split along the diagonal from vertex 0 to vertex 2. The pixel-centre
                // rule gives that shared edge's pixels to only one triangle.
                triangle(sp, {p[0] * s, p[1] * s}, {p[2] * s, p[3] * s}, {p[4] * s, p[5] * s});
                triangle(sp, {p[0] * s, p[1] * s}, {p[4] * s, p[5] * s}, {p[6] * s, p[7] * s});
                break;
            case ShapeKind::Glyph:
                // A negative or out-of-range texture index draws nothing.
                if (shape.texture >= 0 && static_cast<std::size_t>(shape.texture) < pages.size()) {
                    draw_glyph(fb, pages[static_cast<std::size_t>(shape.texture)], p, s, shape.color);
                }
                break;
        }
    }
}

}  // namespace quill
