// The record of a local match between frames: the match, its seats, its chips and its screen state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/bot_worker.h"
#include "ai/simple_ai.h"
#include "control/camera.h"
#include "control/fog_memory.h"
#include "control/player_controller.h"
#include "hud/tick_mode.h"
#include "io/profiler.h"
#include "local/replay_save.h"
#include "render/player_colors.h"
#include "sim/betting.h"
#include "sim/game.h"
#include "sim/scenario_config.h"
#include "sim/tick.h"
#include "world/terrain_config.h"

namespace quill {

// An open mid-match betting round. Betting seat i plays for lobby seat lobby_seats[i] and is
// game seat player_ids[i].
struct InGameBettingRoundState {
    BettingState betting;
    std::vector<uint64_t> lobby_seats;
    std::vector<uint32_t> player_ids;
    std::string raise_text;  // at most 6 digits
    std::vector<std::string> log;  // newest last
    float think_timer = 0.5f;  // seconds to the next computer action, then to closing
    bool raise_focused = false;
};

// Built by the lobbies (local/match_build.h), then owned by the match screen. Per-seat lists
// have one entry per seat of the match; lobby seats index the bankrolls.
struct InGameState {
    PlayerController controller;
    GameState game;
    uint64_t seed = 0;  // restart, replay file and the dealer of mid-match rounds use it
    double speed = 1.0;  // 0.25 to 64
    double tick_accumulator = 0.0;  // ticks owed; the fraction interpolates units
    TickMode tick_mode = TickMode::Normal;
    bool paused = false;
    bool pause_menu_open = false;
    bool debug = false;
    Camera camera;
    FogMemory fog_memory;
    std::vector<AiState> ai_states;
    std::vector<std::optional<BotWorker>> bot_workers;  // none: built-in AI or human
    std::array<bool, MAX_PLAYERS> bots_not_started{};   // the seat's bot did not start: the built-in AI plays it
    std::vector<std::string> player_names;  // "P1 - Human", ...
    std::vector<std::optional<Position>> bot_targets;
    std::vector<bool> alive;
    std::vector<uint64_t> elimination_order;  // lobby seats, first eliminated first
    std::vector<uint32_t> betting_schedule;  // ticks, ascending
    SeatMap player_session_indices;  // game seat -> lobby seat; betting matches only
    std::optional<std::vector<Pot>> pots;  // eligibility by lobby seat
    std::unique_ptr<InGameBettingRoundState> betting_round;
    bool show_folded = false;
    bool show_eliminated = false;
    bool spectating = false;
    // The replay file's inputs; the terrain and scenario are absent for unrecorded matches.
    std::optional<TerrainGenConfig> terrain_cfg;
    std::optional<ScenarioConfig> scenario_cfg;
    std::vector<PlayerBuffs> starting_buffs;
    std::vector<int32_t> extra_starting_resources;
    std::vector<uint64_t> replay_session_indices;
    uint64_t num_map_players = 0;
    PerfReport perf;
    std::unique_ptr<ReplaySave> replay_save;  // the replay written at game over, in the background
    std::string perf_label;  // the scenario's display name, for the profiler's chart
    std::optional<TickSnapshot> last_snapshot;
    std::vector<uint32_t> commands_per_seat;
    double fow_compute_ms = 0.0;
    size_t visible_cells = 0;
    size_t total_cells = 0;
    size_t fog_draw_calls = 0;
    size_t ghost_buildings = 0;
    size_t ghost_stars = 0;
    uint32_t bots_in_flight = 0;
    // The lobby seat the local human plays for, kept after the human folded or was
    // eliminated: whose chips a round offers the human and whose bankroll "Your credits"
    // shows. None when no human sat at the lobby.
    std::optional<uint64_t> human_lobby_seat;
};

}  // namespace quill
