// The world layers of a match frame, called in their drawing order.
#include "render/world_scene.h"

#include "render/entity_renderer.h"
#include "render/map_layers.h"
#include "render/world_markers.h"

namespace quill {

// Each call appends to the display list, so later calls paint over earlier ones: the fog overlay
// lies over terrain, ghosts are drawn on top of the fog, and units come last. Only
// draw_fog_overlay's count is passed back.
uint64_t draw_world_below_markers(Ui& ui, const WorldScene& s) {
    const GameMap& map = s.view.map();
    const uint32_t tick = s.view.tick();
    draw_terrain(ui, map, s.cam);
    const uint64_t fog_rects = draw_fog_overlay(ui, map, s.vis, s.cam);
    draw_building_ghosts(ui, s.cam, s.memory.buildings, s.vis, s.viewer, map);
    draw_star_ghosts(ui, s.cam, s.memory.stars, s.vis, map);
    draw_resources(ui, map, s.cam, s.vis, s.seats);
    draw_buildings(ui, s.view, s.cam, s.pc, s.vis, s.viewer, s.seats);
    draw_stars(ui, s.view, s.cam, tick, s.vis);
    draw_dropped_items(ui, s.view, s.cam, tick, s.vis);
    draw_units(ui, s.view, s.cam, s.pc, tick, s.vis, s.alpha, s.viewer, s.seats);
    return fog_rects;
}

// Called after draw_world_below_markers, so projectiles and markers overlay the units; the drag
// box is appended last of these layers.
void draw_world_shots_and_markers(Ui& ui, const WorldScene& s) {
    draw_projectiles(ui, s.view, s.cam, s.vis, s.seats, s.alpha);
    draw_inspected_entity(ui, s.view, s.cam, s.pc, s.vis, s.viewer, s.names);
    draw_game_events(ui, s.view, s.cam, s.vis, s.viewer, s.seats);
    draw_click_marker(ui, s.pc, s.cam);
    draw_focus_fire_ring(ui, s.view, s.pc, s.cam, s.view.tick());
    draw_catapult_range_rings(ui, s.view, s.pc, s.cam);
    draw_drag_box(ui, s.pc);
}

}  // namespace quill
