// Scheduling the computer seats of a match: one decision step of every bot and built-in AI seat.
#include "ai/computer_seats.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "ai/bot_batch_filter.h"

namespace quill {

std::optional<Position> first_attack_move_target(std::span<const PlayerCommand> batch) {
    for (const PlayerCommand& c : batch) {
        if (const Command::AttackMove* a = c.command.get_if<Command::AttackMove>()) return a->target;
    }
    return std::nullopt;
}

ComputerSeatsReport step_computer_seats(GameState& state, std::span<const bool> computer, std::span<AiState> ai,
                                        std::span<std::optional<BotWorker>> workers,
                                        std::chrono::milliseconds bot_wait) {
    ComputerSeatsReport report;
    const size_t n = std::min<size_t>(state.num_players, MAX_PLAYERS);
    for (size_t p = 0; p < n && p < computer.size(); ++p) {
        if (!computer[p]) continue;
        const PlayerId seat = static_cast<PlayerId>(p);
        if (p < workers.size() && workers[p].has_value()) {
            BotWorker& worker = *workers[p];
            state.recompute_fow(seat);
            // A tool that waits applies each answer once: an answer that missed its wait is not
            // stood in for by the previous one. The seat's only batch of the tick: what the tick
            // cannot use stays out of the replay.
            std::vector<PlayerCommand> batch = bot_batch_for_tick(
                state, seat, bot_wait.count() > 0 ? worker.tick_lockstep(state, bot_wait) : worker.tick_nonblocking(state));
            if (worker.waiting()) report.bots_in_flight += 1;
            report.attack_move_targets[p] = first_attack_move_target(batch);
            report.commands[p] = batch.size();
            state.submit_commands(std::move(batch));
        } else if (p < ai.size()) {
            std::vector<PlayerCommand> batch = generate_commands(state, seat, ai[p]);
            report.commands[p] = batch.size();
            state.submit_commands(std::move(batch));
        }
    }
    return report;
}

}  // namespace quill
