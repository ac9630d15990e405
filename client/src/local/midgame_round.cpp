// Mid-match betting rounds: opening, the computer seats' turns and the closing.
#include "local/midgame_round.h"

#include <algorithm>
#include <memory>

#include "ai/computer_decisions.h"
#include "control/player_controller.h"
#include "local/bankrolls.h"
#include "local/pregame.h"

namespace quill {

void open_due_betting_round(InGameState& s, const std::optional<SessionBankrolls>& bankrolls) {
    // Only the front entry is compared. A match that has passed several entries uses up one per
    // call.
    if (s.betting_schedule.empty() || s.game.game_result != 0 || s.game.tick_count < s.betting_schedule.front())
        return;
    // The entry is used up before the checks below, so a missing bankroll, seat map or second live
    // seat still consumes it.
    s.betting_schedule.erase(s.betting_schedule.begin());
    if (!bankrolls || !s.player_session_indices) return;
    const std::vector<uint64_t>& seat_map = *s.player_session_indices;
    const size_t n = std::min<size_t>(s.game.num_players, s.alive.size());
    std::vector<uint64_t> lobby_seats;
    std::vector<uint32_t> player_ids;
    // With alive {true, false, true} and map {0, 1, 3}, player_ids becomes {0, 2} and lobby_seats
    // {0, 3}.
    for (size_t p = 0; p < n; ++p) {
        if (!s.alive[p]) continue;
        player_ids.push_back(static_cast<uint32_t>(p));
        // A live seat past the end of the map gets a player id but no lobby seat, so the two lists
        // can differ in length.
        if (p < seat_map.size()) lobby_seats.push_back(seat_map[p]);
    }
    // Counts mapped seats only; the schedule entry stays used up.
    if (lobby_seats.size() < 2) return;

    std::optional<size_t> human;
    if (any_local_human(s.controller) && s.human_lobby_seat) {
        // The human's index is its position among the live lobby seats. A human whose lobby seat
        // is not among them plays no seat.
        const auto it = std::find(lobby_seats.begin(), lobby_seats.end(), *s.human_lobby_seat);
        if (it != lobby_seats.end()) human = static_cast<size_t>(it - lobby_seats.begin());
    }
    // Stacks come back in lobby_seats order, matching the round's seat indices.
    const std::vector<int32_t> stacks = bankroll_stacks(*bankrolls, lobby_seats);
    auto round = std::make_unique<InGameBettingRoundState>();
    // The dealer value is seed plus tick: seed 11 at tick 7,200 gives 7,211.
    round->betting = BettingState::new_round(stacks, lobby_seats.size(), {}, human, s.seed + s.game.tick_count);
    round->lobby_seats = std::move(lobby_seats);
    round->player_ids = std::move(player_ids);
    s.betting_round = std::move(round);
    s.paused = true;
}

void step_round_computer(InGameBettingRoundState& r, const GameState& game, float dt) {
    BettingState& round = r.betting;
    // Nothing happens once the round is over or to_act points past the seats.
    if (round.round_over || round.to_act >= round.seats.size()) return;
    r.think_timer -= dt;
    // The timer counts down by frame time and restarts only after an action. So frames longer than
    // the think time still give one action per frame.
    if (r.think_timer > 0.0f) return;
    r.think_timer = COMPUTER_THINK_SECONDS;
    const size_t i = round.to_act;
    const BettingSeat& seat = round.seats[i];
    // Falls back to the round index when player_ids is shorter than the seats.
    const uint32_t p = i < r.player_ids.size() ? r.player_ids[i] : static_cast<uint32_t>(i);
    // Clamped so the battle context is always built for a valid player id.
    const MidgameCtx ctx = midgame_ctx(game, static_cast<PlayerId>(std::min<uint32_t>(p, MAX_PLAYERS - 1)));
    const BetDecision d = ai_midgame_betting_decision(seat, round.current_bet, round.total_pot(), ctx);
    // Seats are numbered from 1 in the log. The amount to call is current_bet minus committed: 100
    // against 50 committed is 50.
    r.log.push_back(computer_action_line(i + 1, d, round.current_bet - seat.committed));
    round.process_action(d.action, d.amount);
}

std::string round_pot_line(const BettingState& round, const std::optional<std::vector<Pot>>& pots) {
    int64_t prior = 0;
    if (pots) {
        for (const Pot& p : *pots) prior += p.amount;
    }
    const int32_t now = round.total_pot();
    // With no earlier pots, or pots holding 0, the short form is used. Pots of 300 and 50 with 150
    // in this round give TOTAL 500.
    if (prior > 0) {
        return "PRE-GAME POT: " + std::to_string(prior) + "  |  THIS ROUND: " + std::to_string(now) +
               "  |  TOTAL: " + std::to_string(prior + now) + "  |  Bet: " + std::to_string(round.current_bet);
    }
    return "POT: " + std::to_string(now) + "  |  Current Bet: " + std::to_string(round.current_bet);
}

void close_betting_round(InGameState& s, std::optional<SessionBankrolls>& bankrolls) {
    // Moving the round out leaves s.betting_round null, so a second call returns at once.
    const std::unique_ptr<InGameBettingRoundState> r = std::move(s.betting_round);
    if (!r) return;
    // Chips are settled before any elimination is ordered.
    close_round_chips(bankrolls, r->betting, r->lobby_seats, s.pots);
    for (size_t i = 0; i < r->betting.seats.size() && i < r->lobby_seats.size(); ++i) {
        const BettingSeat& seat = r->betting.seats[i];
        if (seat.status != SeatStatus::Folded) continue;
        const uint64_t lobby_seat = r->lobby_seats[i];
        // Without a seat map, the lobby seat number is used as the game seat. With one, its
        // position in the map is the game seat, and a lobby seat absent from the map is skipped.
        uint64_t q = lobby_seat;
        if (s.player_session_indices) {
            const std::vector<uint64_t>& map = *s.player_session_indices;
            const auto it = std::find(map.begin(), map.end(), lobby_seat);
            if (it == map.end()) continue;
            q = static_cast<uint64_t>(it - map.begin());
        }
        if (q >= MAX_PLAYERS) continue;
        const PlayerId seat_id = static_cast<PlayerId>(q);
        // The order is only queued as pending; the game applies it on a later tick.
        s.game.submit_commands({PlayerCommand{seat_id, Command::EliminatePlayer{seat_id}}});
        if (seat.is_human) s.show_folded = true;
    }
    // The match resumes whether or not anyone folded.
    s.paused = false;
}

}  // namespace quill
