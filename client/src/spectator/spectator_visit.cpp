// One spectator visit of a live match: waiting for the feed's first frame, then watching it.
#include "spectator/spectator_visit.h"

#include <algorithm>
#include <cstdio>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/diagnostics.h"
#include "io/spectator_snapshot.h"
#include "sim/match_script.h"
#include "sim/scenario_preset.h"
#include "spectator/bet_panel.h"
#include "spectator/spectator_camera.h"
#include "spectator/visit_draw.h"
#include "ui/player_labels.h"
#include "web/service_text.h"

namespace quill {

namespace {

// The frame's seed becomes the one in effect: its map is generated and a fresh view made.
void build_map(SpectatorVisit& v, const SpectatorFrame& f) {
    v.last_map_seed = f.map_seed;
    v.view = std::make_unique<RemoteGameView>(spectator_map(f.map_seed, f.num_players), f.num_players);
}

// Phase, betting, then the frame's world into the view (whose seed is the frame's).
void apply_frame(SpectatorVisit& v, SpectatorFrame f) {
    v.phase = f.phase;
    v.betting = std::move(f.betting);
    v.view->apply(frame_to_gsm(std::move(f)));
}

// The names of a frame that carries metadata: a seat without an entry or a name reads "P{i+1}".
std::vector<std::string> names_from_meta(const SpectatorFrame& f) {
    std::vector<std::string> names;
    names.reserve(f.num_players);
    for (size_t i = 0; i < f.num_players; ++i) {
        const bool named = i < f.player_meta.size() && f.player_meta[i] && !f.player_meta[i]->display_name.empty();
        // Cut where it is read: every seat row and bet card fits its name to a width each frame.
        names.push_back(named ? service_text(f.player_meta[i]->display_name) : "P" + std::to_string(i + 1));
    }
    return names;
}

// A new match on the same feed; camera, selection, names and the row count stay.
void start_new_match(SpectatorVisit& v, const SpectatorFrame& f) {
    build_map(v, f);
    v.fog_memory = FogMemory{};
    v.end_overlay_shown = false;
    v.ended_at.reset();
    v.player_bankrolls.clear();
    reset_for_new_match(v.panel);
}

void take_watched_frame(SpectatorVisit& v, SpectatorFrame f, VisitClock::time_point now) {
    v.panel.num_players = f.num_players;
    if (!f.player_meta.empty()) v.player_names = names_from_meta(f);
    if (!f.player_bankrolls.empty()) v.player_bankrolls = std::move(f.player_bankrolls);
    apply_frame(v, std::move(f));
    v.last_frame_at = now;
}

void set_up_watching(SpectatorVisit& v, const Ui& ui, VisitClock::time_point now) {
    v.watching = true;
    v.controller = PlayerController{};
    v.camera = Camera{1250.0f, 1250.0f, spectator_fit_zoom(ui.width, ui.height), BOTTOM_PANEL_HEIGHT};
    v.fog_memory = FogMemory{};
    v.num_players = v.view->num_players();
    v.player_names = collect_player_labels(0, v.num_players);
    v.last_frame_at = now;
    v.ended_at.reset();
    v.end_overlay_shown = false;
    v.watch_another = false;
    v.player_bankrolls.clear();
    v.items_popup.reset();
}

void notice_end(SpectatorVisit& v, VisitClock::time_point now) {
    v.ended_at = now;
    fetch_bets(v.panel);
}

std::optional<bool> watch_frame(SpectatorVisit& v, Ui& ui, const KeyBindings& bindings, VisitClock::time_point now) {
    v.frame_counter += 1;
    const float dt = ui.frame_time > 0.0f ? std::min(ui.frame_time, MAX_FRAME_SECONDS) : 0.0f;  // NaN: no pan
    const FeedTake take = take_feed(
        v.feed, v.last_map_seed, [&](const SpectatorFrame& f) { start_new_match(v, f); },
        [&](SpectatorFrame f) { take_watched_frame(v, std::move(f), now); });
    if (take.state == FeedState::Disconnected && !v.ended_at) {
        v.feed_end_reason = v.feed_handle.end_reason();
        notice_end(v, now);
    }
    const float alpha = interpolation_alpha(v.last_frame_at, now);
    if (v.phase == static_cast<uint8_t>(SpectatorPhase::Ended) && !v.ended_at) notice_end(v, now);
    if (v.ended_at && !v.end_overlay_shown && now - *v.ended_at > END_OVERLAY_DELAY) v.end_overlay_shown = true;
    if (key_pressed(ui, Key::Escape)) return v.watch_another;

    update_spectator_camera(v.camera, ui, bindings, dt);
    handle_spectator_mouse(v.controller, v.camera, *v.view, ui);
    const GameMap& map = v.view->map();
    v.visibility.assign(static_cast<size_t>(map.cols * map.rows), 1);
    update_fog_memory(v.fog_memory, *v.view, v.visibility, 0);

    const auto quiet = now - v.last_frame_at;
    const std::optional<VisitClock::duration> waiting =
        !v.ended_at && quiet >= FEED_QUIET_NOTICE ? std::optional(quiet) : std::nullopt;
    switch (draw_watching_frame(ui, v, bindings, alpha, waiting)) {
        case EndOverlayChoice::WatchAnother:
            v.watch_another = true;
            return true;
        case EndOverlayChoice::BackToMenu:
            return false;
        case EndOverlayChoice::NoChoice:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

float interpolation_alpha(VisitClock::time_point last_frame_at, VisitClock::time_point now) {
    const float since = std::chrono::duration<float>(now - last_frame_at).count();
    return std::clamp(since / (1.0f / SERVER_TICKS_PER_SECOND), 0.0f, 1.0f);
}

GameMap spectator_map(uint64_t map_seed, uint8_t num_players) {
    // The generator clamps the seat count to 2..8 itself; the map must equal the server's.
    return GameMap::generate_with_config(map_seed, num_players, terrain_cfg(ScenarioPreset::Standard), MATCH_WORLD_SIZE,
                                         MATCH_WORLD_SIZE);
}

std::string spectator_top_label(uint8_t phase, const std::optional<SpectatorBettingState>& betting) {
    const std::string_view name = spectator_phase_label(phase);
    if (!betting || betting->pot == 0) return "SPECTATING  |  " + std::string(name);
    return "SPECTATING  |  " + std::string(name) + "  |  In-Game Pot: " + std::to_string(betting->pot);
}

SpectatorVisit start_spectator_visit(SpectatorFeed feed, std::string match_id, std::optional<std::string> token,
                                     std::string api_url, VisitClock::time_point now) {
    SpectatorVisit v;
    v.feed_url = std::move(feed.url);
    v.feed = std::move(feed.frames);
    v.feed_handle = std::move(feed.handle);
    v.panel = new_betting_panel(std::move(match_id), std::move(token), std::move(api_url));
    v.deadline = now + FIRST_FRAME_DEADLINE;
    return v;
}

namespace {

// The text for a feed that ended before its first frame: why opening failed, when it did.
std::string early_end_text(const FeedHandle& feed) {
    const std::string error = feed.open_error();
    if (!error.empty()) return "Could not connect: " + error;
    const std::string reason = feed.end_reason();
    if (reason.empty()) return "The feed ended before the match's first frame";
    return "The feed ended before the match's first frame: " + reason;
}

// One displayed frame; a value when the visit ends.
std::optional<bool> step_visit(SpectatorVisit& v, Ui& ui, const KeyBindings& bindings, VisitClock::time_point now) {
    if (!v.watching) {
        if (!v.ended_early) {
            if (now > v.deadline) {
                diag_text("[spectate] Timed out waiting for first frame\n");
                return false;
            }
            const FeedTake take = take_feed(
                v.feed, v.last_map_seed, [&](const SpectatorFrame& f) { build_map(v, f); },
                [&](SpectatorFrame f) { apply_frame(v, std::move(f)); });
            if (take.state == FeedState::Disconnected && !v.view) v.ended_early = early_end_text(v.feed_handle);
        }
        if (!v.view) {
            if (key_pressed(ui, Key::Escape)) return false;
            if (v.ended_early) draw_feed_ended_screen(ui, *v.ended_early, v.feed_url);
            else draw_connecting_screen(ui, v.feed_url);
            return std::nullopt;
        }
        set_up_watching(v, ui, now);
    }
    return watch_frame(v, ui, bindings, now);
}

// The feed's connection ends from our side, whatever the server does, so its thread and read
// buffer go too. What the visit holds in bulk goes at once: the feed's receiving end (its queued
// messages, and a feed thread waiting for room is let go), the view and the fog memory. The
// heap's free pages then go back to the system, which a flood of small messages would otherwise
// keep.
void end_visit(SpectatorVisit& v) {
    v.feed_handle.stop();
    v.feed = Receiver<std::vector<uint8_t>>{};
    v.view.reset();
    v.fog_memory = FogMemory{};
    v.visibility = {};
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace

std::optional<bool> update_spectator_visit(SpectatorVisit& v, Ui& ui, const KeyBindings& bindings,
                                           VisitClock::time_point now) {
    const std::optional<bool> result = step_visit(v, ui, bindings, now);
    if (result) end_visit(v);
    return result;
}

}  // namespace quill
