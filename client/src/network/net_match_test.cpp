// The match frame's pieces: frame time, snapshot intake, the bot's ticks, Escape, the camera, set-up.
#include "network/net_match.h"

#include <gtest/gtest.h>

#include "core/stuck_test_fixture.h"
#include "hud/top_bar.h"
#include "network/net_test_support.h"
#include "network/net_transport.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

// A log sink that drops every line, for the calls whose output these tests do not check.
const LineLog QUIET = [](const std::string&) {};

// Builds a match on the map regenerate_match_map gives for 7 and `seats`, with seat 1 as the
// controlled player, no bot script and a last-snapshot time of 50; its log lines are dropped.
NetMatch bare_match(uint8_t seats = 2) {
    Mirror mirror{RemoteGameView(regenerate_match_map(7, seats), seats), std::nullopt};
    return set_up_net_match(std::move(mirror), seats, 1, std::nullopt, std::nullopt, 50.0, [](const std::string&) {});
}

// Encodes a GameStateMessage at `tick` with one full-health unit of player 1 per id, at x = 100 +
// tick, so tick 10 puts each unit at (110, 200); with no ids the snapshot holds no units.
std::vector<uint8_t> snapshot_bytes(uint64_t tick, std::vector<uint32_t> unit_ids = {}) {
    GameStateMessage m;
    m.tick = tick;
    for (uint32_t id : unit_ids) {
        EntityState e;
        e.id = id;
        e.owner = 1;
        e.x = 100.0f + static_cast<float>(tick);
        e.y = 200.0f;
        e.hp = 100;
        e.max_hp = 100;
        m.entities.push_back(e);
    }
    return encode_game_state_message(m);
}

// 0.5 s is capped to 0.1, 0.1 stays at the cap and 0.016 passes through; each case also opens a
// transport on a silent port and runs one frame.
TEST(NetFrameDt, IsCappedAtATenthOfASecond) {
    const struct { float frame_time; float dt; } cases[] = {{0.5f, 0.1f}, {0.1f, 0.1f}, {0.016f, 0.016f}};
    net_test::SilentPort port;
    const KeyBindings keys = KeyBindings::defaults();
    const std::optional<std::string> bearer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_time);
        EXPECT_EQ(net_frame_dt(c.frame_time), c.dt);
        // A match frame moves the transport clock by the capped time, whatever the frame took.
        std::string token = net_test::token_for(port.port());
        Result<NetTransport> transport = NetTransport::open(token, 1000.0);
        ASSERT_TRUE(transport) << transport.message();
        NetMatch m = bare_match();
        double clock = 1000.0;
        // The link refers to `clock`, so the check after the frame reads the value the frame
        // advanced it to.
        NetLink link{*transport, clock, 1, keys, "", bearer, QUIET};
        Ui ui;
        ui.frame_time = c.frame_time;
        EXPECT_EQ(run_net_match_frame(m, link, ui, 51.0), NetFrameEnd::Continue);
        EXPECT_EQ(clock, 1000.0 + static_cast<double>(c.dt));
    }
}

// Twenty snapshots into a buffer of eight leave ticks 13 through 20, oldest at the front.
TEST(ReceiveSnapshot, KeepsTheLastEightForInterpolation) {
    NetMatch m = bare_match();
    for (uint64_t tick = 1; tick <= 20; ++tick) EXPECT_TRUE(receive_snapshot(m, snapshot_bytes(tick, {5}), 51.0, QUIET));
    ASSERT_EQ(m.buffer.snapshots().size(), 8u);
    EXPECT_EQ(m.buffer.snapshots().front().tick, 13u);
    EXPECT_EQ(m.buffer.snapshots().back().tick, 20u);
}

TEST(ReceiveSnapshot, OlderSnapshotsAreDroppedBeforeStatisticsAndMirror) {
    NetMatch m = bare_match();
    EXPECT_TRUE(receive_snapshot(m, snapshot_bytes(10, {5}), 51.0, QUIET));
    EXPECT_EQ(m.mirror.view.tick(), 10u);
    ASSERT_EQ(m.mirror.view.units().size(), 1u);

    // A full snapshot of tick 9 without unit 5 would remove it; it never gets that far.
    EXPECT_FALSE(receive_snapshot(m, snapshot_bytes(9), 51.1, QUIET));
    // Only the tick-10 snapshot counts: the older one changes neither the count, the last tick,
    // the buffer nor the units.
    EXPECT_EQ(m.stats.received, 1u);
    EXPECT_EQ(m.stats.last_tick, 10u);
    EXPECT_EQ(m.buffer.snapshots().size(), 1u);
    EXPECT_EQ(m.mirror.view.units().size(), 1u);

    // The same tick again is applied (and counted) but not buffered twice.
    EXPECT_TRUE(receive_snapshot(m, snapshot_bytes(10, {5, 6}), 51.2, QUIET));
    EXPECT_EQ(m.stats.received, 2u);
    EXPECT_EQ(m.mirror.view.units().size(), 2u);
    EXPECT_EQ(m.buffer.snapshots().size(), 1u);

    // Three bytes that do not decode are refused without touching the count, and last_size still
    // holds the size of the last applied snapshot.
    const std::vector<uint8_t> garbage = {1, 2, 3};
    EXPECT_FALSE(receive_snapshot(m, garbage, 51.3, QUIET));
    EXPECT_EQ(m.stats.received, 2u);
    EXPECT_EQ(m.stats.last_size, snapshot_bytes(10, {5, 6}).size());
}

// bot_acts_on keeps the last tick seen in `last` and is true only for a tick that differs from it
// and is a multiple of four; with nothing seen yet, tick 0 counts as changed.
TEST(BotActsOn, ChangedTicksDivisibleByFour) {
    const struct {
        const char* name;
        std::vector<uint32_t> ticks;
        std::vector<bool> acts;
    } cases[] = {
        {"3, 5, 8 acts at 8 only", {3, 5, 8}, {false, false, true}},
        {"the same tick twice acts once", {8, 8, 12}, {true, false, true}},
        {"tick 0 counts as changed at first", {0, 0, 1}, {true, false, false}},
        {"a skipped multiple is never made up", {7, 9, 10, 12}, {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh `last` per case, so each sequence starts as if no tick had been seen.
        std::optional<uint32_t> last;
        for (size_t i = 0; i < c.ticks.size(); ++i) EXPECT_EQ(bot_acts_on(last, c.ticks[i]), c.acts[i]) << i;
    }
}

// The cases give Escape's order: a manual unit selection or a building is cleared first; otherwise
// a shown result returns true to leave; otherwise pause toggles. A default selection of every own
// unit survives Escape, and the building is cleared in every case.
TEST(NetEscape, SelectionFirstThenResultThenPause) {
    const struct {
        const char* name;
        bool manual;
        bool units;
        bool building;
        bool result;
        bool paused_before;
        bool leave;
        bool paused_after;
        bool selection_left;
    } cases[] = {
        {"chosen units are only deselected", true, true, false, false, false, false, false, false},
        {"a building is only deselected", false, false, true, true, false, false, false, false},
        {"every own unit by default: pause", false, true, false, false, false, false, true, true},
        {"nothing selected: pause", false, false, false, false, false, false, true, false},
        {"again: resume", false, false, false, false, true, false, false, false},
        {"result shown: leave", false, true, false, true, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetMatch m = bare_match();
        m.pc.manual_selection = c.manual;
        if (c.units) m.pc.selected_units = {1, 2};
        if (c.building) m.pc.selected_building = 9;
        // Both are set before each Escape so the checks can see which cases clear them: only a
        // manual selection or a building does.
        m.pc.attack_move_armed = true;
        m.pc.inspected = 4;
        if (c.result) m.result_text = "P2 wins!";
        m.paused = c.paused_before;
        EXPECT_EQ(handle_net_escape(m), c.leave);
        EXPECT_EQ(m.paused, c.paused_after);
        EXPECT_EQ(!m.pc.selected_units.empty(), c.selection_left);
        EXPECT_FALSE(m.pc.selected_building.has_value());
        const bool cleared = c.manual || c.building;
        EXPECT_EQ(m.pc.attack_move_armed, !cleared);
        EXPECT_EQ(m.pc.inspected.has_value(), !cleared);
    }
}

// Each case moves a camera at (1000, 1000), zoom 0.5, for 0.1 s; a held arrow or a cursor less
// than 8 px from an edge pans 100 world units (792.5 counts as the bottom edge, 8 does not), and
// one wheel step changes zoom by 0.05.
TEST(NetCamera, KeysEdgesWheelAndClamp) {
    const KeyBindings kb = KeyBindings::defaults();
    const struct {
        const char* name;
        Key held;
        float mx, my, wheel;
        float want_dx, want_dy, want_zoom;
    } cases[] = {
        {"up arrow", Key::Up, 600, 400, 0, 0, -100, 0.5f},
        {"right arrow", Key::Right, 600, 400, 0, 100, 0, 0.5f},
        {"top edge", Key::Unknown, 600, 7.9f, 0, 0, -100, 0.5f},
        {"left edge", Key::Unknown, 7.5f, 400, 0, -100, 0, 0.5f},
        {"bottom edge", Key::Unknown, 600, 792.5f, 0, 0, 100, 0.5f},
        {"8 px from the edge is not within", Key::Unknown, 8, 400, 0, 0, 0, 0.5f},
        {"wheel up", Key::Unknown, 600, 400, 1, 0, 0, 0.55f},
        {"wheel down", Key::Unknown, 600, 400, -1, 0, 0, 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui;
        testing_ui::hover(ui, c.mx, c.my);
        if (c.held != Key::Unknown) press_key(ui.input, c.held, false);
        ui.input.wheel_y = c.wheel;
        Camera cam{1000.0f, 1000.0f, 0.5f, 160.0f};
        move_net_camera(cam, ui, kb, 0.1f);  // 500 px/s at zoom 0.5: 100 world units
        EXPECT_FLOAT_EQ(cam.x, 1000.0f + c.want_dx);
        EXPECT_FLOAT_EQ(cam.y, 1000.0f + c.want_dy);
        EXPECT_FLOAT_EQ(cam.zoom, c.want_zoom);
    }
    // From x = 10 at zoom 0.05 a 0.1 s left pan moves 500 * 0.1 / 0.05 = 1000 units, far past 0,
    // and x is clamped to exactly 0.
    Ui ui;
    testing_ui::hover(ui, 600, 400);
    press_key(ui.input, Key::Left, false);
    Camera cam{10.0f, 2490.0f, 0.05f, 160.0f};
    move_net_camera(cam, ui, kb, 0.1f);
    EXPECT_EQ(cam.x, 0.0f);
}

// With two seats and seat 1 controlled, the camera starts on base 1 at zoom 0.15, seat 1 is a
// local human, labels are P1 and P2, the snapshot clock starts at the set-up time and the buffer
// holds 8.
TEST(SetUpNetMatch, CameraOnTheSeatsBaseAndTheLocalHuman) {
    NetMatch m = bare_match(2);
    EXPECT_EQ(m.cam.x, m.mirror.view.map().bases[1].x);
    EXPECT_EQ(m.cam.y, m.mirror.view.map().bases[1].y);
    EXPECT_EQ(m.cam.zoom, 0.15f);
    EXPECT_EQ(m.cam.panel_height, 160.0f);
    EXPECT_EQ(m.pc.controlled_player, 1);
    EXPECT_TRUE(m.pc.local_humans[1]);
    EXPECT_EQ(m.labels, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(m.stats.last_snapshot_at, 50.0);
    EXPECT_EQ(m.buffer.max_len(), 8u);

    // One seat on a map that always has two bases; a seat beyond them looks at base 0.
    Mirror lone{RemoteGameView(regenerate_match_map(7, 1), 1), std::nullopt};
    const Position base0 = lone.view.map().bases[0];
    NetMatch far = set_up_net_match(std::move(lone), 1, 5, std::nullopt, std::nullopt, 0.0, [](const std::string&) {});
    EXPECT_EQ(far.cam.x, base0.x);
    // Labels follow the seat count, not the controlled seat.
    EXPECT_EQ(far.labels, (std::vector<std::string>{"P1"}));
}

// The seat's row says so too: the player, who gave a bot and so has no control of the seat, sees
// that nothing plays it.
TEST(SetUpNetMatch, ABotThatCannotStartLeavesALineAndNoBot) {
    // Collects the set-up log so the failure line can be checked.
    std::vector<std::string> lines;
    Mirror mirror{RemoteGameView(regenerate_match_map(7, 2), 2), std::nullopt};
    // Seat 0 gets a bot script path that does not exist.
    NetMatch m = set_up_net_match(std::move(mirror), 2, 0, std::nullopt, std::string("/nonexistent/bot.py"), 0.0,
                                  [&](const std::string& l) { lines.push_back(l); });
    // It starts on its worker and set-up never waits for it, but a script that is not there may
    // have failed already when set-up looks.
    if (m.bot) {
        // Waits no longer than the stuck limit for the worker to report, then settles the bot,
        // after which the failed bot must be gone.
        ASSERT_TRUE(m.bot->wait_started(test::STUCK_AFTER));
        settle_net_bot(m, 0, [&](const std::string& l) { lines.push_back(l); });
    }
    EXPECT_FALSE(m.bot.has_value());
    EXPECT_FALSE(m.pc.local_humans[0]);  // a bot script means no local human, started or not
    ASSERT_FALSE(lines.empty());
    // The last line names the script and starts the spawn-failure report.
    EXPECT_TRUE(lines.back().starts_with("[bot] failed to spawn '/nonexistent/bot.py': ")) << lines.back();

    net_test::SilentPort port;
    std::string token = net_test::token_for(port.port());
    Result<NetTransport> transport = NetTransport::open(token, 1000.0);
    ASSERT_TRUE(transport) << transport.message();
    double clock = 1000.0;
    const KeyBindings keys = KeyBindings::defaults();
    const std::optional<std::string> bearer;
    NetLink link{*transport, clock, 0, keys, "", bearer, QUIET};
    Ui ui;
    ui.frame_time = 0.016f;
    // A frame with the failed bot must still continue and draw the seat's row.
    EXPECT_EQ(run_net_match_frame(m, link, ui, 1.0), NetFrameEnd::Continue);
    // Looks for the exact row bot_seat_line gives seat 0 with the NotStarted note; its text must
    // start with the P1 label and the failure tag.
    const TextRun* row = testing_ui::find_text(
        ui.dl, bot_seat_line(m.mirror.view, 0, std::nullopt, BotSeatNote::NotStarted));
    ASSERT_NE(row, nullptr) << "no row says the seat's bot is not playing";
    EXPECT_EQ(row->text.rfind("P1  [BOT FAILED]  U:", 0), 0u);
}

}  // namespace
}  // namespace quill
