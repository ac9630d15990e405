// The software rasteriser: draws a draw list into a CPU framebuffer.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw_list.h"
#include "platform/text.h"

namespace quill {

// Pixels 0xAARRGGBB, top row first; the window copies it to the screen.
struct Framebuffer {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

void resize_framebuffer(Framebuffer& fb, int width, int height);

// Clears to the list's colour, then draws its triangles in order with "source over"
// blending. A pixel is covered when its centre lies inside a triangle; shared edges
// belong to exactly one of two neighbours (left and top edges in, right and bottom out).
// `scale` maps the list's logical pixels to the framebuffer's physical ones.
void rasterize(Framebuffer& fb, const DrawList& dl, const std::vector<GlyphAtlasPage>& pages, float scale);

}  // namespace quill
