// What a spectator visit draws: the connecting screen, and a watching frame in its layer order.
#include "spectator/visit_draw.h"

#include <string>

#include "hud/bottom_panel.h"
#include "hud/top_bar.h"
#include "render/entity_renderer.h"
#include "render/map_layers.h"
#include "render/world_markers.h"
#include "spectator/bet_panel.h"
#include "spectator/betting_overlay.h"
#include "spectator/items_popup.h"
#include "spectator/panel_text.h"
#include "spectator/spectator_colors.h"
#include "ui/centred_text.h"

namespace quill {

namespace {

// Passed wherever a draw call takes a viewing player id, since a spectator has no seat of its own.
constexpr PlayerId VIEWER = 0;
// Colour of the "Waiting for the feed" note drawn under the top label.
constexpr Color FEED_WAITING = rgb8(220, 190, 90);

// Order sets layering, since each call paints over the ones before it: terrain first, then
// fog-remembered building and star ghosts beneath the live entities, then units and effects, and
// the controller's marker, rings and drag box last so they sit on top. Only units and projectiles
// receive alpha.
void draw_world(Ui& ui, const SpectatorVisit& v, float alpha) {
    const GameView& view = *v.view;
    const GameMap& map = view.map();
    const Camera& cam = v.camera;
    const PlayerController& pc = v.controller;
    const std::span<const uint8_t> vis = v.visibility;
    const SeatMap seats;  // seats keep their own colours
    const uint32_t tick = view.tick();
    draw_terrain(ui, map, cam);
    draw_building_ghosts(ui, cam, v.fog_memory.buildings, vis, VIEWER, map);
    draw_star_ghosts(ui, cam, v.fog_memory.stars, vis, map);
    draw_resources(ui, map, cam, vis, seats);
    draw_buildings(ui, view, cam, pc, vis, VIEWER, seats);
    draw_stars(ui, view, cam, tick, vis);
    draw_dropped_items(ui, view, cam, tick, vis);
    draw_units(ui, view, cam, pc, tick, vis, alpha, VIEWER, seats);
    draw_projectiles(ui, view, cam, vis, seats, alpha);
    draw_game_events(ui, view, cam, vis, VIEWER, seats);
    draw_click_marker(ui, pc, cam);
    draw_focus_fire_ring(ui, view, pc, cam, tick);
    draw_catapult_range_rings(ui, view, pc, cam);
    draw_drag_box(ui, pc);
}

}  // namespace

// The title starts a fixed 130 px left of centre instead of being measured, while the address
// below it, 28 px lower, is centred.
void draw_connecting_screen(Ui& ui, std::string_view feed_url) {
    clear_background(ui, SPECTATOR_BACKGROUND);
    draw_text(ui, "Connecting to spectator feed...", ui.width / 2.0f - 130.0f, ui.height / 2.0f, 22.0f,
              SPECTATOR_WHITE);
    draw_centred_text(ui, feed_url, ui.height / 2.0f + 28.0f, 14.0f, SPECTATOR_GREY);  // the service's address
}

void draw_feed_ended_screen(Ui& ui, std::string_view why, std::string_view feed_url) {
    clear_background(ui, SPECTATOR_BACKGROUND);
    const std::string_view title = "Spectator feed ended";
    // Centred by measured width: a 200 px wide title in an 800 px window starts at x = 300.
    draw_text(ui, title, ui.width / 2.0f - measure_text(ui, title, 22.0f).width / 2.0f, ui.height / 2.0f, 22.0f,
              SPECTATOR_WHITE);
    // The reason, address and hint stack at 28, 50 and 86 px below the title.
    draw_centred_text(ui, why, ui.height / 2.0f + 28.0f, 14.0f, SPECTATOR_GREY);
    draw_centred_text(ui, feed_url, ui.height / 2.0f + 50.0f, 14.0f, SPECTATOR_GREY);
    draw_centred_text(ui, "Press Escape to go back", ui.height / 2.0f + 86.0f, 14.0f, SPECTATOR_GREY);
}

// Player i is matched to map.bases[i] by index. Players who folded, have nothing committed, or
// have no base at that index get no label.
void draw_committed_chip_labels(Ui& ui, const SpectatorBettingState& betting, const GameMap& map, const Camera& cam) {
    for (size_t i = 0; i < betting.players.size(); ++i) {
        const SpectatorBettingPlayer& p = betting.players[i];
        if (p.status == FOLDED_STATUS || p.committed < 1 || i >= map.bases.size()) continue;
        const Position base = map.bases[i];
        const ScreenPoint at = world_to_screen(cam, {base.x, base.y + 40.0f}, ui.width, ui.height);
        // i & 7 wraps the palette, so index 8 reuses the colour of index 0.
        draw_text(ui, std::to_string(p.committed), at.x - 14.0f, at.y, 17.0f, PLAYER_COLORS[i & 7]);
    }
}

// Draws back to front: world, HUD bars, top label, waiting note, betting overlay, panel, items
// popup, then the end overlay. Any choice other than NoChoice can only come from the end overlay,
// once it is shown.
EndOverlayChoice draw_watching_frame(Ui& ui, SpectatorVisit& v, const KeyBindings& bindings, float alpha,
                                     std::optional<VisitClock::duration> waiting) {
    const GameView& view = *v.view;
    clear_background(ui, SPECTATOR_BACKGROUND);
    draw_world(ui, v, alpha);
    // No local seat: the bar's mode reads "Spectator" and the panel offers no buttons.
    draw_top_bar(ui, view, false, 0, v.controller, std::nullopt, 1.0, TickMode::Normal);
    draw_bottom_hud(ui, view, v.controller, bindings, v.visibility, std::nullopt, v.player_names);
    draw_inspected_entity(ui, view, v.camera, v.controller, v.visibility, VIEWER, v.player_names);

    // The label is rebuilt and stored on the visit every frame, so it follows phase and betting
    // changes.
    v.label = spectator_top_label(v.phase, v.betting);
    const float label_w = measure_text(ui, v.label, 14.0f).width;
    draw_text(ui, v.label, ui.width / 2.0f - label_w / 2.0f, 36.0f, 14.0f, SPECTATOR_GREY);
    if (waiting) {
        // duration_cast truncates, so 2.9 s of silence reads "2 s".
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*waiting).count();
        const std::string note = "Waiting for the feed: no frame for " + std::to_string(seconds) + " s";
        draw_text(ui, note, ui.width / 2.0f - measure_text(ui, note, 14.0f).width / 2.0f, 56.0f, 14.0f,
                  FEED_WAITING);
    }

    // Phase is kept as a raw byte, hence the cast. The overlay and chip labels also need betting
    // state to be present.
    if (v.phase == static_cast<uint8_t>(SpectatorPhase::Betting) && v.betting) {
        draw_betting_overlay(ui, *v.betting, v.num_players);
        draw_committed_chip_labels(ui, *v.betting, view.map(), v.camera);
    }
    draw_betting_panel(ui, v.panel, v.frame_counter, v.player_names, v.items_popup);
    // Drawn after the panel so the popup stays above it.
    if (v.items_popup) draw_player_items_popup(ui, view, *v.items_popup, v.player_names);
    if (!v.end_overlay_shown) return EndOverlayChoice::NoChoice;
    // A feed cut by an error or the server's reason has no result to show, only that reason.
    const bool match_ended = v.phase == static_cast<uint8_t>(SpectatorPhase::Ended);
    return draw_end_overlay(ui, view, v.panel, v.player_names, v.player_bankrolls,
                            match_ended ? std::string_view() : std::string_view(v.feed_end_reason));
}

}  // namespace quill
