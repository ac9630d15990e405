// One network match from the connect token to the return to the menu: start-up, connecting,
// pre-game, the ended-before-start screen and the match, one frame at a time.
#include "network/connect_session.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "network/net_betting_panel.h"
#include "network/net_draw.h"
#include "network/net_lobby_screen.h"
#include "network/net_mulligan_screen.h"
#include "network/pregame_minimap.h"

namespace quill {
namespace {

constexpr Color CONNECTING_BACKGROUND = rgb255(20, 20, 30);
constexpr Color BETTING_BACKGROUND = rgb255(20, 25, 20);
constexpr Color ENDED_BACKGROUND = rgb255(10, 10, 15);
// The seat passed to the lobby screen as the host.
constexpr uint8_t NETWORK_HOST_SEAT = 0;

// Marks the session Done with the given outcome and returns false, so each frame function can
// return its result directly as the end of the session.
bool finish(ConnectSession& s, ConnectOutcome outcome) {
    s.outcome = outcome;
    s.phase = ConnectPhase::Done;
    return false;
}

void send_pending(ConnectSession& s, Outbox& out) { send_outbox(*s.transport, out); }

void draw_ended_before_start(Ui& ui, const std::optional<std::string>& end_text) {
    clear_background(ui, ENDED_BACKGROUND);
    const float cx = ui.width / 2.0f;
    draw_text_centred(ui, end_text.value_or("Eliminated before game start."), cx, ui.height / 2.0f, 28.0f, NET_WHITE);
    draw_text_centred(ui, "Press any key to return to menu", cx, ui.height / 2.0f + 44.0f, 18.0f, NET_GREY);
}

// Picks one of three screens. The lobby shows when any mulligan is submitted and no betting round
// exists yet. The betting round shows once one exists. Otherwise the mulligan screen shows, and in
// that branch pre.mulligan is present and not yet submitted.
void draw_pregame_screen(ConnectSession& s, Ui& ui, Outbox& out) {
    PreGameState& pre = s.pre;
    const bool mulligan_done = !pre.mulligan || pre.mulligan->submitted;
    const GameMap* map = pre.mirror ? &pre.mirror->view.map() : nullptr;
    if (mulligan_done && !pre.betting) {
        draw_network_lobby(ui, pre.my_id, NETWORK_HOST_SEAT, pre.lobby.connected, pre.lobby.ai_slots, pre.lobby.needed);
        draw_lobby_status(ui, pre.lobby.connected.size(), pre.lobby.needed);
    } else if (mulligan_done) {
        NetBettingState& round = *pre.betting;
        // Checking my_id against the player count comes before indexing players, so an id outside
        // the round reads nothing.
        const bool my_turn_waiting = round.current_actor == pre.my_id && !round.round_over &&
                                     pre.my_id < round.players.size() && round.players[pre.my_id].status == 0;
        // A bot-scripted client answers with check or call on every frame in which it is its turn
        // and its status is 0.
        if (s.args.bot_script && my_turn_waiting) out.push_back(cmsg::CheckCall{});
        clear_background(ui, BETTING_BACKGROUND);
        if (map != nullptr) draw_pregame_minimap(ui, *map, pre.my_id);
        // Starting items received take priority, then the mulligan's items; with neither, the
        // panel gets null.
        const std::vector<StartingItem>* items = !pre.starting_items.empty() ? &pre.starting_items
                                                 : pre.mulligan                ? &pre.mulligan->items
                                                                               : nullptr;
        draw_net_betting_panel(ui, round, out, pre.my_id, items, true);
    } else {
        draw_mulligan_screen(ui, *pre.mulligan, out, map, pre.my_id);
    }
}

bool run_in_game_frame(ConnectSession& s, Ui& ui, double now) {
    // The link is rebuilt each frame from session fields the match frame reads and advances, such
    // as the transport clock.
    NetLink link{*s.transport, s.transport_clock, s.pre.my_id, s.args.bindings, s.args.match_id, s.args.bearer, s.log};
    switch (run_net_match_frame(*s.match, link, ui, now)) {
        case NetFrameEnd::Continue: return true;
        case NetFrameEnd::Left: return finish(s, ConnectOutcome::Left);
        case NetFrameEnd::Failed: return finish(s, ConnectOutcome::Failed);
    }
    // Reached only by a value outside the three cases.
    return finish(s, ConnectOutcome::Failed);
}

void set_up_match(ConnectSession& s, double now) {
    PreGameState& pre = s.pre;
    // The mirror and the betting round are moved into the match.
    s.match = std::make_unique<NetMatch>(set_up_net_match(std::move(*pre.mirror), pre.num_players, pre.my_id,
                                                          std::move(pre.betting), s.args.bot_script, now, s.log));
    // A moved-from optional still holds a value, so both are reset to leave the pre-game state
    // empty.
    pre.mirror.reset();
    pre.betting.reset();
    // Later frames go straight to run_in_game_frame.
    s.phase = ConnectPhase::InGame;
}

bool run_pregame_frame(ConnectSession& s, Ui& ui, double now) {
    PreGameState& pre = s.pre;
    NetTransport& t = *s.transport;
    // The ended-before-start screen is left on input from this frame, before any messages are
    // handled.
    if (pre.ended_before_start && any_key_or_click(ui)) return finish(s, ConnectOutcome::Left);
    if (now > s.start_deadline) {
        s.log("[connect] Timed out waiting for GameStart");
        return finish(s, ConnectOutcome::Failed);
    }

    // Before the match a lost connection is noticed only by the deadlines.
    s.transport_clock += PRE_GAME_STEP_S;
    // Before the start, the transport clock moves 16 ms per frame whatever the real time, and the
    // clock is only checked against the deadline above.
    t.update(s.transport_clock);

    Outbox out;
    const bool bot_plays = s.args.bot_script.has_value();
    // Drains the control channel. Messages that fail to decode are dropped, and replies collect in
    // the outbox.
    while (std::optional<std::vector<uint8_t>> bytes = t.receive(CONTROL_CHANNEL)) {
        if (std::optional<SystemMessage> msg = decode_control_message(*bytes)) {
            handle_pregame_message(pre, std::move(*msg), bot_plays, out, s.log);
        }
    }
    while (std::optional<std::vector<uint8_t>> bytes = t.receive(SNAPSHOT_CHANNEL)) {
        // Snapshots that arrive before a mirror exists are still read off the channel but thrown
        // away.
        if (!pre.mirror) continue;
        Decoded<GameStateMessage> d = decode_game_state_message(*bytes);
        if (auto* msg = std::get_if<GameStateMessage>(&d)) apply_snapshot(*pre.mirror, std::move(*msg), s.log);
    }
    // Replies to this frame's messages go out before the screen is drawn.
    send_pending(s, out);
    t.send_packets();

    if (pre.ended_before_start) {
        draw_ended_before_start(ui, pre.end_text);
        return true;
    }
    // On the frame the start condition first holds, the match is set up and its first frame runs
    // at once, so no frame is lost.
    if (match_can_start(pre)) {
        set_up_match(s, now);
        return run_in_game_frame(s, ui, now);
    }
    // Drawing can queue messages, such as bot calls or panel actions.
    draw_pregame_screen(s, ui, out);
    send_pending(s, out);  // goes out with the next frame's packets
    return true;
}

bool run_connecting_frame(ConnectSession& s, Ui& ui, double now) {
    NetTransport& t = *s.transport;
    // Once connected, the pre-game state starts afresh with its own 300 s deadline, and its first
    // frame runs in this same frame.
    if (t.is_connected()) {
        s.log("[connect] Connected");
        s.pre = PreGameState{};
        s.start_deadline = now + GAME_START_DEADLINE_S;
        s.phase = ConnectPhase::PreGame;
        return run_pregame_frame(s, ui, now);
    }
    // The comparison is strict, so a frame at exactly the deadline still counts as connecting.
    if (now > s.connect_deadline) {
        s.log("[connect] Connection timed out");
        return finish(s, ConnectOutcome::Failed);
    }
    // Steps the transport and sends its pending packets, which include the connection requests.
    s.transport_clock += PRE_GAME_STEP_S;
    t.update(s.transport_clock);
    t.send_packets();
    clear_background(ui, CONNECTING_BACKGROUND);
    draw_text(ui, "Connecting...", ui.width / 2.0f - 60.0f, ui.height / 2.0f, 22.0f, NET_WHITE);
    return true;
}

}  // namespace

bool holds_a_seat(const ConnectSession& s) {
    if (!s.transport || !s.transport->is_connected()) return false;
    if (s.phase == ConnectPhase::PreGame) return !s.pre.ended_before_start;
    if (s.phase == ConnectPhase::InGame) {
        // In the match, the seat is held until a result text is set or the mirrored game is over.
        return s.match && !s.match->result_text && !s.match->mirror.view.is_game_over();
    }
    return false;
}

// Whatever happens, the session ends as Left, even when no seat was held and nothing was sent.
void leave_connect_session(ConnectSession& s) {
    using Clock = std::chrono::steady_clock;
    if (holds_a_seat(s)) {
        NetTransport& t = *s.transport;
        send_leave(t);
        // The acknowledgement comes through update(); a Leave lost on the way is resent by it.
        const Clock::time_point start = Clock::now();
        const double clock_at_start = s.transport_clock;
        // Steps the transport every 5 ms. It stops when update returns false, when no orders
        // remain unacknowledged, or once the bound has passed.
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const double waited = std::chrono::duration<double>(Clock::now() - start).count();
            // The max keeps the transport clock from moving backwards when it was already ahead of
            // the real time waited.
            s.transport_clock = std::max(s.transport_clock, clock_at_start + waited);
            if (!t.update(s.transport_clock)) break;
            if (!t.orders_unacknowledged() || waited >= LEAVE_FLUSH_BOUND_S) break;
            t.send_packets();
        }
    }
    finish(s, ConnectOutcome::Left);
}

bool match_can_start(const PreGameState& pre) {
    return pre.game_start_seen && pre.mirror.has_value() && pre.betting.has_value() && pre.betting->round_over &&
           (!pre.mulligan || pre.mulligan->submitted);
}

bool any_key_or_click(const Ui& ui) {
    if (mouse_pressed(ui, MouseButton::Left)) return true;
    // Counts any key pressed this frame, whether or not it has a binding.
    return std::any_of(ui.input.keys_pressed.begin(), ui.input.keys_pressed.end(), [](bool b) { return b; });
}

std::optional<ConnectSession> start_connect_session(ConnectArgs args, LineLog log, double wall_clock_s, double now) {
    // On failure, the transport's message is logged as the only line and no session is created.
    Result<NetTransport> transport = NetTransport::open(args.token, wall_clock_s);
    if (!transport) {
        log(transport.message());
        return std::nullopt;
    }
    std::optional<ConnectSession> s(std::in_place);
    s->args = std::move(args);
    s->log = std::move(log);
    s->transport.emplace(std::move(*transport));
    // The transport clock begins at wall-clock seconds, while the deadline uses the monotonic now.
    s->transport_clock = wall_clock_s;
    s->connect_deadline = now + CONNECT_DEADLINE_S;
    return s;
}

bool run_connect_frame(ConnectSession& s, Ui& ui, double now) {
    switch (s.phase) {
        case ConnectPhase::Connecting: return run_connecting_frame(s, ui, now);
        case ConnectPhase::PreGame: return run_pregame_frame(s, ui, now);
        case ConnectPhase::InGame: return run_in_game_frame(s, ui, now);
        // A finished session returns false again without logging, however often it is called.
        case ConnectPhase::Done: return false;
    }
    return false;
}

}  // namespace quill
