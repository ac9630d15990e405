// One frame of the local match screen, in its twelve steps.
#include "local/match_frame.h"

#include <algorithm>
#include <array>

#include "control/player_input.h"
#include "control/spectator_clicks.h"
#include "hud/bottom_panel.h"
#include "hud/pause_menu.h"
#include "hud/top_bar.h"
#include "local/bot_markers.h"
#include "local/debug_overlay.h"
#include "local/end_panels.h"
#include "local/match_end.h"
#include "local/match_keys.h"
#include "local/match_stepping.h"
#include "local/midgame_round.h"
#include "local/midgame_round_panel.h"
#include "local/viewer_fog.h"
#include "render/world_markers.h"
#include "render/world_scene.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "view/local_view.h"

namespace quill {
namespace {

// These are the text sizes of the screen shown while bots start. The hint sits 34 px below the
// centred line.
constexpr float STARTING_TEXT_SIZE = 24.0f;
constexpr float STARTING_HINT_SIZE = 16.0f;

// While bots start on their workers: the window keeps drawing, and Escape leaves the match
// (dropping the workers cuts the starts short and ends the bots).
MatchFrameOutcome bots_starting_frame(Ui& ui) {
    // The screen is redrawn in full each frame so the window stays responsive while workers start.
    clear_background(ui, MATCH_BACKGROUND);
    const float cy = ui.height / 2.0f;
    draw_centred_text(ui, BOTS_STARTING_TEXT, cy, STARTING_TEXT_SIZE, TEXT_WHITE);
    draw_centred_text(ui, "Escape leaves the match", cy + 34.0f, STARTING_HINT_SIZE, TEXT_DIM);
    // Escape is the only way out here. The MainMenu outcome still passes through settle_left_match
    // in run_match_frame.
    return key_pressed(ui, Key::Escape) ? MatchFrameOutcome::MainMenu : MatchFrameOutcome::Stay;
}

// Any nonzero game_result means the match is over.
bool match_over(const InGameState& s) { return s.game.game_result != 0; }

void handle_input(InGameState& s, const KeyBindings& bindings, const Ui& ui) {
    // No game input is taken while the pause menu, a betting round or the folded panel is up.
    if (s.pause_menu_open || s.betting_round || s.show_folded) return;
    const LocalGameView view(s.game);
    if (any_local_human(s.controller)) {
        const PlayerId p = s.controller.controlled_player;
        // A controlled seat beyond the alive list counts as alive.
        const bool seat_alive = p >= s.alive.size() || s.alive[p];
        // An eliminated seat, or any seat after game over, gives no orders. The view and camera
        // still update elsewhere.
        if (seat_alive && !match_over(s)) handle_player_input(view, s.controller, s.camera, bindings, ui);
    } else {
        // With no local human, clicks go to the spectator handler.
        handle_spectator_clicks(view, s.controller, s.camera, ui);
    }
}

void draw_local_match(InGameState& s, const KeyBindings& bindings, Ui& ui) {
    const LocalGameView view(s.game);
    const PlayerId viewer = s.controller.controlled_player;
    // A controlled seat at or beyond MAX_PLAYERS gets an empty fog grid.
    const std::span<const uint8_t> grid =
        viewer < MAX_PLAYERS ? std::span<const uint8_t>(s.game.fog[viewer]) : std::span<const uint8_t>();
    // tick_accumulator is clamped into [0, 1] as the interpolation factor. For example, 1.3 draws
    // as 1.
    const float alpha = std::clamp(static_cast<float>(s.tick_accumulator), 0.0f, 1.0f);
    const WorldScene scene{view, s.camera, s.controller, grid, viewer, s.player_session_indices, s.fog_memory,
                           s.player_names, alpha};
    clear_background(ui, MATCH_BACKGROUND);
    // The draw call count is kept for the debug fog panel.
    s.fog_draw_calls = draw_world_below_markers(ui, scene);
    draw_bot_target_markers(ui, view, s.camera, s.bot_targets, s.player_names);
    draw_world_shots_and_markers(ui, scene);
    draw_cursor_reticle(ui, s.controller);
    draw_top_bar(ui, view, s.paused, s.seed, s.controller, s.player_session_indices, s.speed, s.tick_mode);
    // A seat whose chosen bot is not playing (it stopped, or never started and the built-in AI
    // plays it) is shown to a player too, on the seats' rows.
    std::array<BotSeatNote, MAX_PLAYERS> bot_notes{};
    bool any_note = false;
    for (size_t p = 0; p < MAX_PLAYERS; ++p) {
        // A stopped worker is marked before the not-started flag is checked, so a seat never shows
        // both notes.
        if (p < s.bot_workers.size() && s.bot_workers[p].has_value() && s.bot_workers[p]->stopped()) {
            bot_notes[p] = BotSeatNote::Stopped;
        } else if (s.bots_not_started[p]) {
            bot_notes[p] = BotSeatNote::NotStartedAiPlays;
        }
        any_note = any_note || bot_notes[p] != BotSeatNote::None;
    }
    // The stats overlay shows when nobody local plays, in debug mode, or when any seat has a bot
    // note.
    if (!any_local_human(s.controller) || s.debug || any_note)
        draw_player_stats_overlay(ui, view, s.player_session_indices, bot_notes);
    draw_bottom_hud(ui, view, s.controller, bindings, grid, s.player_session_indices, s.player_names);
    // The debug panels need a tick snapshot, so they stay hidden until one exists.
    if (s.debug && s.last_snapshot) {
        draw_tick_panel(ui, *s.last_snapshot);
        draw_fog_panel(ui, FogPanelFigures{s.fow_compute_ms, s.visible_cells, s.total_cells, s.fog_draw_calls,
                                           s.ghost_buildings, s.ghost_stars, s.bots_in_flight, s.commands_per_seat});
    }
}

void start_spectating(InGameState& s) {
    s.spectating = true;
    // The controlled seat's fog is opened fully, so the spectator sees the whole map.
    if (s.controller.controlled_player < MAX_PLAYERS) s.game.fow_full_visibility(s.controller.controlled_player);
}

MatchFrameOutcome draw_overlays(InGameState& s, std::optional<SessionBankrolls>& bankrolls, Ui& ui) {
    if (s.pause_menu_open) {
        const PauseMenuChoice choice = draw_pause_menu(ui);
        // Resign leaves at once, before any other panel is drawn this frame.
        if (choice == PauseMenuChoice::Resign) return MatchFrameOutcome::MainMenu;
        if (choice == PauseMenuChoice::Resume) {
            s.pause_menu_open = false;
            s.paused = false;
        }
    }
    if (s.show_folded) {
        // The panel is told whether the match has begun ticking or has an open betting round.
        const PanelChoice c = draw_folded_panel(ui, s.game.tick_count != 0 || s.betting_round != nullptr);
        if (c == PanelChoice::ReturnToMenu) return MatchFrameOutcome::MainMenu;
        if (c == PanelChoice::Spectate) {
            s.show_folded = false;
            start_spectating(s);
        }
    }
    if (s.show_eliminated) {
        const PanelChoice c = draw_eliminated_panel(ui);
        if (c == PanelChoice::ReturnToMenu) return MatchFrameOutcome::MainMenu;
        if (c == PanelChoice::Spectate) {
            s.show_eliminated = false;
            start_spectating(s);
        }
    }
    // The game-over panel waits while spectating or while the eliminated panel is still up. A
    // match without a human lobby seat passes seat 0.
    if (match_over(s) && !s.spectating && !s.show_eliminated) {
        if (draw_game_over_panel(ui, LocalGameView(s.game), s.player_session_indices, bankrolls,
                                 s.human_lobby_seat.value_or(0)))
            return MatchFrameOutcome::MainMenu;
    }
    if (s.spectating) draw_spectating_banner(ui);
    if (s.replay_save)
        draw_replay_save_line(ui, s.replay_save->status_text(), s.replay_save->phase() == ReplaySave::Phase::Failed);
    if (s.betting_round) run_betting_round_panel(s, bankrolls, ui);
    return MatchFrameOutcome::Stay;
}

// The steps run in order: keys, game input, timers, selection view, stepping, a due betting round,
// fog, drawing and then overlays.
MatchFrameOutcome frame_steps(InGameState& s, const KeyBindings& bindings, std::optional<SessionBankrolls>& bankrolls,
                              Ui& ui, const MonotonicClock& now_ns) {
    // A key that leaves the match returns before anything steps or draws.
    if (handle_match_keys(s, bindings, ui) == KeyOutcome::LeaveMatch) return MatchFrameOutcome::MainMenu;
    handle_input(s, bindings, ui);
    tick_controller_timers(s.controller, ui.frame_time);
    // The selection view is refreshed only when a local human is selecting.
    if (any_local_human(s.controller)) update_selection_view(s.controller, LocalGameView(s.game));
    step_match(s, bankrolls, ui.frame_time, now_ns);  // steps only while unpaused and not over
    // A round only opens when none is open. Checking after stepping lets a tick that reaches the
    // schedule open it in the same frame.
    if (!s.betting_round) open_due_betting_round(s, bankrolls);
    // Fog is updated after stepping and before drawing, so the frame shows the fog of the new
    // tick.
    update_viewer_fog(s, now_ns);
    draw_local_match(s, bindings, ui);
    return draw_overlays(s, bankrolls, ui);
}

}  // namespace

// While settle_bot_starts still counts bots starting, the match neither steps nor takes input.
// Only the waiting screen runs.
MatchFrameOutcome run_match_frame(InGameState& s, const KeyBindings& bindings,
                                  std::optional<SessionBankrolls>& bankrolls, Ui& ui, const MonotonicClock& now_ns) {
    // The match waits for its bots to start (or to fail, when the built-in AI takes the seat).
    const MatchFrameOutcome outcome = settle_bot_starts(s.bot_workers, s.bots_not_started) > 0
                                          ? bots_starting_frame(ui)
                                          : frame_steps(s, bindings, bankrolls, ui, now_ns);
    // Every way out of the screen passes here; the record is dropped after it.
    if (outcome == MatchFrameOutcome::MainMenu) settle_left_match(s, bankrolls);
    return outcome;
}

}  // namespace quill
