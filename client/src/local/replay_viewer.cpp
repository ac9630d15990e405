// Replay playback, frame by frame.
#include "local/replay_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "control/fog_memory.h"
#include "control/spectator_clicks.h"
#include "core/diagnostics.h"
#include "hud/bottom_panel.h"
#include "hud/top_bar.h"
#include "io/replay_playback.h"
#include "local/match_stepping.h"
#include "render/entity_renderer.h"
#include "render/map_layers.h"
#include "render/world_markers.h"
#include "render/world_scene.h"
#include "ui/palette.h"
#include "view/local_view.h"

namespace quill {
namespace {

constexpr Color REPLAY_BACKGROUND{10.0f / 255.0f, 10.0f / 255.0f, 15.0f / 255.0f, 1.0f};
constexpr Color PROGRESS{0.3f, 0.8f, 0.3f, 0.8f};
constexpr Color STATUS_GREY{0.5f, 0.5f, 0.5f, 1.0f};
constexpr Color DIVERGED_FILL{0.7f, 0.0f, 0.0f, 0.85f};
// Digit keys 1 to 8 jump the camera to seats 0 to 7; seats past the eighth get no key, as the loop
// in replay_keys stops at the size of this array.
constexpr Key SEAT_KEYS[] = {Key::Digit1, Key::Digit2, Key::Digit3, Key::Digit4,
                             Key::Digit5, Key::Digit6, Key::Digit7, Key::Digit8};

// Space toggles pause, and plus and minus double or halve the speed within REPLAY_SPEED_MIN and
// REPLAY_SPEED_MAX; 1.0 doubled three times gives 8.0 unless the maximum caps it sooner.
void replay_keys(ReplayState& s, const Ui& ui) {
    if (key_pressed(ui, Key::Space)) s.paused = !s.paused;
    if (key_pressed(ui, Key::Equal) || key_pressed(ui, Key::KpAdd)) s.speed = std::min(s.speed * 2.0, REPLAY_SPEED_MAX);
    if (key_pressed(ui, Key::Minus) || key_pressed(ui, Key::KpSubtract))
        s.speed = std::max(s.speed / 2.0, REPLAY_SPEED_MIN);
    pan_camera(s.camera, key_down(ui, Key::W) || key_down(ui, Key::Up), key_down(ui, Key::S) || key_down(ui, Key::Down),
               key_down(ui, Key::A) || key_down(ui, Key::Left), key_down(ui, Key::D) || key_down(ui, Key::Right),
               ui.frame_time);
    if (ui.input.wheel_y > 0.0f) zoom_camera_in(s.camera);
    if (ui.input.wheel_y < 0.0f) zoom_camera_out(s.camera);
    // Clamped once, after both pan and zoom, so the camera ends each frame in bounds whichever
    // moved it.
    clamp_camera(s.camera);
    for (uint32_t i = 0; i < s.game.num_players && i < std::size(SEAT_KEYS); ++i) {
        if (!key_pressed(ui, SEAT_KEYS[i])) continue;
        // A seat with no base centroid leaves the camera where it was.
        if (const std::optional<Position> c = s.game.base_centroid(static_cast<PlayerId>(i))) {
            s.camera.x = c->x;
            s.camera.y = c->y;
        }
    }
}

// Ticks may have removed what the viewer picked: selected units are cut to those still alive, and
// the inspected id is kept only if it is still a unit, building or star. With nothing selected or
// inspected it returns before building the id set.
void keep_existing_selection(ReplayState& s) {
    if (s.controller.selected_units.empty() && !s.controller.inspected) return;
    std::set<uint32_t> unit_ids;
    for (const Unit& u : s.game.units) unit_ids.insert(u.id);
    retain_existing_ids(s.controller.selected_units, unit_ids);
    if (!s.controller.inspected) return;
    const uint32_t id = *s.controller.inspected;
    const bool exists = unit_ids.contains(id) ||
                        std::any_of(s.game.buildings.begin(), s.game.buildings.end(), [&](const Building& b) { return b.id == id; }) ||
                        std::any_of(s.game.stars.begin(), s.game.stars.end(), [&](const Star& st) { return st.id == id; });
    if (!exists) s.controller.inspected.reset();
}

void draw_replay(ReplayState& s, const KeyBindings& bindings, Ui& ui) {
    const LocalGameView view(s.game);
    // Seat 0's fog grid is drawn, but run_replay_tick gives every player full visibility after
    // each tick, so the whole map shows.
    const std::span<const uint8_t> grid(s.game.fog[0]);
    // The unspent part of the tick accumulator is the blend between the last tick and the next,
    // kept within 0 to 1.
    const float alpha = std::clamp(static_cast<float>(s.tick_accumulator), 0.0f, 1.0f);
    const PlayerId viewer = s.controller.controlled_player;
    const SeatMap no_seats;
    clear_background(ui, REPLAY_BACKGROUND);
    // A replay keeps no fog memory, so it draws no ghosts.
    const FogMemory no_memory;
    draw_world_below_markers(ui, WorldScene{view, s.camera, s.controller, grid, viewer, no_seats, no_memory, s.labels, alpha});
    draw_projectiles(ui, view, s.camera, grid, no_seats, alpha);
    draw_game_events(ui, view, s.camera, grid, viewer, no_seats);
    draw_inspected_entity(ui, view, s.camera, s.controller, grid, viewer, s.labels);
    draw_top_bar(ui, view, s.paused, s.replay.seed, s.controller, no_seats, s.speed, TickMode::Normal);

    const size_t frames = s.replay.frames.size();
    if (frames > 0) {
        // Progress is the share of recorded frames submitted: 30 of 120 frames fills a quarter of
        // the width.
        const float share = static_cast<float>(s.next_frame) / static_cast<float>(frames);
        fill_rect(ui.dl, 0.0f, 29.0f, ui.width * share, 3.0f, PROGRESS);
    }
    draw_text(ui, replay_status_line(s), 8.0f, 26.0f, 11.0f, STATUS_GREY);
    if (s.divergence) {
        // The fixed text, a tick of up to ten digits and two 16-digit hex checksums fit in 160
        // bytes.
        char buf[160];
        std::snprintf(buf, sizeof buf, "REPLAY DIVERGED at tick %u (expected %016llx, got %016llx)", s.divergence->tick,
                      static_cast<unsigned long long>(s.divergence->expected),
                      static_cast<unsigned long long>(s.divergence->got));
        const float w = measure_text(ui, buf, 16.0f).width;
        // The box is 20 wider than the text and starts 10 to its left, so the text sits centred
        // inside it.
        const float x = (ui.width - w) / 2.0f - 10.0f;
        fill_rect(ui.dl, x, 40.0f, w + 20.0f, 26.0f, DIVERGED_FILL);
        draw_text(ui, buf, x + 10.0f, 58.0f, 16.0f, TEXT_WHITE);
    }
    draw_player_stats_overlay(ui, view, no_seats);
    draw_bottom_hud(ui, view, s.controller, bindings, grid, no_seats, s.labels);
}

}  // namespace

std::string replay_status_line(const ReplayState& s) {
    const size_t frames = s.replay.frames.size();
    const uint64_t whole_speed = static_cast<uint64_t>(std::trunc(s.speed));
    return "REPLAY  Frame " + std::to_string(std::min(s.next_frame, frames)) + "/" + std::to_string(frames) +
           "  Speed " + std::to_string(whole_speed) + "x  1-" + std::to_string(s.game.num_players) +
           ": jump to player";
}

// The recorded checksum is compared only on ticks that have one, and only until the first
// mismatch, which is kept and printed once.
void run_replay_tick(ReplayState& s) {
    step_replay(s.game, s.replay, s.next_frame);
    if (!s.divergence) {
        const std::optional<uint64_t> expected = recorded_checksum(s.replay, s.game.tick_count);
        if (expected) {
            const uint64_t got = s.game.checksum();
            if (got != *expected) {
                s.divergence = ReplayDivergence{s.game.tick_count, *expected, got};
                diag_printf("%s\n", divergence_line(*s.divergence).c_str());
            }
        }
    }
    for (PlayerId p = 0; p < MAX_PLAYERS; ++p) s.game.fow_full_visibility(p);
}

// Escape is checked first, so leaving takes no keys or clicks from that frame. Ticks are owed at
// speed times TICKS_PER_SECOND: a 0.016 s frame at 120 ticks per second adds 1.92. The tick
// callback stops the run once the recorded match has a result.
ReplayFrameOutcome run_replay_frame(ReplayState& s, const KeyBindings& bindings, Ui& ui, const MonotonicClock& now_ns) {
    if (key_pressed(ui, Key::Escape)) return ReplayFrameOutcome::MainMenu;
    replay_keys(s, ui);
    handle_spectator_clicks(LocalGameView(s.game), s.controller, s.camera, ui);
    if (!s.paused) {
        const double rate = s.speed * TICKS_PER_SECOND;
        s.tick_accumulator += static_cast<double>(ui.frame_time) * rate;
        run_owed_ticks(s.tick_accumulator, rate, now_ns, [&] {
            if (s.game.game_result != 0) return false;
            run_replay_tick(s);
            return s.game.game_result == 0;
        });
        // Ticks still owed when the recorded match has ended are dropped, as playback stops there.
        if (s.game.game_result != 0) s.tick_accumulator -= std::floor(s.tick_accumulator);
    }
    // Runs after the ticks, which may have removed what was selected, and before drawing, so
    // nothing gone is drawn as selected.
    keep_existing_selection(s);
    draw_replay(s, bindings, ui);
    return ReplayFrameOutcome::Stay;
}

}  // namespace quill
