// The viewer's fog of war in a local match: recomputed once per frame when the tick changed.
#include "local/viewer_fog.h"

#include <numeric>

#include "view/local_view.h"

namespace quill {

// The early returns cover two cases: no controlled seat (an id of MAX_PLAYERS or above) and a grid
// already stamped with the current tick, which makes repeated calls within one tick do nothing.
void update_viewer_fog(InGameState& s, const MonotonicClock& now_ns) {
    const PlayerId p = s.controller.controlled_player;
    if (p >= MAX_PLAYERS) return;
    if (s.game.fog_stamp[p] == static_cast<int32_t>(s.game.tick_count)) return;
    if (any_local_human(s.controller) && !s.spectating) {
        const int64_t start = now_ns();
        s.game.recompute_fow(p);
        // Nanoseconds divided by 1e6 give milliseconds.
        s.fow_compute_ms = static_cast<double>(now_ns() - start) / 1e6;
        update_fog_memory(s.fog_memory, LocalGameView(s.game), s.game.fog[p], p);
        s.ghost_buildings = s.fog_memory.buildings.size();
        s.ghost_stars = s.fog_memory.stars.size();
    } else {
        s.game.fow_full_visibility(p);
        s.fow_compute_ms = 0.0;
    }
    const std::vector<uint8_t>& grid = s.game.fog[p];
    // The size_t starting value makes the sum accumulate in size_t rather than in the uint8_t of
    // the cells.
    s.visible_cells = std::accumulate(grid.begin(), grid.end(), size_t{0});
    s.total_cells = grid.size();
}

}  // namespace quill
