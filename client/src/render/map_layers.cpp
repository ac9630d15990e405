// Terrain, fog overlay and resource nodes: the layers under every entity.
#include "render/map_layers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "control/visibility.h"
#include "core/f32.h"
#include "render/world_draw.h"

namespace quill {
namespace {

// Maps each terrain kind to its fill colour.
Color terrain_color(Terrain t) {
    switch (t) {
        case Terrain::Flat: return TERRAIN_FLAT;
        case Terrain::HighGround: return TERRAIN_HIGH_GROUND;
        case Terrain::Mountain: return TERRAIN_MOUNTAIN;
        case Terrain::Ramp: return TERRAIN_RAMP;
    }
    // Reached only by a value outside the four kinds, which then draws as flat ground.
    return TERRAIN_FLAT;
}

// A bound in cells, f32 to unsigned: negative values and NaN give 0, huge ones saturate.
uint64_t cell_bound(float cells) { return sat_cast<uint64_t>(cells); }

}  // namespace

// Converts the window to half extents in world units, then to cell indices. The height uses only
// the band left after the panel and top bar. floor and ceil take in partly shown cells. For
// example, sw 1200 at zoom 1 gives hw 600, and cam.x 100 with 20-unit cells gives (100 - 600) / 20
// = -25, which cell_bound turns into 0. The end bounds are clamped to the grid.
CellRange visible_cell_range(const GameMap& map, const Camera& cam, float sw, float sh) {
    const float hw = sw * 0.5f / cam.zoom;
    const float hh = (sh - cam.panel_height - TOP_BAR_HEIGHT) * 0.5f / cam.zoom;
    const float cs = map.cell_size;
    CellRange r;
    r.col_begin = cell_bound(std::floor((cam.x - hw) / cs));
    r.col_end = std::min(cell_bound(std::ceil((cam.x + hw) / cs)), map.cols);
    r.row_begin = cell_bound(std::floor((cam.y - hh) / cs));
    r.row_end = std::min(cell_bound(std::ceil((cam.y + hh) / cs)), map.rows);
    return r;
}

void draw_terrain(Ui& ui, const GameMap& map, const Camera& cam) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const CellRange r = visible_cell_range(map, cam, ui.width, ui.height);
    const float cs = map.cell_size;
    const float edge = cs * cam.zoom;
    if (!r.empty()) {
        // The loop also stops at the rows and columns that tiles actually holds, so a tile grid
        // shorter than rows or cols is never over-read.
        for (uint64_t row = r.row_begin; row < r.row_end && row < map.tiles.size(); ++row) {
            const std::vector<Terrain>& tiles = map.tiles[row];
            const uint64_t col_end = std::min<uint64_t>(r.col_end, tiles.size());
            for (uint64_t col = r.col_begin; col < col_end; ++col) {
                const ScreenPoint p = ws.at({static_cast<float>(col) * cs, static_cast<float>(row) * cs});
                fill_rect(ui.dl, p.x, p.y, edge, edge, terrain_color(tiles[col]));
            }
        }
    }
    // The border is drawn even when no cell is in view, from the world origin to width and height
    // scaled by zoom.
    const ScreenPoint origin = ws.at({0.0f, 0.0f});
    stroke_rect(ui.dl, origin.x, origin.y, map.width * cam.zoom, map.height * cam.zoom, 2.0f, MAP_BORDER);
}

uint64_t draw_fog_overlay(Ui& ui, const GameMap& map, std::span<const uint8_t> vis, const Camera& cam) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    const CellRange r = visible_cell_range(map, cam, ui.width, ui.height);
    if (r.empty()) return 0;
    const float cs = map.cell_size;
    const float h = cs * cam.zoom;
    uint64_t drawn = 0;
    for (uint64_t row = r.row_begin; row < r.row_end; ++row) {
        const uint64_t row_start = row * map.cols;
        uint64_t first = 0;
        bool open = false;
        // The end bound only closes a run: its byte lies outside the culled range (past the
        // grid altogether on the last row), so it is never read.
        for (uint64_t col = r.col_begin; col <= r.col_end; ++col) {
            const bool at_end = col == r.col_end;
            const uint64_t index = row_start + col;
            const bool hidden = !at_end && (index >= vis.size() || vis[index] == 0);
            if (hidden) {
                if (!open) first = col;
                open = true;
                continue;
            }
            if (!open) continue;
            open = false;
            const ScreenPoint p = ws.at({static_cast<float>(first) * cs, static_cast<float>(row) * cs});
            fill_rect(ui.dl, p.x, p.y, static_cast<float>(col - first) * cs * cam.zoom, h, FOG_SHADE);
            drawn += 1;
        }
    }
    return drawn;
}

void draw_resources(Ui& ui, const GameMap& map, const Camera& cam, std::span<const uint8_t> vis, const SeatMap& seats) {
    const WorldToScreen ws(cam, ui.width, ui.height);
    // Labels need zoom strictly above 0.1. The font never drops below 10 px.
    const bool labels = cam.zoom > 0.1f;
    const float font = std::max(60.0f * cam.zoom, 10.0f);
    const float area = ws.z(120.0f);
    for (const ResourceNode& node : map.resource_nodes) {
        const ScreenPoint p = ws.at(node.pos);
        // World radius is richness * 4 + 8, so richness 2.5 gives 18 units before zoom.
        const float radius = ws.z(node.richness * 4.0f + 8.0f);
        if (!(radius >= 0.0f)) continue;  // a richness that is not a number, or far below 0
        // The label runs right from x - 8 and up from above the node: a few ems cover it.
        if (!ws.near_window(p, std::max(area, radius) + 4.0f + 4.0f * font)) continue;
        if (node.controlled_by && point_visible(vis, map, node.pos)) {
            const Color c = player_color(*node.controlled_by, seats);
            fill_circle(ui.dl, p.x, p.y, area, with_alpha(c, 0.06f));
            stroke_circle(ui.dl, p.x, p.y, area, 1.0f, with_alpha(c, 0.15f));
        }
        fill_circle(ui.dl, p.x, p.y, radius, RESOURCE_NODE);
        if (labels) {
            char text[32];
            // %.1f keeps the text short, well inside the 32-byte buffer.
            std::snprintf(text, sizeof text, "%.1f", static_cast<double>(node.richness));
            draw_text(ui, text, p.x - 8.0f, p.y - radius - 4.0f, font, RESOURCE_LABEL);
        }
    }
}

}  // namespace quill
