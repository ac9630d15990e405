// Building the local match record: a quick start, a match after the pre-game betting round,
// and the restart of a running match.
#include "local/match_build.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "core/diagnostics.h"
#include "local/bankrolls.h"

namespace quill {
namespace {

// Base income for a human seat. A built-in AI seat gets BUILT_IN_AI_BASE_INCOME instead, plus
// BUILT_IN_AI_EXTRA_RESOURCES on top of whatever resources the game construction gave it.
constexpr int32_t HUMAN_BASE_INCOME = 1;
constexpr int32_t BUILT_IN_AI_BASE_INCOME = 4;
constexpr int32_t BUILT_IN_AI_EXTRA_RESOURCES = 100;

// Economy, controller, camera and the per-seat lists of the seats' slots (game seat i plays slot i).
void seat_players(InGameState& s, std::span<const PlayerSlotType> slots) {
    // The cap keeps every index below within the fixed per-seat arrays. Both callers already pass
    // at most MAX_PLAYERS slots.
    const size_t n = std::min(slots.size(), MAX_PLAYERS);
    GameState& game = s.game;
    for (size_t i = 0; i < n; ++i) {
        game.cost_mult[i] = 1.0f;
        if (slots[i].is_simple_ai()) {
            game.base_income[i] = BUILT_IN_AI_BASE_INCOME;
            // This adds to the resources rather than setting them, so starting-buff extras
            // survive. In a betting match, start_betting_match runs this after
            // apply_starting_buffs, so its extra_starting_resources include these 100.
            game.resources[i] += BUILT_IN_AI_EXTRA_RESOURCES;
        } else {
            game.base_income[i] = HUMAN_BASE_INCOME;
        }
    }

    // The controller and camera are reset before a human is looked for. With no human slot, no
    // seat is flagged local, and the frame code then takes spectator clicks instead of player
    // input.
    s.controller = PlayerController{};
    s.camera = Camera{};
    // Only the first human slot becomes the controlled, local seat. The camera starts on that
    // seat's base only when the map has a base at that index.
    if (const std::optional<size_t> human = first_human_seat(slots.first(n))) {
        s.controller.controlled_player = static_cast<PlayerId>(*human);
        s.controller.local_humans[*human] = true;
        if (*human < game.map.bases.size()) {
            s.camera.x = game.map.bases[*human].x;
            s.camera.y = game.map.bases[*human].y;
        }
    }

    // These per-seat lists are rebuilt to exactly n entries, so game seat i indexes them directly.
    s.alive.assign(n, true);
    s.ai_states.assign(n, AiState{});
    s.bot_targets.assign(n, std::nullopt);
    s.player_names.clear();
    std::vector<std::optional<std::string>> scripts(n);
    for (size_t i = 0; i < n; ++i) {
        // For example, slot 0 is named "P1 - " followed by that slot's display text.
        s.player_names.push_back("P" + std::to_string(i + 1) + " - " + std::string(slot_display_text(slots[i])));
        // Only Python-bot slots get a script path. Every other seat stays nullopt, so
        // spawn_bot_workers receives one entry per seat.
        if (const PlayerSlotType::PythonBot* b = slots[i].bot()) scripts[i] = b->path;
    }
    s.bot_workers = spawn_bot_workers(scripts);
}

}  // namespace

// The game comes from the scenario's own construction. No pots, seat map, betting schedule or
// recording are set, so take_match_replay gives nothing for this match. The seed is stored so
// restart_match can rebuild on it.
InGameState build_quick_start_match(std::span<const PlayerSlotType> slots, ScenarioPreset preset, uint64_t seed) {
    const size_t n = std::min(slots.size(), MAX_PLAYERS);
    InGameState s;
    s.game = GameState::new_with_scenario(seed, static_cast<uint32_t>(n), terrain_cfg(preset), scenario_cfg(preset),
                                          WORLD_SIZE, WORLD_SIZE);
    s.seed = seed;
    diag_printf("=== Quick Start (seed: %" PRIu64 ", %zu players, scenario) ===\n", seed, n);
    seat_players(s, slots.first(n));
    s.perf_label = std::string(scenario_display_name(preset));
    // In a quick start the game seat doubles as the lobby seat.
    if (const std::optional<size_t> human = first_human_seat(slots.first(n))) s.human_lobby_seat = *human;
    return s;
}

std::optional<InGameState> start_betting_match(const BettingLobbyState& lobby,
                                               std::optional<SessionBankrolls>& bankrolls) {
    // Position j in kept becomes game seat j. For example, with lobby seat 1 folded out of 0 to 3,
    // game seats 0, 1 and 2 play lobby seats 0, 2 and 3.
    const std::vector<size_t> kept = lobby.betting.non_folded_indices();
    // This returns before any charge, so a round with fewer than two seats left moves no chips.
    if (kept.size() < 2) return std::nullopt;
    const size_t m = std::min(kept.size(), MAX_PLAYERS);

    std::vector<Pot> pots = lobby.betting.pots;
    // The mulligan pot goes first, and every kept seat is eligible for it.
    if (lobby.mulligan_pot > 0) pots.insert(pots.begin(), Pot{kept, lobby.mulligan_pot});

    if (bankrolls) {
        for (size_t i = 0; i < lobby.betting.seats.size(); ++i) {
            // A reroll list shorter than the seats counts as no rerolls. Every lobby seat is
            // charged, folded ones included, and the sum is widened to int64_t before adding.
            const int32_t rerolls = i < lobby.reroll_paid.size() ? lobby.reroll_paid[i] : 0;
            charge_bankroll(*bankrolls, i, int64_t{lobby.betting.seats[i].committed} + rerolls);
        }
    }

    std::vector<PlayerSlotType> slots;
    std::vector<uint64_t> seat_map;
    GameMap map = lobby.map;
    std::vector<Position> bases;
    for (size_t j = 0; j < m; ++j) {
        const size_t seat = kept[j];
        seat_map.push_back(seat);
        // A seat with no lobby slot is played by the built-in AI.
        slots.push_back(seat < lobby.slots.size() ? lobby.slots[seat] : PlayerSlotType::SimpleAi{});
        // A seat without its own base borrows the map's first base. If the map has no bases, the
        // list stays short.
        if (seat < map.bases.size()) bases.push_back(map.bases[seat]);
        else if (!map.bases.empty()) bases.push_back(map.bases.front());
    }
    map.bases = std::move(bases);
    // The map is cut to the kept seats, so the game is built with m players only.
    map.num_players = m;

    InGameState s;
    s.game = GameState::new_from_map(std::move(map), lobby.seed);
    std::vector<StartingBuff> buffs;
    for (size_t j = 0; j < m; ++j) {
        // Buffs are keyed by game seat j but read from lobby seat kept[j]. A lobby seat with no
        // item list adds none.
        if (kept[j] >= lobby.items.size()) continue;
        for (const StartingItemCard& card : lobby.items[kept[j]]) buffs.emplace_back(j, card.first, card.second);
    }
    s.game.apply_starting_buffs(buffs);
    s.seed = lobby.seed;
    // Before the bot workers start, so their warnings follow the header.
    diag_printf("=== Quillrow-RTS Debug Log (seed: %" PRIu64 ", %zu active players) ===\n", lobby.seed, m);
    seat_players(s, slots);

    s.betting_schedule.assign(std::begin(BETTING_ROUND_TICKS), std::end(BETTING_ROUND_TICKS));
    s.pots = std::move(pots);
    s.player_session_indices = seat_map;
    s.replay_session_indices = seat_map;
    // This counts every lobby seat, folded ones included.
    s.num_map_players = lobby.slots.size();
    const std::optional<size_t> human = first_human_seat(lobby.slots);
    s.human_lobby_seat = human;
    // This is true when the lobby had a human but no human seat survived the fold, so the folded
    // panel opens.
    s.show_folded = human.has_value() && !first_human_seat(slots).has_value();
    s.perf_label = std::string(scenario_display_name(lobby.preset));
    for (size_t j = 0; j < m; ++j) {
        s.starting_buffs.push_back(s.game.player_buffs[j]);
        // This is resources above STARTING_RESOURCES after the buffs and seat_players. For
        // example, a built-in AI seat with no buff gives 100.
        s.extra_starting_resources.push_back(s.game.resources[j] - STARTING_RESOURCES);
    }
    s.terrain_cfg = terrain_cfg(lobby.preset);
    // The terrain settings come from the preset and the scenario settings are a default one.
    // Replays are written only when both are set.
    s.scenario_cfg = ScenarioConfig{};
    // Recording starts last, after the buffs and seat setup.
    s.game.start_recording();
    return s;
}

void restart_match(InGameState& s) {
    s.perf = PerfReport{};
    s.perf_label.clear();
    // The seat count is read before the game is replaced.
    const uint32_t n = s.game.num_players;
    // This always uses Standard terrain, whatever preset the match began with. seat_players is not
    // run again, so the game matches a bare construction on the same seed, which the test checks
    // by checksum.
    s.game = GameState::new_with_terrain_config(s.seed, n, terrain_cfg(ScenarioPreset::Standard), WORLD_SIZE,
                                                WORLD_SIZE);
    s.tick_accumulator = 0.0;
    PlayerController& c = s.controller;
    // Only the selection, click marker, drag and queued orders are cleared. controlled_player and
    // local_humans stay, so the same seat is still played.
    clear_selection(c);
    c.click_marker.reset();
    c.drag_start.reset();
    c.pending.clear();
    s.elimination_order.clear();
    // Only alive is refilled. ai_states, bot_targets, names and bot workers keep their earlier
    // contents.
    s.alive.assign(n, true);
}

}  // namespace quill
