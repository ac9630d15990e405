// Live matches list: pick a match to spectate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/ui.h"
#include "ui/retry_backoff.h"
#include "web/live_matches.h"
#include "web/request_thread.h"

namespace quill {

struct SpectateScreenState {
    struct Loading {};
    struct Loaded {
        std::vector<OrchestratorMatch> matches;
    };
    struct Error {
        std::string message;
    };
    using Variant = std::variant<Loading, Loaded, Error>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::remove_cvref_t<T>, SpectateScreenState>)
    SpectateScreenState(T&& t) : v(std::forward<T>(t)) {}
    SpectateScreenState() : v(Loading{}) {}
};

struct SpectateConnectState {
    SpectateScreenState screen;
    uint32_t frame_counter = 0;
    bool loaded = false;
    bool refresh_due = false;  // a refresh fell due and waits for the back-off
    RetryBackoff retry;        // after a failed fetch
    // The list request on its way; at most one at a time. Leaving the screen cancels it.
    std::optional<RequestAnswer<std::vector<OrchestratorMatch>>> list_request;
};

struct SpectateConnectResult {
    struct Stay {};
    struct Back {};
    struct Watch {
        std::string ws_url;
        std::string match_id;
    };
    using Variant = std::variant<Stay, Back, Watch>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::remove_cvref_t<T>, SpectateConnectResult>)
    SpectateConnectResult(T&& t) : v(std::forward<T>(t)) {}
};

// Asks for the live list until one answer is a list, then every 180 frames; after a failure the
// next ask waits its back-off (the error says when; "Retry now" asks at once), and a failed
// refresh shows its error until the next one succeeds. The request runs on its own thread and
// its answer is taken by the frame that finds it; while it waits no other is sent.
SpectateConnectResult update_spectate_connect(SpectateConnectState& s, Ui& ui);

}  // namespace quill
