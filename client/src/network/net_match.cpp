// A running network match: its state, its set-up from the pre-game, and one frame of it.
#include "network/net_match.h"

#include <algorithm>
#include <array>
#include <utility>

#include "control/player_input.h"
#include "core/bytes.h"
#include "control/spectator_clicks.h"
#include "hud/bottom_panel.h"
#include "hud/pause_menu.h"
#include "hud/top_bar.h"
#include "network/net_betting_panel.h"
#include "network/net_debug_overlay.h"
#include "network/net_draw.h"
#include "network/snapshot_intake.h"
#include "render/world_scene.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/player_labels.h"
#include "ui/service_urls.h"

namespace quill {
namespace {

// A translucent black that dims the whole window while a betting round is open.
constexpr Color BETTING_DIM = rgb255(0, 0, 0, 140);
// The pointer pans the camera when it is within this many pixels of a window edge.
constexpr float EDGE_PAN_PIXELS = 8.0f;
const SeatMap NO_SEAT_MAP = std::nullopt;  // network seats keep the colour of their own index

// The layers draw in order, each painting over the ones before: background, world, shots and
// markers, top bar, player stats, then the bottom HUD.
void draw_net_match(NetMatch& m, const NetLink& link, Ui& ui, float alpha) {
    const RemoteGameView& view = m.mirror.view;
    const std::span<const uint8_t> vis = view.vis_for_player(link.my_id);
    clear_background(ui, MATCH_BACKGROUND);
    const WorldScene scene{view, m.cam, m.pc, vis, link.my_id, NO_SEAT_MAP, m.memory, m.labels, alpha};
    draw_world_below_markers(ui, scene);
    draw_world_shots_and_markers(ui, scene);
    draw_top_bar(ui, view, false, 0, m.pc, NO_SEAT_MAP, 0.0, TickMode::Normal);
    std::array<BotSeatNote, MAX_PLAYERS> bot_notes{};
    // "& 7" keeps the seat index below 8. The not-started note is set second, so it replaces a
    // stopped note.
    if (m.bot.has_value() && m.bot->stopped()) bot_notes[link.my_id & 7] = BotSeatNote::Stopped;
    if (m.bot_not_started) bot_notes[link.my_id & 7] = BotSeatNote::NotStarted;
    draw_player_stats_overlay(ui, view, NO_SEAT_MAP, bot_notes);
    draw_bottom_hud(ui, view, m.pc, link.bindings, vis, NO_SEAT_MAP, m.labels);
}

}  // namespace

NetMatch set_up_net_match(Mirror mirror, uint8_t num_players, uint8_t my_id, std::optional<NetBettingState> betting,
                          const std::optional<std::string>& bot_script, double now, const LineLog& log) {
    NetMatch m(std::move(mirror));
    // The seat counts as a local human only when no bot script is given.
    m.pc.local_humans[my_id & 7] = !bot_script.has_value();
    m.pc.controlled_player = my_id;
    const std::vector<Position>& bases = m.mirror.view.map().bases;
    // A map with no bases leaves the camera at its default point.
    if (my_id < bases.size()) {
        m.cam.x = bases[my_id].x;
        m.cam.y = bases[my_id].y;
    } else if (!bases.empty()) {
        m.cam.x = bases[0].x;
        m.cam.y = bases[0].y;
    }
    m.cam.zoom = START_ZOOM;
    m.cam.panel_height = BOTTOM_PANEL_HEIGHT;
    if (bot_script) {
        // Starts on its worker: the window goes on drawing the match meanwhile.
        m.bot.emplace(*bot_script, my_id);
        m.bot_starting = true;
        // Settling at once logs the outcome if the start is already over. Otherwise the state is
        // Starting, and each frame settles it later.
        settle_net_bot(m, my_id, log);
    }
    m.labels = collect_player_labels(0, num_players);
    m.betting = std::move(betting);
    m.stats = new_snapshot_stats(now);
    return m;
}

void settle_net_bot(NetMatch& m, uint8_t my_id, const LineLog& log) {
    // Once bot_starting is false, this returns at once, so the spawned or failed line is logged
    // only once.
    if (!m.bot || !m.bot_starting) return;
    switch (m.bot->start_state()) {
        // An early return leaves bot_starting true, so the next frame asks again.
        case BotStartState::Starting: return;
        case BotStartState::Ready:
            log("[bot] spawned '" + m.bot->script() + "' for player " + std::to_string(my_id));
            break;
        case BotStartState::Failed:
            // The script and the error pass through printable_text before logging. After the bot
            // is dropped, bot_not_started marks the seat's row in the stats overlay.
            log("[bot] failed to spawn '" + printable_text(m.bot->script()) + "': " + printable_text(m.bot->start_error()));
            m.bot.reset();
            m.bot_not_started = true;
            break;
    }
    m.bot_starting = false;
}

// Example: a 0.5 s stall gives 0.1.
float net_frame_dt(float frame_time) { return std::min(frame_time, NET_MAX_FRAME_SECONDS); }

bool receive_snapshot(NetMatch& m, std::span<const uint8_t> bytes, double now, const LineLog& log) {
    return take_snapshot(m.mirror, m.buffer, m.stats, bytes, now, log);
}

bool bot_acts_on(std::optional<uint32_t>& last_bot_tick, uint32_t tick) {
    // An empty optional never equals a tick, so the first tick seen always passes. Ticks 8, 8, 9,
    // 12 give true, false, false, true.
    if (last_bot_tick == tick) return false;
    last_bot_tick = tick;
    return tick % NET_BOT_TICK_INTERVAL == 0;
}

bool handle_net_escape(NetMatch& m) {
    PlayerController& pc = m.pc;
    // Without a choice of the player's own, the selection is every own unit and comes back next
    // frame; counting it would keep Escape from ever reaching the result or the pause menu.
    const bool selected = pc.selected_building.has_value() || (pc.manual_selection && !pc.selected_units.empty());
    if (selected) {
        clear_selection(pc);
        return false;
    }
    // The match is left only when nothing is selected and the result is showing.
    if (m.result_text) return true;
    m.paused = !m.paused;
    return false;
}

void move_net_camera(Camera& cam, const Ui& ui, const KeyBindings& bindings, float dt) {
    const float mx = ui.input.mouse_x;
    const float my = ui.input.mouse_y;
    const auto held = [&](KeyAction a, Key arrow) { return action_down(ui, bindings, a) || key_down(ui, arrow); };
    // Each direction pans on its key binding, its arrow key, or the pointer near that edge.
    pan_camera(cam, held(KeyAction::CameraUp, Key::Up) || my < EDGE_PAN_PIXELS,
               held(KeyAction::CameraDown, Key::Down) || my > ui.height - EDGE_PAN_PIXELS,
               held(KeyAction::CameraLeft, Key::Left) || mx < EDGE_PAN_PIXELS,
               held(KeyAction::CameraRight, Key::Right) || mx > ui.width - EDGE_PAN_PIXELS, dt);
    // A positive wheel value zooms in and a negative one zooms out.
    if (ui.input.wheel_y > 0.0f || action_pressed(ui, bindings, KeyAction::ZoomIn)) zoom_camera_in(cam);
    if (ui.input.wheel_y < 0.0f || action_pressed(ui, bindings, KeyAction::ZoomOut)) zoom_camera_out(cam);
    clamp_camera(cam);
}

void send_leave(NetTransport& transport) {
    transport.send(cmsg::Leave{});
    // The packets are sent right after the Leave is queued, so it leaves before anything else is
    // queued.
    transport.send_packets();
}

void send_outbox(NetTransport& transport, Outbox& out) {
    for (const ClientMessage& m : out) transport.send(m);
    out.clear();
}

NetFrameEnd run_net_match_frame(NetMatch& m, NetLink& link, Ui& ui, double now) {
    NetTransport& t = link.transport;
    RemoteGameView& view = m.mirror.view;

    // The transport clock advances by the clamped dt, not by wall time.
    const float dt = net_frame_dt(ui.frame_time);
    link.transport_clock += dt;
    if (!t.update(link.transport_clock)) {
        link.log(t.end_line());
        // A connection that ends after the result counts as leaving, not as failing.
        return m.result_text ? NetFrameEnd::Left : NetFrameEnd::Failed;
    }

    // The control channel drains before snapshots, so result and betting changes from this frame's
    // messages take effect before drawing.
    while (std::optional<std::vector<uint8_t>> bytes = t.receive(CONTROL_CHANNEL)) {
        if (std::optional<SystemMessage> msg = decode_control_message(*bytes)) {
            handle_ingame_message({view, m.result_text, m.betting, m.labels, link.my_id}, *msg);
        }
    }

    bool any_snapshot = false;
    while (std::optional<std::vector<uint8_t>> bytes = t.receive(SNAPSHOT_CHANNEL)) {
        // The receive call comes before "||" so that each message is still taken after one has
        // returned true.
        any_snapshot = receive_snapshot(m, *bytes, now, link.log) || any_snapshot;
    }
    end_snapshot_drain(m.stats, any_snapshot, now);

    settle_net_bot(m, link.my_id, link.log);
    // The bot acts only after its start has settled. Its commands join the player's pending orders
    // and go out in the same outbox.
    if (m.bot && !m.bot_starting && bot_acts_on(m.last_bot_tick, view.tick())) {
        std::vector<PlayerCommand> batch = m.bot->tick_nonblocking_view(view);
        m.pc.pending.insert(m.pc.pending.end(), batch.begin(), batch.end());
    }

    // The outbox is filled again later if the betting panel queues messages.
    Outbox out;
    flush_orders(m.pc.pending, out);
    send_outbox(t, out);
    t.send_packets();

    update_selection_view(m.pc, view);
    tick_controller_timers(m.pc, dt);

    // Escape is handled after this frame's orders have been sent. Leaving returns before anything
    // is drawn.
    if (key_pressed(ui, Key::Escape) && handle_net_escape(m)) return NetFrameEnd::Left;
    if (key_pressed(ui, Key::F3)) m.debug_overlay = !m.debug_overlay;

    const bool round_open = m.betting && !m.betting->round_over;
    // The camera and input are frozen while a betting round is open or the game is paused.
    if (!round_open && !m.paused) {
        move_net_camera(m.cam, ui, link.bindings, dt);
        // After the result or game over, clicks are handled as a spectator's and issue no orders.
        if (m.result_text || view.is_game_over()) {
            handle_spectator_clicks(view, m.pc, m.cam, ui);
        } else {
            handle_player_input(view, m.pc, m.cam, link.bindings, ui);  // sent with the next frame
        }
    }

    update_fog_memory(m.memory, view, view.vis_for_player(link.my_id), link.my_id);
    // The buffer is applied with this frame's alpha before drawing, so the world drawn is the
    // interpolated one.
    const float alpha = interpolation_alpha(m.stats, now);
    m.buffer.apply_to_view(view, alpha);

    draw_net_match(m, link, ui, alpha);
    if (m.bot_starting) draw_centred_text(ui, "Starting bots...", ui.height / 2.0f, 24.0f, TEXT_WHITE);

    if (m.result_text) {
        // This is called every frame while the result shows, and the panel draws whatever m.bets
        // holds.
        request_bets_once(m.bets, api_url(), link.match_id, link.bearer);
        draw_net_result_panel(ui, *m.result_text, m.labels, m.bets);
    }

    // The pause menu draws over the result panel.
    if (m.paused) {
        const PauseMenuChoice choice = draw_pause_menu(ui);
        if (choice == PauseMenuChoice::Resume) m.paused = false;
        if (choice == PauseMenuChoice::Resign) {
            send_leave(t);
            return NetFrameEnd::Left;
        }
    }

    if (m.betting && !m.betting->round_over) {
        fill_rect(ui.dl, 0.0f, 0.0f, ui.width, ui.height, BETTING_DIM);
        // The panel queues messages into out. send_outbox only queues them, and the next frame's
        // send_packets sends them.
        draw_net_betting_panel(ui, *m.betting, out, link.my_id, nullptr, false);
        send_outbox(t, out);
    }

    // Drawn last, so the overlay lies above every panel.
    if (m.debug_overlay) {
        draw_net_debug_overlay(ui, m.stats.intervals_ms, m.stats.missed_ticks, m.stats.received, m.stats.last_size,
                               m.stats.last_tick, frames_per_second(ui.frame_time),
                               ms_since_last_snapshot(m.stats, now));
    }
    return NetFrameEnd::Continue;
}

}  // namespace quill
