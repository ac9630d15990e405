// A network match: connect with a token and play until it ends (runs its own frames).
#pragma once

#include <optional>
#include <string>

#include "network/connect_session.h"
#include "platform/window.h"
#include "ui/key_bindings.h"

namespace quill {

// Draws and advances its own frames with next_frame() until the match ends for any reason.
// Left: the match reached its result or the user left; Failed: a failure line was printed.
ConnectOutcome run_connect_mode(std::string token, std::string match_id, std::optional<std::string> bearer_token,
                                std::optional<std::string> bot_path, KeyBindings bindings, Window& win);

// While it lives, `session` is the match a window close leaves (run_connect_mode holds one over
// its frames).
struct LiveNetworkMatch {
    explicit LiveNetworkMatch(ConnectSession& session);
    ~LiveNetworkMatch();
    LiveNetworkMatch(const LiveNetworkMatch&) = delete;
    LiveNetworkMatch& operator=(const LiveNetworkMatch&) = delete;
};

// The way out from inside a match's frame: the live match, if any, leaves the server as Resign
// does (leave_connect_session, bounded by LEAVE_FLUSH_BOUND_S).
void leave_live_network_match();

}  // namespace quill
