// A spectator visit of a live match (runs its own frames).
#include "screens/spectate_mode.h"

#include <utility>

#include "spectator/feed.h"
#include "spectator/spectator_visit.h"
#include "ui/service_urls.h"

namespace quill {

// Keeps frames running until update_spectator_visit returns a value, then returns that value. Each
// pass updates the visit with the current clock time before next_frame, so a leave is seen before
// another frame is shown.
bool run_spectate_mode(std::string ws_url, std::string match_id, std::optional<std::string> bearer_token,
                       KeyBindings bindings, Window& win) {
    // The feed is started from ws_url first and handed to the visit, along with api_url() and the
    // visit's start time.
    SpectatorVisit visit = start_spectator_visit(start_spectator_feed(ws_url), std::move(match_id),
                                                 std::move(bearer_token), api_url(), VisitClock::now());
    for (;;) {
        // An empty optional means stay; any present bool ends the loop at once.
        if (const std::optional<bool> leave = update_spectator_visit(visit, win.ui, bindings, VisitClock::now())) {
            return *leave;
        }
        next_frame(win);
    }
}

}  // namespace quill
