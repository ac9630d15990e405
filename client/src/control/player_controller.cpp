// Selection upkeep and feedback timers of the player controller.
#include "control/player_controller.h"

#include <algorithm>
#include <iterator>

namespace quill {

bool any_local_human(const PlayerController& pc) {
    return std::any_of(pc.local_humans.begin(), pc.local_humans.end(), [](bool h) { return h; });
}

void retain_existing_ids(std::set<uint32_t>& ids, const std::set<uint32_t>& keep) {
    // Removes, in place, every id missing from keep; an empty keep empties ids.
    std::erase_if(ids, [&](uint32_t id) { return !keep.contains(id); });
}

// A kept building returns before the unit set is touched; a building that is gone or no longer
// ours is dropped, and the unit rules below run in the same call.
void update_selection_view(PlayerController& pc, const GameView& view) {
    if (pc.selected_building) {
        const auto buildings = view.buildings();
        const bool exists = std::any_of(buildings.begin(), buildings.end(), [&](const Building& b) {
            return b.id == *pc.selected_building && b.owner == pc.controlled_player;
        });
        if (exists) return;
        pc.selected_building.reset();
    }
    // Collects this frame's own unit ids so units that died or changed owner fall out of the
    // selection.
    if (pc.manual_selection) {
        std::set<uint32_t> own;
        for (const Unit& u : view.units())
            if (u.owner == pc.controlled_player) own.insert(u.id);
        retain_existing_ids(pc.selected_units, own);
        return;
    }
    // Automatic mode rebuilds from scratch, so stale or foreign ids also go.
    pc.selected_units.clear();
    for (const Unit& u : view.units())
        if (u.owner == pc.controlled_player) pc.selected_units.insert(u.id);
}

void clear_selection(PlayerController& pc) {
    pc.selected_units.clear();
    pc.selected_building.reset();
    pc.manual_selection = false;
    pc.attack_move_armed = false;
    pc.patrol_armed = false;
    pc.inspected.reset();
}

void tick_controller_timers(PlayerController& pc, float frame_time) {
    if (pc.click_marker) {
        pc.click_marker->seconds_left -= frame_time;
        // Uses <= so a marker whose time reaches exactly zero is gone in the same frame.
        if (pc.click_marker->seconds_left <= 0.0f) pc.click_marker.reset();
    }
    if (pc.focus_fire) {
        pc.focus_fire->seconds_left -= frame_time;
        if (pc.focus_fire->seconds_left <= 0.0f) pc.focus_fire.reset();
    }
    // Idle slots at zero stay untouched; active ones stop at zero rather than going negative.
    for (float& f : pc.upgrade_flash)
        if (f > 0.0f) f = std::max(f - frame_time, 0.0f);
}

}  // namespace quill
