// Whole network matches against the scripted match server, in a headless window: a bot plays the
// seat through mulligan, pre-game betting and the match; the result panel asks the web stub once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>

#include "ai/bot_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "network/connect_session.h"
#include "network/net_test_support.h"
#include "platform/window.h"
#include "ui/ui_test_support.h"
#include "view/colliding_ids_test_support.h"
#include "web/request_test_support.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

double monotonic() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::unique_ptr<Window> headless_window() {
    WindowConfig cfg;
    cfg.headless = true;
    cfg.exit_on_close = false;
    std::string error;
    std::unique_ptr<Window> w = open_window(cfg, error);
    EXPECT_NE(w, nullptr) << error;
    return w;
}

bool has_text(const Ui& ui, std::string_view t) { return testing_ui::find_text(ui.dl, t) != nullptr; }

const std::string MOVE_BOT = std::string(QUILLROW_SOURCE_DIR) + "/tests/netserver/move_bot.py";

// A scripted match server, a headless window and a session connected to the server; members in
// the order they are torn down last to first.
class NetworkMatchWithServer : public ::testing::Test {
protected:
    void connect(const char* scenario, std::string match_id, std::optional<std::string> bearer,
                 std::optional<std::string> bot_script) {
        server_.emplace(std::vector<std::string>{"--scenario", scenario, "--max-seconds", "60", "--stuck-limit",
                                                 std::to_string(test::STUCK_AFTER_S)});
        ASSERT_TRUE(server_->started());
        const std::optional<nlohmann::json> hello = server_->wait_for_key("token", test::STUCK_AFTER_S);
        ASSERT_TRUE(hello.has_value());
        win_ = headless_window();
        ASSERT_NE(win_, nullptr);
        ConnectArgs args{(*hello)["token"].get<std::string>(), std::move(match_id), std::move(bearer),
                         KeyBindings::defaults(), std::move(bot_script)};
        s_ = start_connect_session(
            std::move(args), [this](const std::string& l) { lines_.push_back(l); }, 1.7e9, monotonic());
        ASSERT_TRUE(s_.has_value());
    }

    // Bots start on the tests' Python: a version manager's shim can take longer than a bot's
    // 10 s to answer its init line on a busy machine.
    const bot_test::ScopedEnv python_{"QUILLROW_PYTHON", python_for_tests().c_str()};
    std::optional<web_test::WebTestServer> web_;
    std::optional<net_test::MatchServer> server_;
    std::unique_ptr<Window> win_;
    std::vector<std::string> lines_;
    std::optional<ConnectSession> s_;
};

TEST_F(NetworkMatchWithServer, ABotPlaysTheSeatFromMulliganToResult) {
    web_test::WebTestServer& web = web_.emplace(false);
    web.reply("GET /api/bets?matchId=m%2042", 200,
              R"({"bets":[{"prediction":"{\"playerSlot\":1}","amount":30,"payout":0,"status":"lost"}]})");
    setenv("API_URL", (web.base() + "/api").c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(connect("bot", "m 42", std::string("bearer-7"), MOVE_BOT));
    net_test::MatchServer& server = *server_;
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;
    const std::vector<std::string>& lines = lines_;

    bool overlay_seen = false, betting_seen = false, result_seen = false, bets_seen = false;
    bool overlay_asked = false;
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    while (run_connect_frame(*s, win->ui, monotonic())) {
        const Ui& ui = win->ui;
        if (s->phase == ConnectPhase::InGame) {
            overlay_seen = overlay_seen || has_text(ui, "Server tick");
            // The server holds the mid-match round, then the result, until the test has seen each.
            if (!betting_seen && has_text(ui, "MID-GAME BETTING")) {
                betting_seen = true;
                EXPECT_TRUE(server.go_on());
            }
            const bool had_result = result_seen && bets_seen;
            result_seen = result_seen || has_text(ui, "P1 wins!");
            bets_seen = bets_seen || (has_text(ui, "Bet on P2") && has_text(ui, "-30"));
            if (s->match) web_test::settle_answer(s->match->bets.request);  // the next frame shows the bets
            if (!had_result && result_seen && bets_seen) {
                EXPECT_TRUE(server.go_on());
            }
            if (!overlay_asked) {
                inject_key(*win, Key::F3, true);
                inject_key(*win, Key::F3, false);
                overlay_asked = true;
            }
        }
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "the match did not end";
    }
    unsetenv("API_URL");

    EXPECT_EQ(s->outcome, ConnectOutcome::Left);  // the result was reached before the disconnect
    const std::vector<std::string> want = {
        "[connect] Connected",
        "[connect] Assigned player_id=0",
        "[connect] GameStart: seed=99, 2 players",
        "[connect] Mulligan phase started",
        "[connect] Betting round 1 started",
        "[connect] Betting round ended",
        "[bot] spawned '" + MOVE_BOT + "' for player 0",
        "[connect] Disconnected from server",
    };
    EXPECT_EQ(lines, want);
    EXPECT_TRUE(overlay_seen);
    EXPECT_TRUE(betting_seen);
    EXPECT_TRUE(result_seen);
    EXPECT_TRUE(bets_seen);

    const std::optional<nlohmann::json> result = server.wait_for_key("result", test::STUCK_AFTER_S);
    ASSERT_TRUE(result.has_value());
    const std::vector<std::string> messages = (*result)["messages"].get<std::vector<std::string>>();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "MulliganKeep");  // at once, with no update from the server
    EXPECT_EQ(messages[1], "CheckCall");
    EXPECT_TRUE((*result)["keep_before_any_update"].get<bool>());
    const nlohmann::json move = (*result)["first_move"];
    ASSERT_TRUE(move.is_object());
    EXPECT_EQ(move["unit_ids"], nlohmann::json::array({10}));
    EXPECT_EQ(move["x"], 1000.0);
    EXPECT_EQ(move["y"], 900.0);
    EXPECT_EQ(move["attack"], false);

    const std::vector<web_test::RecordedRequest> asked = web.take_requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].request_line, "GET /api/bets?matchId=m%2042 HTTP/1.1");
    EXPECT_EQ(asked[0].header("Authorization"), std::optional<std::string>("Bearer bearer-7"));
}

TEST_F(NetworkMatchWithServer, EndedBeforeStartKeepsListeningUntilAKey) {
    ASSERT_NO_FATAL_FAILURE(connect("early_end", "", std::nullopt, std::nullopt));
    net_test::MatchServer& server = *server_;
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;
    const std::vector<std::string>& lines = lines_;

    bool lobby_seen = false, draw_seen = false, winner_seen = false, key_sent = false;
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    while (run_connect_frame(*s, win->ui, monotonic())) {
        const Ui& ui = win->ui;
        // The server holds the lobby, then the draw, until the test has seen each.
        if (!lobby_seen && has_text(ui, "LOBBY") && has_text(ui, "Waiting for players... (1/2)")) {
            lobby_seen = true;
            EXPECT_TRUE(server.go_on());
        }
        if (!draw_seen && has_text(ui, "Draw!") && has_text(ui, "Press any key to return to menu")) {
            draw_seen = true;
            EXPECT_TRUE(server.go_on());
        }
        winner_seen = winner_seen || has_text(ui, "Team 3 wins!");
        if (winner_seen && !key_sent) {
            inject_key(*win, Key::Space, true);
            key_sent = true;
        }
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "the end screen was never left";
    }
    EXPECT_TRUE(lobby_seen);
    EXPECT_TRUE(draw_seen);
    EXPECT_TRUE(winner_seen);  // a later GameOver replaces the text shown
    EXPECT_EQ(s->outcome, ConnectOutcome::Left);
    EXPECT_EQ(lines, (std::vector<std::string>{"[connect] Connected", "[connect] Assigned player_id=0"}));
}

// The lobby waits for a second player that never comes: 300 s after connecting, by the clock the
// frames are given, the session gives up on GameStart.
TEST_F(NetworkMatchWithServer, ALobbyThatNeverStartsTimesOutAfterThreeHundredSeconds) {
    ASSERT_NO_FATAL_FAILURE(connect("early_end", "", std::nullopt, std::nullopt));
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;

    std::optional<double> connected_at;
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    for (;;) {
        const double now = monotonic();
        ASSERT_TRUE(run_connect_frame(*s, win->ui, now)) << "the connection ended";
        if (!connected_at && s->phase == ConnectPhase::PreGame) connected_at = now;
        if (has_text(win->ui, "Waiting for players... (1/2)")) break;
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "the lobby never showed";
    }
    ASSERT_TRUE(connected_at.has_value());
    next_frame(*win);
    const double clock_before = s->transport_clock;
    EXPECT_TRUE(run_connect_frame(*s, win->ui, *connected_at + 300.0));
    EXPECT_TRUE(has_text(win->ui, "Waiting for players... (1/2)"));
    EXPECT_EQ(s->transport_clock, clock_before + PRE_GAME_STEP_S);  // however long the frame took
    next_frame(*win);
    EXPECT_FALSE(run_connect_frame(*s, win->ui, *connected_at + 300.001));
    EXPECT_EQ(s->outcome, ConnectOutcome::Failed);
    EXPECT_EQ(lines_, (std::vector<std::string>{"[connect] Connected", "[connect] Assigned player_id=0",
                                                "[connect] Timed out waiting for GameStart"}));
}

TEST_F(NetworkMatchWithServer, ResignSendsTheLeaveMessageAlone) {
    ASSERT_NO_FATAL_FAILURE(connect("bot", "", std::nullopt, MOVE_BOT));
    net_test::MatchServer& server = *server_;
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;
    const std::vector<std::string>& lines = lines_;

    // In the match with the bot's units (all selected by default): Escape opens the pause menu,
    // then a click on Resign (centred 320 x 220 panel, button at +60, +131, 200 x 44).
    int stage = 0;
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    while (run_connect_frame(*s, win->ui, monotonic())) {
        // Once the bot, which starts on its worker, plays the seat.
        if (s->phase == ConnectPhase::InGame && stage == 0 && !s->match->mirror.view.units().empty() &&
            !s->match->bot_starting) {
            inject_key(*win, Key::Escape, true);
            inject_key(*win, Key::Escape, false);
            stage = 1;
        } else if (stage == 1 && s->match->paused) {
            inject_mouse_move(*win, 640.0f, 443.0f);
            inject_mouse_button(*win, MouseButton::Left, true);
            stage = 2;
        }
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "resigning did not end the match";
    }
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(s->outcome, ConnectOutcome::Left);
    EXPECT_EQ(lines.back().rfind("[bot] spawned", 0), 0u) << lines.back();  // nothing printed on the way out
    s.reset();  // the socket closes; nothing else is sent

    EXPECT_TRUE(server.wait_for_client("Leave", test::STUCK_AFTER_S)) << "Resign sends the Leave at once";
    server.poll_lines(0.5);
    for (const nlohmann::json& l : server.lines) {
        EXPECT_FALSE(l.contains("event") && l["event"] == "client disconnected") << "a disconnect packet followed Leave";
    }
}

// Leaving from outside the frames (the window closed) waits for the server's receipt of the Leave;
// a server that has stopped answering never gives it, and the wait ends at its bound, far short of
// the connection's 5 s time-out. The Leave went all the same: the server reads it once it goes on.
TEST_F(NetworkMatchWithServer, LeavingFromOutsideTheFramesWaitsForAStuckServerNoLongerThanItsBound) {
    ASSERT_NO_FATAL_FAILURE(connect("bot", "", std::nullopt, MOVE_BOT));
    net_test::MatchServer& server = *server_;
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;

    const double give_up = monotonic() + test::STUCK_AFTER_S;
    while (!(s->phase == ConnectPhase::InGame && !s->match->mirror.view.units().empty() && !s->match->bot_starting)) {
        ASSERT_TRUE(run_connect_frame(*s, win->ui, monotonic())) << "the connection ended";
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "the match never began";
    }
    ASSERT_TRUE(holds_a_seat(*s));
    ASSERT_TRUE(server.freeze());
    const double start = monotonic();
    const double clock_before = s->transport_clock;
    leave_connect_session(*s);
    const double took = monotonic() - start;
    // The leave moves the connection's clock on by the time it has spent stepping: the bound
    // (0.2 s) and one 5 ms step past it, which a busy machine may stretch, never by half a second.
    const double stepped = s->transport_clock - clock_before;
    ASSERT_TRUE(server.thaw());
    EXPECT_GE(stepped, LEAVE_FLUSH_BOUND_S) << "the leave did not wait for the server's receipt";
    EXPECT_LT(stepped, 0.2 + 0.5) << "the leave stepped past LEAVE_FLUSH_BOUND_S (0.2 s)";
    EXPECT_LT(took, 4.5) << "the way out waited for the connection's time-out";
    EXPECT_EQ(s->phase, ConnectPhase::Done);
    EXPECT_FALSE(holds_a_seat(*s));
    s.reset();

    EXPECT_TRUE(server.wait_for_client("Leave", test::STUCK_AFTER_S));
}

// The server numbers its 1,500 units so that times 0x9E3779B1 they give 1, 2, ..., 1,500: under
// a fixed multiplicative hash every one lands in the same run of the snapshot table's slots.
TEST_F(NetworkMatchWithServer, CollidingIdsFromTheServerKeepLookupsShort) {
    ASSERT_NO_FATAL_FAILURE(connect("colliding", "", std::nullopt, std::nullopt));
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;
    constexpr size_t UNITS = 1500;

    const double give_up = monotonic() + test::STUCK_AFTER_S;
    const auto full_pair = [&] {
        if (s->phase != ConnectPhase::InGame) return false;
        const std::deque<EntitySnapshot>& kept = s->match->buffer.snapshots();
        return kept.size() >= 2 && kept.back().size() == UNITS && kept[kept.size() - 2].size() == UNITS;
    };
    while (!full_pair()) {
        ASSERT_TRUE(run_connect_frame(*s, win->ui, monotonic())) << "the connection ended";
        next_frame(*win);
        ASSERT_LT(monotonic(), give_up) << "two whole snapshots never arrived";
    }
    EXPECT_EQ(s->match->mirror.view.units().size(), UNITS);
    const std::vector<uint32_t> ids = colliding_ids::against_multiplier32(0x9E3779B1u, UNITS);
    for (const EntitySnapshot& snap : s->match->buffer.snapshots()) {
        if (snap.size() != UNITS) continue;  // the first one may have come in before the match
        size_t total = 0;
        size_t longest = 0;
        for (const uint32_t id : ids) {
            ASSERT_NE(snap.find(id), nullptr) << id;
            total += snap.probes(id);
            longest = std::max(longest, snap.probes(id));
        }
        EXPECT_LE(static_cast<double>(total) / UNITS, 3.0) << "tick " << snap.tick;
        EXPECT_LE(longest, 60u) << "tick " << snap.tick;
    }
}

// 80 snapshots that each add 1,400 units and 100 events dated at tick 2^64 - 1: the mirror stops
// at its limits, says so once per snapshot that lost entities, and dates the events at their
// snapshots.
TEST_F(NetworkMatchWithServer, AFloodingServerIsHeldAtTheMirrorsLimits) {
    ASSERT_NO_FATAL_FAILURE(connect("flood", "", std::nullopt, std::nullopt));
    net_test::MatchServer& server = *server_;
    Window* win = win_.get();
    std::optional<ConnectSession>& s = s_;

    std::optional<uint32_t> final_tick;
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    for (;;) {
        ASSERT_TRUE(run_connect_frame(*s, win->ui, monotonic())) << "the connection ended";
        next_frame(*win);
        if (s->phase == ConnectPhase::InGame) {
            const RemoteGameView& view = s->match->mirror.view;
            ASSERT_LE(view.units().size(), MAX_MIRROR_ENTITIES);
            ASSERT_LE(view.events().size(), MAX_MIRROR_EVENTS);
            for (const GameEvent& e : view.events()) ASSERT_LE(e.tick, view.tick()) << e.text;
            if (final_tick && view.tick() == *final_tick) break;
        }
        if (!final_tick) {
            server.poll_lines(0.0);
            for (const nlohmann::json& l : server.lines) {
                if (l.is_object() && l.value("event", "") == "flood sent") final_tick = l["final_tick"].get<uint32_t>();
            }
        }
        ASSERT_LT(monotonic(), give_up) << "the flood's last snapshot never arrived";
    }

    const RemoteGameView& view = s->match->mirror.view;
    EXPECT_EQ(view.units().size(), MAX_MIRROR_ENTITIES);  // 112,000 sent; some snapshots may be lost
    EXPECT_EQ(view.events().size(), MAX_MIRROR_EVENTS);   // 8,000 sent, none older than 80 ticks
    for (const GameEvent& e : view.events()) {
        EXPECT_GE(e.tick, 1u);
        EXPECT_LT(e.tick, *final_tick);
    }

    const std::string prefix = "[connect] Snapshot ";
    const std::string suffix = " new entities past the client's limit of " + std::to_string(MAX_MIRROR_ENTITIES);
    std::set<std::string> ticks;
    size_t warnings = 0;
    for (const std::string& l : lines_) {
        if (l.rfind(prefix, 0) != 0) continue;
        warnings += 1;
        EXPECT_TRUE(l.size() > suffix.size() && l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) << l;
        ticks.insert(l.substr(prefix.size(), l.find(':') - prefix.size()));
    }
    EXPECT_GE(warnings, 1u);
    EXPECT_EQ(ticks.size(), warnings) << "more than one line for a snapshot";
}

}  // namespace
}  // namespace quill
