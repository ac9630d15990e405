// The server's control messages: their handling before the match and during it, and the mirror
// that snapshots are applied to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/net.h"
#include "network/line_log.h"
#include "network/net_states.h"
#include "network/orders.h"
#include "view/remote_view.h"

namespace quill {

// The client's copy of the match, built at GameStart on the regenerated map.
struct Mirror {
    RemoteGameView view;
    // Tick of the last snapshot applied; an older one would revive units a later delta removed.
    std::optional<uint64_t> last_applied_tick;
};

// Whether a snapshot of this tick may be applied: not older than the last one applied (the
// same tick is applied again).
bool snapshot_is_current(const Mirror& mirror, uint64_t tick);
// Applies it when current and records its tick; false when it was dropped. A snapshot whose new
// entities did not all fit in the mirror (MAX_MIRROR_ENTITIES) leaves one line in `log`.
bool apply_snapshot(Mirror& mirror, GameStateMessage msg, const LineLog& log);

// A decoded control message the client can act on, or none. Besides undecodable bytes, a
// Welcome naming seat 8 or above and a GameStart with 0 or more than 8 seats are dropped.
std::optional<SystemMessage> decode_control_message(std::span<const uint8_t> bytes);

// Lobby as the last LobbyState gave it.
struct LobbyView {
    std::vector<uint8_t> connected;
    std::vector<bool> ai_slots;
    uint8_t needed = 0;
};

// Everything the pre-game messages build, from the connection until the match starts.
struct PreGameState {
    uint8_t my_id = 0;  // 0 until Welcome
    LobbyView lobby;
    uint8_t num_players = 0;
    std::optional<Mirror> mirror;
    std::optional<NetMulliganState> mulligan;
    std::optional<NetBettingState> betting;
    std::vector<StartingItem> starting_items;  // saved when the pre-game round opens
    std::optional<std::string> end_text;
    bool game_start_seen = false;
    bool ended_before_start = false;
};

// The map every network match is played on: the Standard terrain settings, 2,500 x 2,500.
GameMap regenerate_match_map(uint64_t seed, uint8_t num_players);

// GameStart's rule, given the map regenerated for its seed and seats: a new mirror on it, the seat
// count and one line in `log`. handle_pregame_message regenerates the map and calls it.
void start_match_mirror(PreGameState& s, const sys::GameStart& m, GameMap map, const LineLog& log);

// Pre-game rules. A bot script answers the mulligan at once; MulliganKeep and the other sends go
// to `out`. Lines for Welcome, GameStart, the mulligan and the betting rounds go to `log`.
void handle_pregame_message(PreGameState& s, SystemMessage msg, bool bot_plays, Outbox& out, const LineLog& log);

// What the in-game messages may change.
struct InGameMessageTarget {
    RemoteGameView& mirror;
    std::optional<std::string>& result_text;
    std::optional<NetBettingState>& betting;
    std::span<const std::string> labels;  // "P1".. by seat
    uint8_t my_id = 0;
};

// In-game rules: GameOver, PlayerEliminated and the betting messages; the rest is ignored.
void handle_ingame_message(InGameMessageTarget t, const SystemMessage& msg);

// Replaces the round with a fresh one for the local seat.
void open_betting_round(std::optional<NetBettingState>& betting, const sys::BettingRoundStart& m, uint8_t my_id);
// Pot, bet, the seat's chips and status, one log line and the turn (or the round's end).
void apply_bet_update(NetBettingState& round, const sys::BetUpdate& m);

}  // namespace quill
