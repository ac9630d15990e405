// One spectator visit of a live match: waiting for the feed's first frame, then watching it
// mirrored in a RemoteGameView with the bet panel and the overlays, until the viewer leaves.
//
// The step function takes the frame's instant from its caller, so tests drive the 45-second
// deadline, the interpolation and the end box's delay with a clock of their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control/camera.h"
#include "control/fog_memory.h"
#include "control/player_controller.h"
#include "io/spectator_frame.h"
#include "platform/ui.h"
#include "spectator/bet_panel_state.h"
#include "spectator/channel.h"
#include "spectator/feed.h"
#include "spectator/feed_drain.h"
#include "ui/key_bindings.h"
#include "view/remote_view.h"

namespace quill {

using VisitClock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds FIRST_FRAME_DEADLINE{45};
inline constexpr std::chrono::milliseconds END_OVERLAY_DELAY{1500};
inline constexpr float SERVER_TICKS_PER_SECOND = 24.0f;
inline constexpr float MAX_FRAME_SECONDS = 0.1f;
// After this long without a frame the watching screen says it is waiting for the feed.
inline constexpr std::chrono::seconds FEED_QUIET_NOTICE{3};

struct SpectatorVisit {
    std::string feed_url;
    Receiver<std::vector<uint8_t>> feed;  // whole payloads of the feed's binary messages
    FeedHandle feed_handle;               // ends the feed's connection when the visit goes
    // Why the feed ended before its first frame: shown in place of the connecting text until
    // Escape, the first-frame deadline no longer running.
    std::optional<std::string> ended_early;
    BettingPanelState panel;
    std::unique_ptr<RemoteGameView> view;  // none until the first accepted frame
    std::optional<uint64_t> last_map_seed;
    uint8_t phase = 0;
    std::optional<SpectatorBettingState> betting;
    VisitClock::time_point deadline;
    bool watching = false;
    uint32_t frame_counter = 0;
    size_t num_players = 0;  // the betting overlay's row count, taken when watching began
    std::vector<std::string> player_names;
    std::vector<int32_t> player_bankrolls;
    PlayerController controller;
    Camera camera;
    FogMemory fog_memory;
    std::vector<uint8_t> visibility;
    VisitClock::time_point last_frame_at;
    std::optional<VisitClock::time_point> ended_at;
    // Why the feed ended, when an error or the server's close with a code or reason ended it
    // (empty for a plain close): the end box shows it in place of the result.
    std::string feed_end_reason;
    bool end_overlay_shown = false;
    bool watch_another = false;
    std::optional<size_t> items_popup;
    std::string label;
};

// A visit reading `feed`, shown by its address while connecting; its panel bets on `match_id`
// through `api_url` with `token`. The first frame must arrive within 45 s of `now`.
SpectatorVisit start_spectator_visit(SpectatorFeed feed, std::string match_id, std::optional<std::string> token,
                                     std::string api_url, VisitClock::time_point now);

// One displayed frame: drains the feed, handles input and draws into ui. Returns none to stay,
// true for "Watch Another Game", false for everything else (Escape, also while connecting,
// "Main Menu", no first frame within the deadline, which also writes "[spectate] Timed out
// waiting for first frame"). A feed that ends before its first frame shows why at once and
// stays until Escape. On leaving, the feed's connection is ended from our side (as it is when
// the visit is dropped) and its receiving end, the view and the fog memory are released at once.
// Frames whose map seed differs from the one in effect start a new match; of all the seeds one
// display frame's messages bring, only the last is acted on (see take_feed).
std::optional<bool> update_spectator_visit(SpectatorVisit& visit, Ui& ui, const KeyBindings& bindings,
                                           VisitClock::time_point now);

// The fraction of a server tick (24 a second) since the last applied frame, within [0, 1]: how far
// units and projectiles are drawn from their previous positions toward the current ones.
float interpolation_alpha(VisitClock::time_point last_frame_at, VisitClock::time_point now);

// "SPECTATING  |  {phase}", with "  |  In-Game Pot: {pot}" while a betting state has a pot.
std::string spectator_top_label(uint8_t phase, const std::optional<SpectatorBettingState>& betting);

// The map a frame's seed and seat count regenerate: the Standard terrain at 2,500 x 2,500.
GameMap spectator_map(uint64_t map_seed, uint8_t num_players);

}  // namespace quill
