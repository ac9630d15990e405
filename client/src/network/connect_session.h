// One network match from the connect token to the return to the menu: start-up, connecting,
// pre-game, the ended-before-start screen and the match, one frame at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "network/line_log.h"
#include "network/net_match.h"
#include "network/net_transport.h"
#include "network/server_messages.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

inline constexpr double CONNECT_DEADLINE_S = 10.0;
inline constexpr double GAME_START_DEADLINE_S = 300.0;
// Before the match the transport is stepped by a fixed 16 ms per frame.
inline constexpr double PRE_GAME_STEP_S = 0.016;
// A Leave sent from outside the frames (the window closed) is given this long to be acknowledged:
// room for a resend on the order channel, never a wait the player notices.
inline constexpr double LEAVE_FLUSH_BOUND_S = 0.2;

struct ConnectArgs {
    std::string token;  // base64 text; holds the session keys, never printed
    std::string match_id;
    std::optional<std::string> bearer;
    KeyBindings bindings;
    std::optional<std::string> bot_script;
};

enum class ConnectPhase : uint8_t { Connecting, PreGame, InGame, Done };

// How the connection ended: Left covers the result being reached and the user leaving; Failed
// follows every failure line (token, bind, transport, deadlines, losing the match's connection).
enum class ConnectOutcome : uint8_t { Left, Failed };

struct ConnectSession {
    ConnectArgs args;
    LineLog log;
    std::optional<NetTransport> transport;
    double transport_clock = 0.0;  // seconds since the Unix epoch at creation, then stepped
    double connect_deadline = 0.0;  // monotonic seconds
    double start_deadline = 0.0;
    ConnectPhase phase = ConnectPhase::Connecting;
    PreGameState pre;
    std::unique_ptr<NetMatch> match;
    ConnectOutcome outcome = ConnectOutcome::Left;
};

// Start-up: tolerant base64, the token, the socket, the transport, the connect deadline at
// now + 10 s. Each failure prints its line and gives none. `wall_clock_s` is the time since the
// Unix epoch (0 before it), `now` the monotonic clock.
std::optional<ConnectSession> start_connect_session(ConnectArgs args, LineLog log, double wall_clock_s, double now);

// One displayed frame: draws into `ui` and returns true while the session goes on (the caller
// presents the frame and calls again), false once it is over (`outcome` says how).
bool run_connect_frame(ConnectSession& s, Ui& ui, double now);

// Whether the server holds a seat the player has not given up: connected, and neither ended
// before the start nor past the match's result.
bool holds_a_seat(const ConnectSession& s);

// Leaving from outside the session's frames (the window closed, the program ending): while it
// holds a seat, the Leave as Resign sends it, then the transport is stepped until the server has
// acknowledged it, for at most LEAVE_FLUSH_BOUND_S. The session is over afterwards.
void leave_connect_session(ConnectSession& s);

// The start condition: game start seen, a mirror, a betting round that is over, and no mulligan
// or a submitted one.
bool match_can_start(const PreGameState& pre);

// The ended-before-start screen is left by any key or a left click.
bool any_key_or_click(const Ui& ui);

}  // namespace quill
