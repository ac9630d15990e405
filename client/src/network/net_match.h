// A running network match: its state, its set-up from the pre-game, and one frame of it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ai/bot_worker.h"
#include "control/camera.h"
#include "control/fog_memory.h"
#include "control/player_controller.h"
#include "network/line_log.h"
#include "network/net_result_panel.h"
#include "network/net_transport.h"
#include "network/server_messages.h"
#include "network/snapshot_buffer.h"
#include "network/snapshot_stats.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

inline constexpr size_t NET_SNAPSHOTS_KEPT = 8;
inline constexpr float NET_MAX_FRAME_SECONDS = 0.1f;
inline constexpr uint32_t NET_BOT_TICK_INTERVAL = 4;

struct NetMatch {
    explicit NetMatch(Mirror m) : mirror(std::move(m)) {}

    Mirror mirror;
    SnapshotBuffer buffer{NET_SNAPSHOTS_KEPT};
    PlayerController pc;
    Camera cam;
    FogMemory memory;
    std::optional<BotWorker> bot;
    bool bot_starting = false;              // the bot's start is not over (or not yet said)
    bool bot_not_started = false;           // the bot failed to start: its seat's row says so
    std::vector<std::string> labels;       // "P1".."Pn"
    std::optional<uint32_t> last_bot_tick;  // none until the first tick is seen
    std::optional<std::string> result_text;
    ResultBets bets;
    bool paused = false;
    bool debug_overlay = false;
    std::optional<NetBettingState> betting;
    SnapshotStats stats;
};

// What a match frame uses of the connection.
struct NetLink {
    NetTransport& transport;
    double& transport_clock;  // seconds; the frame moves it by its dt
    uint8_t my_id = 0;
    const KeyBindings& bindings;
    std::string_view match_id;
    const std::optional<std::string>& bearer;
    const LineLog& log;
};

// Moves the mirror in and builds the rest: controller for `my_id` (a local human only without a
// bot), camera on the seat's base (base 0 when the map has fewer) at zoom 0.15, the bot when a
// script is given (a failed start prints its line and the match goes on without), labels,
// statistics from `now`. `my_id` is below 8 (Welcome guarantees it).
NetMatch set_up_net_match(Mirror mirror, uint8_t num_players, uint8_t my_id, std::optional<NetBettingState> betting,
                          const std::optional<std::string>& bot_script, double now, const LineLog& log);

enum class NetFrameEnd : uint8_t {
    Continue,
    Left,    // resign, Escape on the result, or the connection ending after the result
    Failed,  // the connection ended before the result
};

// One frame of the match (the caller yields afterwards); `now` is the monotonic clock in seconds.
NetFrameEnd run_net_match_frame(NetMatch& m, NetLink& link, Ui& ui, double now);

// The frame's pieces, in the order the frame runs them.

// The window's frame time, at most 0.1 s: a stalled process steps the transport by 0.1 s only.
float net_frame_dt(float frame_time);
// One message of the snapshot channel: decoded, dropped when older than the last one applied,
// counted, buffered, applied (entities past the mirror's limit leave a line). False when it was
// dropped.
bool receive_snapshot(NetMatch& m, std::span<const uint8_t> bytes, double now, const LineLog& log);
// Never blocks. Once the bot's start is over, says so once: "[bot] spawned '{}' for player {}",
// or "[bot] failed to spawn '{}': {}" and the match plays on without the bot.
void settle_net_bot(NetMatch& m, uint8_t my_id, const LineLog& log);

// Whether the bot acts on this tick: only when the tick changed since the last look, and then
// only on multiples of 4.
bool bot_acts_on(std::optional<uint32_t>& last_bot_tick, uint32_t tick);
// Escape: a selection is cleared first; else with the result shown the match is left; else the
// pause menu toggles. True when the match is to be left.
bool handle_net_escape(NetMatch& m);
// Arrow keys, the camera bindings and the window edges pan; the wheel or the zoom keys zoom;
// the camera point stays on the map.
void move_net_camera(Camera& cam, const Ui& ui, const KeyBindings& bindings, float dt);

// The farewell: Leave on the order channel and one send of the queued packets. It goes alone: a
// disconnect packet behind it would get it dropped unread.
void send_leave(NetTransport& transport);

// Queues each message on the order channel and empties the outbox.
void send_outbox(NetTransport& transport, Outbox& out);

}  // namespace quill
