// A network match: connect with a token and play until it ends (runs its own frames).
#include "screens/connect_mode.h"

#include <chrono>
#include <utility>

namespace quill {
namespace {

// The match whose frames are running: the window's close ends the process from inside one.
ConnectSession* LIVE_MATCH = nullptr;

double monotonic_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A clock before the epoch counts as 0.
double fractional_wall_clock_seconds() {
    const double s = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return s > 0.0 ? s : 0.0;
}

}  // namespace

ConnectOutcome run_connect_mode(std::string token, std::string match_id, std::optional<std::string> bearer_token,
                                std::optional<std::string> bot_path, KeyBindings bindings, Window& win) {
    ConnectArgs args{std::move(token), std::move(match_id), std::move(bearer_token), std::move(bindings),
                     std::move(bot_path)};
    std::optional<ConnectSession> session =
        start_connect_session(std::move(args), stderr_line_log(), fractional_wall_clock_seconds(), monotonic_seconds());
    if (!session) return ConnectOutcome::Failed;
    const LiveNetworkMatch live(*session);
    while (run_connect_frame(*session, win.ui, monotonic_seconds())) next_frame(win);
    return session->outcome;
}

LiveNetworkMatch::LiveNetworkMatch(ConnectSession& session) { LIVE_MATCH = &session; }
LiveNetworkMatch::~LiveNetworkMatch() { LIVE_MATCH = nullptr; }

void leave_live_network_match() {
    if (LIVE_MATCH) leave_connect_session(*LIVE_MATCH);
}

}  // namespace quill
