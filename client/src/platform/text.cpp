// Text in the built-in fonts: measurement and glyph quads from a per-face, per-size glyph cache.
#include "platform/text.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/f32.h"
#include "platform/font_data.h"

namespace quill {

namespace {

// Pixel sizes are clamped to this range; faces are indexed directly by pixel size, hence the
// MAX_PX + 1 slots below.
constexpr int MIN_PX = 1;
constexpr int MAX_PX = 256;
constexpr int PAGE_SIZE = 1024;
constexpr std::size_t PAGE_BUDGET = 8;  // past this the whole cache starts over
constexpr int PADDING = 1;              // keeps neighbours out of the sampled area

}  // namespace

// Named rather than file-local: FontFaces, declared in the header, holds them.
namespace font_cache {

// Advance and offsets are in physical pixels; ax and ay are the ink's top-left texel in its atlas
// page.
struct Glyph {
    float advance = 0.0f;
    int32_t page = NO_TEXTURE;  // NO_TEXTURE: nothing to draw (space)
    int ax = 0, ay = 0, w = 0, h = 0;
    int off_x = 0;  // ink's left edge relative to the pen
    int off_y = 0;  // ink's top edge relative to the baseline (negative above it)
};

// The ascii array spares a hash lookup for code points below 128. ascii_ready tells "not rendered
// yet" apart from a glyph that rendered to nothing.
struct Face {
    TTF_Font* font = nullptr;
    int ascent = 0;
    std::array<Glyph, 128> ascii{};
    std::array<bool, 128> ascii_ready{};
    std::unordered_map<char32_t, Glyph> other;
};

}  // namespace font_cache

using font_cache::Face;
using font_cache::Glyph;

struct FontFaces {
    // Indexed by face, then pixel size; slots are filled lazily by face_at.
    std::array<std::array<std::unique_ptr<Face>, MAX_PX + 1>, FONT_FACE_COUNT> by_px{};
    bool ttf_ready = false;

    // If TTF_Init fails, every face later gets a null font, so text measures zero and draws
    // nothing.
    FontFaces() { ttf_ready = TTF_Init() == 0; }
    ~FontFaces() {
        drop();
        // Fonts are closed before the library shuts down.
        if (ttf_ready) TTF_Quit();
    }
    // Closes every open font and empties every slot. Callers that drop faces also clear the pages,
    // because cached glyphs hold page indices into them.
    void drop() {
        for (auto& sizes : by_px) {
            for (auto& f : sizes) {
                if (f && f->font) TTF_CloseFont(f->font);
                f.reset();
            }
        }
    }
};

namespace {

int pixel_size(const TextCache& tc, float size) {
    // Example: size 14 at dpi_scale 1.5 gives 21 physical pixels.
    const float px = std::round(size * tc.dpi_scale);
    return std::clamp(sat_cast<int>(px), MIN_PX, MAX_PX);
}

Face& face_at(TextCache& tc, int px, FontFace which = FontFace::Sans) {
    auto& slot = tc.faces->by_px[static_cast<std::size_t>(which)][static_cast<std::size_t>(px)];
    if (!slot) {
        // The slot is created even if the font fails to open, so a failing size is not retried on
        // each call.
        slot = std::make_unique<Face>();
        if (tc.faces->ttf_ready) {
            const std::span<const uint8_t> data =
                which == FontFace::Mono ? builtin_mono_font_data() : builtin_font_data();
            SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
            // Passing 1 gives the stream to SDL_ttf to close.
            slot->font = rw != nullptr ? TTF_OpenFontRW(rw, 1, px) : nullptr;
            if (slot->font != nullptr) slot->ascent = TTF_FontAscent(slot->font);
        }
    }
    return *slot;
}

// Finds room for a w x h bitmap, opening a new page when the last one is full.
bool place(TextCache& tc, int w, int h, int32_t& page, int& x, int& y) {
    // A bitmap that cannot fit on an empty page, padding included, is refused.
    if (w + PADDING > PAGE_SIZE || h + PADDING > PAGE_SIZE) return false;
    if (tc.pages.empty()) {
        // A new page starts as transparent white, matching the texel format of rendered glyphs.
        tc.pages.push_back(GlyphAtlasPage{PAGE_SIZE, PAGE_SIZE,
                                          std::vector<uint32_t>(PAGE_SIZE * PAGE_SIZE, 0x00FFFFFFu)});
    }
    GlyphAtlasPage* p = &tc.pages.back();
    // Shelf packing: glyphs go left to right along a shelf. When one would cross the right edge, a
    // new shelf starts below the tallest glyph placed so far on the current one.
    if (p->shelf_x + w + PADDING > p->width) {  // next shelf
        p->shelf_y += p->shelf_h;
        p->shelf_x = 0;
        p->shelf_h = 0;
    }
    // Only the last page ever receives glyphs. Space left on earlier pages is not revisited.
    if (p->shelf_y + h + PADDING > p->height) {
        tc.pages.push_back(GlyphAtlasPage{PAGE_SIZE, PAGE_SIZE,
                                          std::vector<uint32_t>(PAGE_SIZE * PAGE_SIZE, 0x00FFFFFFu)});
        p = &tc.pages.back();
    }
    page = static_cast<int32_t>(tc.pages.size() - 1);
    x = p->shelf_x;
    y = p->shelf_y;
    // Padding after each glyph and below the shelf keeps the next placement one texel away.
    p->shelf_x += w + PADDING;
    p->shelf_h = std::max(p->shelf_h, h + PADDING);
    p->dirty = true;
    return true;
}

// Renders the glyph white, converts it to ARGB8888 if needed, and finds the ink's bounding box
// from alpha. Only that box is copied into the atlas.
Glyph rasterise(TextCache& tc, Face& face, char32_t cp) {
    Glyph g;
    if (face.font == nullptr) return g;
    int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
    // If metrics fail, the glyph gets zero advance and no texture.
    if (TTF_GlyphMetrics32(face.font, static_cast<Uint32>(cp), &minx, &maxx, &miny, &maxy, &advance) != 0) {
        return g;
    }
    g.advance = static_cast<float>(advance);
    SDL_Surface* s = TTF_RenderGlyph32_Blended(face.font, static_cast<Uint32>(cp), SDL_Color{255, 255, 255, 255});
    if (s == nullptr) return g;
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        s = conv;
        if (s == nullptr) return g;
    }
    SDL_LockSurface(s);
    auto alpha_at = [&](int x, int y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
        return row[x] >> 24;
    };
    // The box starts empty (x1 < x0) and stays empty for a glyph without ink, such as a space.
    // Such a glyph keeps its advance but gets no page.
    int x0 = s->w, x1 = -1, y0 = s->h, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            if (alpha_at(x, y) == 0) continue;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y);
        }
    }
    int32_t page = NO_TEXTURE;
    int ax = 0, ay = 0;
    // If place refuses the bitmap, the glyph still keeps its advance.
    if (x1 >= x0 && place(tc, x1 - x0 + 1, y1 - y0 + 1, page, ax, ay)) {
        GlyphAtlasPage& p = tc.pages[static_cast<std::size_t>(page)];
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                // Coverage goes into the top byte over white RGB, so tinting alone supplies the
                // colour.
                p.pixels[static_cast<std::size_t>((ay + y - y0) * p.width + (ax + x - x0))] =
                    (alpha_at(x, y) << 24) | 0x00FFFFFFu;
            }
        }
        // The glyph surface starts at the pen, or at the ink when the ink reaches left of it.
        const int origin_x = minx < 0 ? -minx : 0;
        g.page = page;
        g.ax = ax;
        g.ay = ay;
        g.w = x1 - x0 + 1;
        g.h = y1 - y0 + 1;
        g.off_x = x0 - origin_x;
        // Row 0 of the surface sits at the ascent above the baseline. Example: ascent 15 and ink
        // starting at row 3 give off_y = -12.
        g.off_y = y0 - face.ascent;
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return g;
}

// Failed or empty renderings are cached too. The returned reference stays valid through later
// insertions, since unordered_map does not move its elements.
const Glyph& cached_glyph(TextCache& tc, Face& face, char32_t cp) {
    if (cp < 128) {
        if (!face.ascii_ready[cp]) {
            face.ascii[cp] = rasterise(tc, face, cp);
            face.ascii_ready[cp] = true;
        }
        return face.ascii[cp];
    }
    auto it = face.other.find(cp);
    if (it == face.other.end()) it = face.other.emplace(cp, rasterise(tc, face, cp)).first;
    return it->second;
}

constexpr char32_t REPLACEMENT = 0xFFFD;

// Decodes one code point at i and advances i; malformed input yields U+FFFD, one byte at a time.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The caller guarantees i < s.size().
    const auto b0 = static_cast<uint8_t>(s[i]);
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte fixes the length and the smallest value allowed, which rejects overlong forms.
    // Example: C0 80 decodes to 0, which is below 0x80, so it yields U+FFFD.
    if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
    else { i += 1; return REPLACEMENT; }
    // A truncated sequence consumes only its lead byte, so the bytes after it are decoded on their
    // own.
    if (i + static_cast<std::size_t>(len) > s.size()) { i += 1; return REPLACEMENT; }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<uint8_t>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) { i += 1; return REPLACEMENT; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Values past U+10FFFF and UTF-16 surrogate values are rejected like other malformed input.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { i += 1; return REPLACEMENT; }
    i += static_cast<std::size_t>(len);
    return cp;
}

}  // namespace

TextCache::TextCache() : faces(std::make_unique<FontFaces>()) {}
TextCache::~TextCache() = default;
TextCache::TextCache(TextCache&&) noexcept = default;
TextCache& TextCache::operator=(TextCache&&) noexcept = default;

// Width is the sum of all advances, spaces included. The vertical extent comes only from inked
// glyphs, and every result is divided back into logical pixels. offset_y is the ink's height above
// the baseline: with top = -12 at scale 1 it is 12.
TextDimensions measure_text(TextCache& tc, std::string_view utf8, float size, FontFace which) {
    const int px = pixel_size(tc, size);
    Face& face = face_at(tc, px, which);
    float width = 0.0f;
    int top = 0, bottom = 0;
    bool inked = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const Glyph& g = cached_glyph(tc, face, next_code_point(utf8, i));
        width += g.advance;
        // The advance has already been added, so a glyph without ink still takes up width.
        if (g.page == NO_TEXTURE) continue;
        top = inked ? std::min(top, g.off_y) : g.off_y;
        bottom = inked ? std::max(bottom, g.off_y + g.h) : g.off_y + g.h;
        inked = true;
    }
    const float inv = 1.0f / tc.dpi_scale;
    TextDimensions d;
    d.width = width * inv;
    d.offset_y = inked ? static_cast<float>(-top) * inv : 0.0f;
    d.height = inked ? static_cast<float>(bottom - top) * inv : 0.0f;
    return d;
}

// y is the baseline, since each glyph's off_y is measured from it. The TextRun records where this
// text's shapes begin in the shape list.
void draw_text(DrawList& dl, TextCache& tc, std::string_view utf8, float x, float y, float size, Color c,
               FontFace which) {
    const int px = pixel_size(tc, size);
    Face& face = face_at(tc, px, which);
    const float inv = 1.0f / tc.dpi_scale;
    dl.texts.push_back(
        TextRun{std::string(utf8), x, y, size, to_color8(c), dl.shapes.size(), which == FontFace::Mono});
    float pen = 0.0f;  // in physical pixels, so advances add up exactly as measured
    for (std::size_t i = 0; i < utf8.size();) {
        const Glyph& g = cached_glyph(tc, face, next_code_point(utf8, i));
        if (g.page != NO_TEXTURE) {
            const GlyphAtlasPage& p = tc.pages[static_cast<std::size_t>(g.page)];
            const float pw = static_cast<float>(p.width);
            const float ph = static_cast<float>(p.height);
            // Atlas coordinates are normalised by the page size, and position and size are
            // converted back to logical pixels.
            draw_glyph(dl, g.page, x + (pen + static_cast<float>(g.off_x)) * inv,
                          y + static_cast<float>(g.off_y) * inv, static_cast<float>(g.w) * inv,
                          static_cast<float>(g.h) * inv, static_cast<float>(g.ax) / pw,
                          static_cast<float>(g.ay) / ph, static_cast<float>(g.ax + g.w) / pw,
                          static_cast<float>(g.ay + g.h) / ph, c);
        }
        pen += g.advance;
    }
}

// Always checks the Sans face at 16 pixels, whatever the DPI scale or the face in use.
bool font_has_glyph(TextCache& tc, char32_t cp) {
    const Face& face = face_at(tc, 16);
    return face.font != nullptr && TTF_GlyphIsProvided32(face.font, static_cast<Uint32>(cp)) != 0;
}

// Exceeding the budget resets the whole cache rather than evicting pages, because cached glyphs
// hold page indices. The generation counter rises with each reset.
void trim_text_cache(TextCache& tc) {
    if (tc.pages.size() <= PAGE_BUDGET) return;
    tc.faces->drop();
    tc.pages.clear();
    tc.generation += 1;
}

void set_text_dpi_scale(TextCache& tc, float scale) {
    // Zero, negative and NaN scales are ignored, and an unchanged scale keeps the cache.
    if (!(scale > 0.0f) || scale == tc.dpi_scale) return;
    tc.dpi_scale = scale;
    tc.faces->drop();
    tc.pages.clear();
    tc.generation += 1;
}

std::u32string decode_utf8(std::string_view utf8) {
    std::u32string out;
    // Every malformed byte becomes its own U+FFFD.
    for (std::size_t i = 0; i < utf8.size();) out.push_back(next_code_point(utf8, i));
    return out;
}

// Reuses the decoder and checks how many bytes each U+FFFD consumed.
bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t at = i;
        if (next_code_point(bytes, i) == REPLACEMENT) {
            // A real U+FFFD is three bytes long; a decoding error consumes one.
            if (i - at != 3) return false;
        }
    }
    return true;
}

void append_utf8(std::string& out, char32_t cp) {
    // Values that cannot be encoded are written as U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        // Example: U+00E9 takes the two-byte branch, giving C3 A9.
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Removes trailing continuation bytes and then the lead byte, which drops one whole code point
// from valid UTF-8. On an empty string it does nothing.
void pop_utf8(std::string& s) {
    while (!s.empty()) {
        const auto b = static_cast<uint8_t>(s.back());
        s.pop_back();
        if ((b & 0xC0) != 0x80) return;  // stop after the lead byte
    }
}

}  // namespace quill
