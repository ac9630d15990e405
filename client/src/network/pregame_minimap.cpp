// The minimap beside the mulligan and pre-game betting screens: terrain, nodes and the local spawn.
#include "network/pregame_minimap.h"

#include <algorithm>
#include <cstdio>

#include "network/net_draw.h"
#include "network/net_states.h"
#include "render/player_colors.h"
#include "ui/minimap_terrain.h"

namespace quill {
namespace {

constexpr float LEFT = 20.0f;
constexpr float MINIMAP_TOP = 10.0f;
constexpr Color FILL = rgb255(20, 25, 20);

}  // namespace

float pregame_minimap_width(const GameMap& map, float screen_w, float screen_h) {
    // Takes the width that 30% of the height less 20 px gives, scaled by the map's width over its
    // height, and caps it at 40% of the screen width and 480. For 1200 x 800 on a square map this
    // is min(220, 480) = 220.
    return std::min((0.3f * screen_h - 20.0f) * map.width / map.height, std::min(0.4f * screen_w, 480.0f));
}

void draw_pregame_minimap(Ui& ui, const GameMap& map, uint8_t my_id) {
    const float w = pregame_minimap_width(map, ui.width, ui.height);
    // The height keeps the map's proportions, so a square map is also 220 tall.
    const float h = map.height * w / map.width;
    fill_rect(ui.dl, LEFT, MINIMAP_TOP, w, h, FILL);
    stroke_rect(ui.dl, LEFT, MINIMAP_TOP, w, h, 1.5f, NET_EDGE);
    // World-to-pixel scales; on a proportional map sx equals sy.
    const float sx = w / map.width;
    const float sy = h / map.height;
    draw_minimap_terrain(ui, map, LEFT, MINIMAP_TOP, sx, sy);

    // A seat with no entry in bases is drawn without a marker and without a coordinate line, so
    // the indexing below cannot run past the list.
    const bool has_spawn = my_id < map.bases.size();
    if (has_spawn) {
        const Position base = map.bases[my_id];
        const float bx = LEFT + base.x * sx;
        const float by = MINIMAP_TOP + base.y * sy;
        // & 7 keeps the index inside an eight-colour table.
        const Color seat = PLAYER_COLORS[my_id & 7];
        fill_circle(ui.dl, bx, by, 8.0f, seat);
        stroke_circle(ui.dl, bx, by, 18.0f, 1.5f, Color{seat.r, seat.g, seat.b, 0.5f});
        draw_text(ui, "You", bx + 10.0f, by + 4.0f, 13.0f, seat);
    }

    for (const ResourceNode& n : map.resource_nodes) {
        // Maps richness 0.5 to 2.0 onto t from 0 to 1 and clamps values outside that range.
        // Richness 1 gives t = 1/3 and radius 3.
        const float t = std::clamp((n.richness - 0.5f) / 1.5f, 0.0f, 1.0f);
        fill_circle(ui.dl, LEFT + n.pos.x * sx, MINIMAP_TOP + n.pos.y * sy, 1.5f * n.richness + 1.5f,
                    Color{1.0f, 0.7f + 0.3f * t, 0.4f * t, 0.85f});
    }

    // The text column starts 36 px past the map's width; the map itself starts at 20, so the gap
    // is 16 px.
    const float tx = w + 36.0f;
    draw_text(ui, "YOUR SPAWN", tx, 28.0f, 16.0f, NET_LIGHT);
    if (has_spawn) {
        const Position base = map.bases[my_id];
        char where[96];
        // %.0f rounds the base coordinates to whole world units.
        std::snprintf(where, sizeof where, " @ (%.0f, %.0f)", static_cast<double>(base.x), static_cast<double>(base.y));
        draw_text(ui, seat_label(my_id) + where, tx, 46.0f, 14.0f, NET_GREY);
    }
    draw_text(ui, "Resource nodes: gold dots", tx, 66.0f, 13.0f, NET_GREY);
}

}  // namespace quill
