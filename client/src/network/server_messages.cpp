// The server's control messages: their handling before the match and during it, and the mirror
// that snapshots are applied to.
#include "network/server_messages.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "sim/match_script.h"
#include "sim/scenario_preset.h"

namespace quill {
namespace {

// Seats run from 0 to 7.
constexpr uint8_t MAX_SEATS = 8;

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

// a > max - b finds the overflow without wrapping: a = max - 5 and b = 10 give max rather than 4.
uint32_t capped_add(uint32_t a, uint32_t b) {
    return a > std::numeric_limits<uint32_t>::max() - b ? std::numeric_limits<uint32_t>::max() : a + b;
}

// Does nothing when no round is open; otherwise the message's pot replaces the local one and the
// round is marked over.
void end_betting_round(std::optional<NetBettingState>& betting, const sys::BettingRoundEnd& m) {
    if (!betting) return;
    betting->round_over = true;
    betting->pot = m.pot;
    append_bet_log(*betting, "Round complete. Total pot: " + std::to_string(m.pot));
}

}  // namespace

// A snapshot counts as current when none has been applied yet or when its tick is not older; an
// equal tick is applied again.
bool snapshot_is_current(const Mirror& mirror, uint64_t tick) {
    return !mirror.last_applied_tick || tick >= *mirror.last_applied_tick;
}

bool apply_snapshot(Mirror& mirror, GameStateMessage msg, const LineLog& log) {
    // A stale snapshot returns before the mirror changes, including its last tick.
    if (!snapshot_is_current(mirror, msg.tick)) return false;
    // The tick is read before msg is moved into apply, which can leave msg empty.
    const uint64_t tick = msg.tick;
    mirror.last_applied_tick = tick;
    // apply returns how many new entities it dropped past MAX_MIRROR_ENTITIES; a line is logged
    // only when that count is not zero.
    const size_t dropped = mirror.view.apply(std::move(msg));
    if (dropped > 0) {
        log("[connect] Snapshot " + std::to_string(tick) + ": dropped " + std::to_string(dropped) +
            " new entities past the client's limit of " + std::to_string(MAX_MIRROR_ENTITIES));
    }
    return true;
}

std::optional<SystemMessage> decode_control_message(std::span<const uint8_t> bytes) {
    // Any decode result that is not a SystemMessage yields nullopt, so callers never see a decode
    // error.
    Decoded<SystemMessage> d = decode_system_message(bytes);
    auto* msg = std::get_if<SystemMessage>(&d);
    if (msg == nullptr) return std::nullopt;
    // Seats run from 0 to 7: a larger one would index the client's per-seat tables out of range.
    if (const auto* w = std::get_if<sys::Welcome>(msg); w != nullptr && w->player_id >= MAX_SEATS) return std::nullopt;
    // A GameStart with 0 players, or with more than eight, is rejected along with its seat tables.
    if (const auto* g = std::get_if<sys::GameStart>(msg); g != nullptr && (g->num_players == 0 || g->num_players > MAX_SEATS)) {
        return std::nullopt;
    }
    return std::move(*msg);
}

// The match map is rebuilt locally from the seed and player count, using the Standard preset's
// terrain on a square of MATCH_WORLD_SIZE.
GameMap regenerate_match_map(uint64_t seed, uint8_t num_players) {
    return GameMap::generate_with_config(seed, num_players, terrain_cfg(ScenarioPreset::Standard), MATCH_WORLD_SIZE,
                                         MATCH_WORLD_SIZE);
}

// Builds a fresh state from the message and replaces any earlier round as a whole, so the old log,
// actor and round_over do not carry over.
void open_betting_round(std::optional<NetBettingState>& betting, const sys::BettingRoundStart& m, uint8_t my_id) {
    NetBettingState r;
    r.players.reserve(m.players.size());
    for (const PlayerBetSnapshot& p : m.players) r.players.push_back({p.committed, p.bankroll, p.status});
    r.pot = m.pot;
    r.current_bet = m.current_bet;
    r.round = m.round;
    r.current_actor = m.first_actor;
    r.local_player = my_id;
    betting = std::move(r);
}

// Pot and current bet are always taken from the message. An out-of-range player changes no row but
// still gets a log line, labelled by seat number.
void apply_bet_update(NetBettingState& round, const sys::BetUpdate& m) {
    round.pot = m.pot;
    round.current_bet = m.current_bet;
    if (m.player < round.players.size()) {
        NetBetPlayer& p = round.players[m.player];
        // Committed chips saturate at the uint32 maximum instead of wrapping.
        p.committed = capped_add(p.committed, m.amount);
        switch (m.action) {
            // Status codes: 1 for call and others, 2 raise, 3 fold, 4 all-in.
            case BetAction::Raise: p.status = 2; break;
            case BetAction::Fold: p.status = 3; break;
            case BetAction::AllIn: p.status = 4; break;
            default: p.status = 1; break;  // Call and the reserved actions
        }
    }
    const std::string who = seat_label(m.player);
    std::string line;
    switch (m.action) {
        case BetAction::Call:
            // A call of 0 is logged as a check.
            line = m.amount == 0 ? who + " checked" : who + " called " + std::to_string(m.amount);
            break;
        case BetAction::Raise: line = who + " raised by " + std::to_string(m.amount); break;
        case BetAction::Fold: line = who + " folded"; break;
        case BetAction::AllIn: line = who + " went all-in"; break;
        default: line = who + " acted"; break;
    }
    append_bet_log(round, std::move(line));
    // With no next actor the round is over; current_actor keeps its last value.
    if (m.next_action) {
        round.current_actor = *m.next_action;
    } else {
        round.round_over = true;
    }
}

// The mirror starts with no applied tick, so whatever snapshot comes first passes
// snapshot_is_current.
void start_match_mirror(PreGameState& s, const sys::GameStart& m, GameMap map, const LineLog& log) {
    s.num_players = m.num_players;
    s.mirror.emplace(Mirror{RemoteGameView(std::move(map), m.num_players), std::nullopt});
    s.game_start_seen = true;
    log("[connect] GameStart: seed=" + std::to_string(m.map_seed) + ", " + std::to_string(m.num_players) + " players");
}

// Each message changes only its own part of s. Handlers take m by non-const reference so that
// vectors can be moved out of it.
void handle_pregame_message(PreGameState& s, SystemMessage msg, bool bot_plays, Outbox& out, const LineLog& log) {
    std::visit(
        Overloaded{
            [&](sys::Welcome& m) {
                s.my_id = m.player_id;
                log("[connect] Assigned player_id=" + std::to_string(m.player_id));
            },
            [&](sys::LobbyState& m) {
                s.lobby.connected = std::move(m.connected);
                s.lobby.ai_slots = std::move(m.ai_slots);
                s.lobby.needed = m.needed;
            },
            [&](sys::GameStart& m) {
                start_match_mirror(s, m, regenerate_match_map(m.map_seed, m.num_players), log);
            },
            [&](sys::GameOver& m) {
                if (const auto* w = std::get_if<GameResultWinner>(&m.result)) {
                    // Teams are zero-based: team 0 is shown as "Team 1 wins!".
                    s.end_text = "Team " + std::to_string(int{w->team} + 1) + " wins!";
                } else if (std::holds_alternative<GameResultDraw>(m.result)) {
                    s.end_text = "Draw!";
                } else {
                    s.end_text = "Abandoned";
                }
                s.ended_before_start = true;
            },
            [&](sys::PlayerEliminated& m) {
                // Only the local seat's elimination ends the pre-game; others are ignored.
                if (m.player_id != s.my_id) return;
                s.ended_before_start = true;
                s.end_text = "You folded. Returning to menu...";
            },
            [&](sys::MulliganPhase& m) {
                NetMulliganState mull;
                mull.items = starting_items_from_wire(m.items);
                mull.bankroll = m.bankroll;
                // When the bot plays, the mulligan is marked submitted and Keep is queued at once,
                // so the screen is never waited on.
                mull.submitted = bot_plays;
                s.mulligan = std::move(mull);
                if (bot_plays) out.push_back(cmsg::MulliganKeep{});
                log("[connect] Mulligan phase started");
            },
            [&](sys::MulliganUpdate& m) {
                if (!s.mulligan) return;
                s.mulligan->items = starting_items_from_wire(m.items);
                s.mulligan->bankroll = m.bankroll;
                s.mulligan->submitted = true;
                // The server's update confirms the reroll: one reroll per player.
                out.push_back(cmsg::MulliganKeep{});
            },
            [&](sys::BettingRoundStart& m) {
                // When betting starts, the mulligan's items are kept as starting items and the
                // mulligan state is dropped.
                if (s.mulligan) {
                    s.starting_items = std::move(s.mulligan->items);
                    s.mulligan.reset();
                }
                open_betting_round(s.betting, m, s.my_id);
                log("[connect] Betting round " + std::to_string(m.round) + " started");
            },
            [&](sys::BettingTurn& m) {
                if (s.betting) s.betting->current_actor = m.player;
            },
            [&](sys::BetUpdate& m) {
                if (s.betting) apply_bet_update(*s.betting, m);
            },
            [&](sys::BettingRoundEnd& m) {
                end_betting_round(s.betting, m);
                log("[connect] Betting round ended");
            },
            [](auto&) {},  // the reserved variants and FullState
        },
        msg);
}

// In game, t's references are changed in place. A winning team outside labels is shown as
// "Unknown". Result code 1 marks a winner and 2 marks a draw or abandonment.
void handle_ingame_message(InGameMessageTarget t, const SystemMessage& msg) {
    std::visit(
        Overloaded{
            [&](const sys::GameOver& m) {
                if (const auto* w = std::get_if<GameResultWinner>(&m.result)) {
                    const std::string who = w->team < t.labels.size() ? t.labels[w->team] : std::string("Unknown");
                    t.result_text = who + " wins!";
                    t.mirror.set_game_result(1, w->team);
                } else {
                    t.result_text = std::holds_alternative<GameResultDraw>(m.result) ? "Draw!" : "Abandoned";
                    // A draw or abandonment keeps the second value of the existing result and
                    // changes only the code.
                    t.mirror.set_game_result(2, t.mirror.game_result().second);
                }
            },
            [&](const sys::PlayerEliminated& m) {
                std::vector<bool>& defeated = t.mirror.defeated();
                // An id beyond the defeated list is ignored.
                if (m.player_id < defeated.size()) defeated[m.player_id] = true;
            },
            [&](const sys::BettingRoundStart& m) { open_betting_round(t.betting, m, t.my_id); },
            [&](const sys::BettingTurn& m) {
                if (t.betting) t.betting->current_actor = m.player;
            },
            [&](const sys::BetUpdate& m) {
                if (t.betting) apply_bet_update(*t.betting, m);
            },
            [&](const sys::BettingRoundEnd& m) { end_betting_round(t.betting, m); },
            [](const auto&) {},  // lobby, start, mulligan and reserved messages change nothing now
        },
        msg);
}

}  // namespace quill
