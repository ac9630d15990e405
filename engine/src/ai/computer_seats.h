// Scheduling the computer seats of a match: which seats decide on which ticks, and one decision
// step of every bot and built-in AI seat.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ai/bot_worker.h"
#include "ai/simple_ai.h"
#include "sim/game.h"

namespace quill {

// Computer seats decide before every tick whose count is divisible by this (the built-in AI
// itself acts on every 4th of those calls' ticks, so every 12th tick).
inline constexpr uint32_t COMPUTER_STEP_TICKS = 3;

constexpr bool is_computer_step(uint32_t tick_count) { return tick_count % COMPUTER_STEP_TICKS == 0; }

// What one scheduling step did, per seat of the match.
struct ComputerSeatsReport {
    std::array<std::optional<size_t>, MAX_PLAYERS> commands;  // batch length of each seat stepped
    // A bot seat's non-empty batch holding an AttackMove order: the first such order's target.
    std::array<std::optional<Position>, MAX_PLAYERS> attack_move_targets;
    uint32_t bots_in_flight = 0;  // bot seats whose observation awaits its answer afterwards
};

// For every seat p below the match's seat count with computer[p] set, in ascending order: with
// a worker in workers[p], the bot's step (its fog recomputed, the worker stepped, the batch it
// hands back submitted as bot_batch_for_tick leaves it); otherwise the built-in AI's step with
// ai[p] (its batch submitted even when empty; skipped when ai has no entry). Seats beyond a span
// count as absent there.
// With a positive bot_wait, a bot whose answer is in flight is waited for that long first, and
// only an answer collected by this step is submitted, so each answer counts once (a tool that
// must repeat its runs); a match passes zero and never blocks.
ComputerSeatsReport step_computer_seats(GameState& state, std::span<const bool> computer, std::span<AiState> ai,
                                        std::span<std::optional<BotWorker>> workers,
                                        std::chrono::milliseconds bot_wait = std::chrono::milliseconds{0});

// The target of the first AttackMove order of the batch (group orders do not count).
std::optional<Position> first_attack_move_target(std::span<const PlayerCommand> batch);

}  // namespace quill
