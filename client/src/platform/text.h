// Text in the built-in font: measurement and glyph quads from a per-size glyph cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/draw_list.h"

namespace quill {

// Measured at the size the text is drawn. offset_y is the distance from the top of the
// tallest glyph's ink to the baseline (what centring on a button uses); height spans the
// ink from its top to the lowest descender.
struct TextDimensions {
    float width = 0.0f;
    float height = 0.0f;
    float offset_y = 0.0f;
};

// One texture of rasterised glyphs: white pixels whose alpha is the coverage (0xAARRGGBB).
struct GlyphAtlasPage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int shelf_x = 0, shelf_y = 0, shelf_h = 0;  // packing cursor
    bool dirty = true;                          // changed since the renderer last uploaded it
};

struct FontFaces;  // the font at each pixel size with its glyphs (inside text.cpp)

// Glyphs are rasterised on first use and kept per pixel size; atlas pages are numbered
// textures of the draw list. Works without a window, so layout can be tested headless.
struct TextCache {
    TextCache();
    ~TextCache();
    TextCache(TextCache&&) noexcept;
    TextCache& operator=(TextCache&&) noexcept;

    float dpi_scale = 1.0f;  // physical pixels per logical pixel: glyphs are rasterised sharp
    std::vector<GlyphAtlasPage> pages;
    uint32_t generation = 0;  // bumped whenever pages are dropped, so textures are rebuilt
    std::unique_ptr<FontFaces> faces;
};

// The built-in faces: DejaVu Sans for everything, DejaVu Sans Mono where runs of spaces must
// line columns up.
enum class FontFace : uint8_t { Sans, Mono };
inline constexpr std::size_t FONT_FACE_COUNT = 2;

// Sizes are pixel heights of the em square; they are rounded and kept within 1..256.
TextDimensions measure_text(TextCache& tc, std::string_view utf8, float size, FontFace face = FontFace::Sans);

// Draws with the baseline at y, starting at x. Invalid UTF-8 draws U+FFFD.
void draw_text(DrawList& dl, TextCache& tc, std::string_view utf8, float x, float y, float size, Color c,
               FontFace face = FontFace::Sans);

// True when the built-in font has its own glyph for the code point (no fallback box).
bool font_has_glyph(TextCache& tc, char32_t cp);

// Between frames: drops every glyph when the atlas has outgrown its budget.
void trim_text_cache(TextCache& tc);

// Rasterisation scale for high-DPI windows; drops the cached glyphs when it changes.
void set_text_dpi_scale(TextCache& tc, float scale);

// UTF-8 helpers for text fields.
std::u32string decode_utf8(std::string_view utf8);
bool valid_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);
// Removes the last code point (for Backspace in a text field).
void pop_utf8(std::string& s);

}  // namespace quill
