#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ai/bot_test_fixture.h"
#include "ai/bot_worker.h"
#include "core/child_processes.h"
#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "network/net_test_support.h"
#include "network/server_messages.h"
#include "platform/window_test_support.h"
#include "screens/connect_mode.h"
#include "screens/update_required.h"
#include "screens/web_screen_test_support.h"
#include "spectator/bet_panel_state.h"
#include "spectator/feed.h"
#include "spectator/feed_test_server.h"
#include "ui/service_urls.h"
#include "ui/ui_test_support.h"
#include "core/background_threads.h"
#include "web/request_thread.h"
#include "web/web_test_server.h"

namespace quill {
namespace {

using namespace testing_ui;

TEST(MainLoop, StartsAtSignInWhichLeadsToTheMainMenu) {
    // Signed in offline: a cached sign-in without a token sends no request.
    web_screen_test::ScopedWorkingFolder folder;
    std::ofstream("auth_cache.json") << R"({"displayName":"Ada","token":null,"userId":"u-7"})";
    auto win = open_test_window();
    ASSERT_NE(win, nullptr);
    MainLoop app;
    const auto& login = std::get<AppState::Login>(app.state.v).state;
    EXPECT_TRUE(login.remember_me);
    EXPECT_FALSE(login.cache_checked);
    EXPECT_FALSE(login.password_focused);
    EXPECT_FALSE(app.user.has_value());
    dispatch_screen(app, *win);
    EXPECT_TRUE(holds<AppState::MainMenu>(app.state));
    ASSERT_TRUE(app.user.has_value());
    EXPECT_EQ(app.user->user_id, "u-7");
    EXPECT_EQ(app.user->display_name, "Ada");
    EXPECT_EQ(app.account_balance, 0);  // nothing to read without a token: 0, as documented
    EXPECT_FALSE(app.bearer_token.has_value());
    hover(win->ui, 0, 0);
    dispatch_screen(app, *win);
    ASSERT_FALSE(win->ui.dl.texts.empty());
    EXPECT_EQ(win->ui.dl.texts.back().text, "Ada ◈ 0");  // never "balance unknown": nothing failed
}

TEST(MainLoop, MainMenuFrameEndsWithTheUserLine) {
    auto win = open_test_window();
    ASSERT_NE(win, nullptr);
    MainLoop app;
    app.state = AppState::MainMenu{};
    app.user = SignedInUser{"u", "Ada"};
    app.account_balance = -5;
    hover(win->ui, 0, 0);
    dispatch_screen(app, *win);
    EXPECT_TRUE(holds<AppState::MainMenu>(app.state));
    ASSERT_FALSE(win->ui.dl.texts.empty());
    EXPECT_EQ(win->ui.dl.texts.back().text, "Ada ◈ -5");
}

TEST(MainLoop, ScreensReplaceTheState) {
    auto win = open_test_window();
    ASSERT_NE(win, nullptr);
    MainLoop app;
    app.state = AppState::MainMenu{};
    app.user = SignedInUser{"u", "Ada"};
    click(win->ui, 600, 0.42f * 800 + 62 + 25);  // Multiplayer
    dispatch_screen(app, *win);
    ASSERT_TRUE(holds<AppState::MultiplayerMenu>(app.state));
    click(win->ui, 600, 0.42f * 800 + 25);  // Join Game
    dispatch_screen(app, *win);
    ASSERT_TRUE(holds<AppState::PreQueue>(app.state));
    press(win->ui, Key::Escape);  // back from the join screen: the multiplayer menu
    dispatch_screen(app, *win);
    EXPECT_TRUE(holds<AppState::MultiplayerMenu>(app.state));
}

TEST(MainLoop, BackFromQueueAndLiveListGoesToMultiplayer) {
    auto win = open_test_window();
    ASSERT_NE(win, nullptr);
    // States own move-only parts (a match's bot workers), so each start is made anew.
    for (const bool queue : {true, false}) {
        MainLoop app;
        if (queue) app.state = AppState::Matchmaking{};
        else app.state = AppState::SpectateConnect{};
        press(win->ui, Key::Escape);
        dispatch_screen(app, *win);
        EXPECT_TRUE(holds<AppState::MultiplayerMenu>(app.state));
    }
}

TEST(MainLoop, LogOutForgetsTheAccountAndItsCache) {
    const auto cwd = std::filesystem::current_path();
    const TempDir dir;
    std::filesystem::current_path(dir.path());
    std::ofstream("auth_cache.json") << "{}";

    MainLoop app;
    app.state = AppState::Logout{};
    app.user = SignedInUser{"u", "Ada"};
    app.account_balance = 7;
    app.bearer_token = "t";
    perform_logout(app);
    EXPECT_FALSE(std::filesystem::exists("auth_cache.json"));
    EXPECT_FALSE(app.user || app.account_balance || app.bearer_token);
    const auto& login = std::get<AppState::Login>(app.state.v).state;
    EXPECT_FALSE(login.remember_me);
    EXPECT_TRUE(login.cache_checked);
    EXPECT_FALSE(login.password_focused);
    EXPECT_TRUE(login.email.empty() && login.password.empty() && login.status.empty());

    app.state = AppState::Logout{};
    perform_logout(app);  // no file this time: no trouble
    EXPECT_TRUE(holds<AppState::Login>(app.state));

    std::filesystem::current_path(cwd);
}

TEST(FrameCap, OnlyTheLocalMatchInNormalMode) {
    const auto in_mode = [](TickMode mode) {
        InGameState s;
        s.tick_mode = mode;
        return AppState::InGame{std::move(s)};
    };
    EXPECT_TRUE(frame_cap_applies(in_mode(TickMode::Normal)));
    EXPECT_FALSE(frame_cap_applies(in_mode(TickMode::Debug)));
    EXPECT_FALSE(frame_cap_applies(in_mode(TickMode::Uncapped)));
    EXPECT_FALSE(frame_cap_applies(AppState::MainMenu{}));
    EXPECT_FALSE(frame_cap_applies(AppState::Replay{}));
}

TEST(FrameCap, SleepsTwoMillisecondsShortThenSpins) {
    const struct { int64_t elapsed; int64_t sleep; int64_t spin_until; } cases[] = {
        {0, 14'666'667, 16'666'667},
        {5'000'000, 9'666'667, 16'666'667},
        {13'666'667, 1'000'000, 16'666'667},
        {13'666'668, 0, 16'666'667},
        {15'000'000, 0, 16'666'667},
        {16'666'667, 0, 16'666'667},
        {16'666'668, 0, 0},
        {17'000'000, 0, 0},
        {1'000'000'000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elapsed);
        const FrameCapPlan p = plan_frame_cap(c.elapsed);
        EXPECT_EQ(p.sleep_ns, c.sleep);
        EXPECT_EQ(p.spin_until_ns, c.spin_until);
    }
}

// The only test that publishes the process-wide notice.
TEST(MainLoop, UpdateNoticeReplacesAnyStateOnce) {
    MainLoop app;
    // A betting match the human is still playing: replacing it pays its pot to the opponent.
    InGameState match;
    match.game.num_players = 2;
    match.alive = {true, true};
    match.player_session_indices = std::vector<uint64_t>{0, 1};
    match.controller.local_humans[0] = true;
    match.pots = std::vector<Pot>{{{0, 1}, 400}};
    app.bankrolls = SessionBankrolls{{9800, 9800}, 2};
    app.state = AppState::InGame{std::move(match)};
    if (update_notice() == nullptr) {
        check_update_notice(app);
        EXPECT_TRUE(holds<AppState::InGame>(app.state));
        EXPECT_TRUE(publish_update_notice(UpdateNotice{"1.2.3", "https://example.invalid/u.zip"}));
    }
    EXPECT_FALSE(publish_update_notice(UpdateNotice{"9.9.9", ""}));  // set once
    quill::test::capture_stderr();
    check_update_notice(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "=== Bankroll updates: [9800, 10200] ===\n");
    ASSERT_TRUE(holds<AppState::UpdateRequired>(app.state));
    EXPECT_EQ(std::get<AppState::UpdateRequired>(app.state.v).state.version, "1.2.3");
    EXPECT_EQ(app.bankrolls->chips[0] + app.bankrolls->chips[1], 20000u);
    app.state = AppState::UpdateRequired{UpdateScreenState{"kept", {}, 0}};
    check_update_notice(app);  // the update screen is never replaced
    EXPECT_EQ(std::get<AppState::UpdateRequired>(app.state.v).state.version, "kept");
    {
        // A queue the update takes the player from is left first.
        web_test::WebTestServer service;
        const web_screen_test::ScopedEnvVar mm("MATCHMAKING_URL", service.base() + "/mm");
        service.reply("DELETE /mm/queue/leave", 200, "");
        MatchmakingState queued;
        queued.user_id = "u1";
        queued.joined = true;
        app.state = AppState::Matchmaking{std::move(queued)};
        check_update_notice(app);
        EXPECT_TRUE(holds<AppState::UpdateRequired>(app.state));
        ASSERT_TRUE(service.wait_for_requests(1));
        EXPECT_EQ(service.requests()[0].request_line, "DELETE /mm/queue/leave HTTP/1.1");
        EXPECT_EQ(service.requests()[0].body, R"({"userId":"u1"})");
        ASSERT_TRUE(end_background_threads());
    }
    // Once the player has gone on past a refused update, it does not come back.
    app.update_screen_left = true;
    app.state = AppState::MainMenu{};
    check_update_notice(app);
    EXPECT_TRUE(holds<AppState::MainMenu>(app.state));
}

// How the player ends the program: the window's close button, the terminal it runs in closed,
// SIGTERM or SIGINT (through SDL); or, leaving the program running, how a screen is left: the
// player's Escape, or an update taking over.
enum class WayOut : uint8_t { CloseButton, Hangup, Terminate, Interrupt, Escape, Update };

const char* way_out_name(WayOut how) {
    switch (how) {
        case WayOut::CloseButton: return "the close button";
        case WayOut::Hangup: return "SIGHUP";
        case WayOut::Terminate: return "SIGTERM";
        case WayOut::Interrupt: return "SIGINT";
        case WayOut::Escape: return "Escape";
        case WayOut::Update: return "an update";
    }
    return "?";
}

bool ends_the_program(WayOut how) { return how != WayOut::Escape && how != WayOut::Update; }

// In a forked child: the program's way out `how` (one that ends it), taken on the program's own
// window; coming back from it is a failure of the test.
[[noreturn]] void end_program_through(Window& win, WayOut how) {
    const int signal = how == WayOut::Hangup ? SIGHUP : how == WayOut::Terminate ? SIGTERM : SIGINT;
    if (how == WayOut::CloseButton) {
        inject_close(win);
    } else if (raise(signal) != 0) {
        std::_Exit(92);
    }
    next_frame(win);
    std::_Exit(91);  // the way out did not end the process
}

// In a forked child: closes the program's window from inside a frame, as a player does. The
// close ends the process; coming back from it is a failure of the test.
[[noreturn]] void close_program_window(MainLoop* app = nullptr, WayOut how = WayOut::CloseButton) {
    WindowConfig config = program_window_config(app);
    config.headless = true;
    std::string error;
    std::unique_ptr<Window> win = open_window(config, error);
    if (!win) std::_Exit(90);
    end_program_through(*win, how);
}

// In the forked child: on each of two lanes a write the service holds, with a leave (and a
// placed bet) waiting behind it to be finished, a read the service holds, and a feed the server
// has gone silent on are all in flight when the window is closed. The feed's last line shows its
// thread ended before the process did; the service's log, read after the process has ended,
// shows the leave and the bet were still sent.
void close_window_with_threads_running(web_test::WebTestServer& service, feed_test::FeedServer& feed) {
    const HttpRequest join = service.api_request(HttpMethod::Post, "/join");
    const HttpRequest leave = service.api_request(HttpMethod::Delete, "/leave");
    const HttpRequest sign_in = service.api_request(HttpMethod::Post, "/sign-in");
    const HttpRequest bet = service.api_request(HttpMethod::Post, "/bets");
    const HttpRequest read = service.api_request(HttpMethod::Get, "/held");
    const RequestLane queue;
    const RequestLane account;
    RequestAnswer<WebDone> joined = start_request<WebDone>([join] { return send_request(join); }, RequestRoute::write_on(queue, WhenDropped::Cancel, "join"));
    RequestAnswer<WebDone> left =
        start_request<WebDone>([leave] { return send_request(leave); }, RequestRoute::write_on(queue, WhenDropped::Finish, "leave"));
    RequestAnswer<WebDone> signed_in =
        start_request<WebDone>([sign_in] { return send_request(sign_in); }, RequestRoute::write_on(account, WhenDropped::Cancel, "sign-in"));
    RequestAnswer<WebDone> placed =
        start_request<WebDone>([bet] { return send_request(bet); }, RequestRoute::write_on(account, WhenDropped::Finish, "bet"));
    RequestAnswer<std::string> held = start_request<std::string>([read] { return fetch_text(read); }, RequestRoute::unordered_read());
    SpectatorFeed f = start_spectator_feed(feed.base());
    if (!service.wait_for_requests(3) || !feed_test::poll_until([&] { return f.frames.try_receive().value.has_value(); })) {
        std::_Exit(3);
    }
    if (left.answered_within(std::chrono::milliseconds(0)) || placed.answered_within(std::chrono::milliseconds(0))) {
        std::_Exit(6);  // neither may go before the write ahead of it has ended
    }
    close_program_window();
}

TEST(ProgramExitDeathTest, ClosingTheWindowEndsEveryThreadFirst) {
    web_test::WebTestServer service;
    for (const char* held : {"POST /api/join", "POST /api/sign-in", "GET /api/held"})
        service.route(held, nlohmann::json::array({{{"hold", "never"}}}));
    service.reply("DELETE /api/leave", 200, "");
    service.reply("POST /api/bets", 200, "{}");
    feed_test::FeedServer feed({"--mode", "silent-hold", "--size", "16"});
    ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
    GTEST_FLAG_SET(death_test_style, "fast");  // forked: the servers stay with this process
    EXPECT_EXIT(close_window_with_threads_running(service, feed), ::testing::ExitedWithCode(0),
                "\\[spectate\\] WebSocket reader exiting\n");
    // What the service received from the process that has ended (the child read the first
    // requests' lines itself): the leave and the bet as well.
    const auto received = [&](std::string_view line) {
        const auto& log = service.requests();
        return std::any_of(log.begin(), log.end(), [&](const auto& r) { return r.request_line == line; });
    };
    while (!(received("DELETE /api/leave HTTP/1.1") && received("POST /api/bets HTTP/1.1")) &&
           service.wait_for_requests(service.requests().size() + 1)) {
    }
    EXPECT_TRUE(received("DELETE /api/leave HTTP/1.1"));
    EXPECT_TRUE(received("POST /api/bets HTTP/1.1"));
    service.release("never");
}

// In the forked child, as the game runs: a match's bot (a local or a network match holds the
// same worker) answered its first observation and then stopped reading, with two helpers that
// left its group; the window is closed from inside a frame, the match never ended.
void close_window_with_a_bot_that_stopped_reading(const std::filesystem::path& gate, WayOut how) {
    // The bot and its helpers inherit standard error: not the pipe this test reads to its end.
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null_fd < 0 || dup2(null_fd, STDERR_FILENO) < 0) std::_Exit(2);
    adopt_orphaned_descendants();
    std::optional<BotWorker> bot(std::in_place,
                                 bot_test::launch("gate_bot.py", {"QUILLROW_TEST_GATE_DIR=" + gate.string(),
                                                                  "QUILLROW_TEST_HELPER=1"}),
                                 1);
    if (!bot->wait_started(bot_test::EVENT_WAIT) || bot->start_state() != BotStartState::Ready) std::_Exit(3);
    const RemoteGameView view(regenerate_match_map(7, 2), 2);
    (void)bot->tick_nonblocking_view(view);
    if (pid_written_to(gate / "answered_1") == 0) std::_Exit(4);
    close_program_window(nullptr, how);
}

// SIGHUP (the terminal closed) takes the close button's way out; its default action would end
// the game at once and leave the bot and its helpers running.
TEST(ProgramExitDeathTest, ClosingTheWindowEndsEveryBotAndItsHelpers) {
    for (const WayOut how : {WayOut::CloseButton, WayOut::Hangup}) {
        SCOPED_TRACE(way_out_name(how));
        TempDir gate;
        std::ofstream(gate.path() / "go") << "go";
        ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
        GTEST_FLAG_SET(death_test_style, "fast");  // forked: the folder is the one this test reads
        EXPECT_EXIT(close_window_with_a_bot_that_stopped_reading(gate.path(), how), ::testing::ExitedWithCode(0), "");
        for (const char* name : {"bot_1.pid", "helper_setsid_1.pid", "helper_orphan_1.pid"}) {
            const pid_t pid = pid_written_to(gate.path() / name);
            ASSERT_GT(pid, 0) << name;
            const bool gone = process_ended(pid);
            EXPECT_TRUE(gone) << name << " still runs";
            if (!gone) kill(pid, SIGKILL);  // never left behind by the test itself
        }
    }
}

// In the forked child: the player is queued when the window is closed.
void close_window_while_queued() {
    MainLoop app;
    MatchmakingState queued;
    queued.user_id = "u1";
    queued.joined = true;
    app.state = AppState::Matchmaking{std::move(queued)};
    close_program_window(&app);
}

TEST(ProgramExitDeathTest, ClosingTheWindowWhileQueuedLeavesTheQueue) {
    web_test::WebTestServer service;
    const web_screen_test::ScopedEnvVar mm("MATCHMAKING_URL", service.base() + "/mm");
    service.reply("DELETE /mm/queue/leave", 200, "");
    ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(close_window_while_queued(), ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_EQ(service.requests()[0].request_line, "DELETE /mm/queue/leave HTTP/1.1");
}

// The request an undo is tested against, as the player made it: a join of the queue, an accept
// of a found match (undone by a decline, then a leave), or a placed bet, which has no undo and
// must itself reach the service, once.
enum class FirstRequest : uint8_t { Join, Accept, Bet };

// What the service does with it when the player goes.
struct Meets {
    const char* name;
    nlohmann::json answer;  // its answer, "hold" set to the row's gate when `held`
    bool held;              // the player goes while it is on its way; else once its answer is taken
    bool second_bet = false;  // a second bet waits behind it on the account's lane, not yet sent
};

const std::vector<Meets>& service_answers(FirstRequest first) {
    static const std::vector<Meets> writes = {
        {"answered", {{"status", 200}, {"body", "{}"}}, false},
        {"held", {{"status", 200}, {"body", "{}"}}, true},
        {"answered 3 s late", {{"status", 200}, {"body", "{}"}, {"delay_s", 3}}, true},
        {"refused", {{"status", 500}}, false},
        {"cut short", web_test::cut_short("{}"), false},
    };
    static const std::vector<Meets> bets = {
        {"answered", {{"status", 200}, {"body", R"({"newBalance":950})"}}, false},
        {"held", {{"status", 200}, {"body", R"({"newBalance":950})"}}, true},
        {"answered 3 s late", {{"status", 200}, {"body", R"({"newBalance":950})"}, {"delay_s", 3}}, true},
        {"refused", {{"status", 409}, {"body", R"({"error":"betting closed"})"}}, false},
        {"cut short", web_test::cut_short(R"({"newBalance":950})"), false},
        // Sent only once the first is answered, after the way out: it needs the exit grace.
        {"answered 1 s late, a second bet behind it", {{"status", 200}, {"body", R"({"newBalance":950})"}, {"delay_s", 1}},
         true, true},
    };
    return first == FirstRequest::Bet ? bets : writes;
}

// The service's log of one row: the request, the way out, then the undo, in this order.
const std::vector<std::string>& undo_lines(FirstRequest first, bool second_bet = false) {
    static const std::vector<std::string> join = {"POST /mm/queue/join", "GET /way-out", "DELETE /mm/queue/leave"};
    static const std::vector<std::string> accept = {"POST /mm/queue/accept", "GET /way-out",
                                                    "POST /mm/queue/decline", "DELETE /mm/queue/leave"};
    static const std::vector<std::string> bet = {"POST /api/bets", "GET /way-out"};
    static const std::vector<std::string> bets = {"POST /api/bets", "GET /way-out", "POST /api/bets"};
    if (second_bet) return bets;
    return first == FirstRequest::Join ? join : first == FirstRequest::Accept ? accept : bet;
}

// How long after the way out the service must have the undo: the window's close, a signal and
// an update must not hold the player in a queue, and Escape may not either.
constexpr double UNDO_BOUND_S = 2.0;

// In a forked child: the program, signed in, makes `first` on its own window (a bet from a
// spectator's panel beside the menu), waits until the service has it (and, unless it is held,
// until its answer is taken), tells the service it is going (GET /way-out, answered before the
// way out is taken) and goes `how`. A way out that leaves the program running waits until the
// service has what it must get, then ends the process as the program does.
[[noreturn]] void go_while(web_test::WebTestServer& service, FirstRequest first, bool held, bool second_bet, WayOut how) {
    MainLoop app;
    app.user = SignedInUser{"u1", "Ann"};
    app.bearer_token = "tok";
    app.state = AppState::MainMenu{};
    WindowConfig config = program_window_config(&app);
    config.headless = true;
    std::string error;
    std::unique_ptr<Window> win = open_window(config, error);
    if (!win) std::_Exit(90);
    const std::optional<size_t> earlier = service.received_count();  // of earlier rows
    if (!earlier) std::_Exit(2);
    std::optional<BettingPanelState> panel;
    if (first == FirstRequest::Bet) {
        panel = new_betting_panel("m1", "tok", api_url());
        place_bet(*panel, 0, 50);
        if (!service.wait_until_received(*earlier + 1)) std::_Exit(3);
        if (second_bet) place_bet(*panel, 1, 50);
        if (!held && !test::poll_until([&] {
                collect_panel_answers(*panel);
                return !panel->pending_place;
            })) {
            std::_Exit(4);
        }
    } else {
        MatchmakingState queue;
        queue.user_id = "u1";
        queue.display_name = "Ann";
        queue.status = "Searching for a game...";
        if (first == FirstRequest::Accept) {  // the queue has found a match
            queue.joined = true;
            queue.pending_match_id = "p9";
            queue.match_countdown = 30.0f;
        }
        app.state = AppState::Matchmaking{std::move(queue)};
        const MatchmakingState& s = std::get<AppState::Matchmaking>(app.state.v).state;
        const Ui& ui = win->ui;
        if (first == FirstRequest::Accept) click(win->ui, ui.width / 2.0f - 90.0f, 0.38f * ui.height + 128.0f);
        dispatch_screen(app, *win);
        if (first == FirstRequest::Accept && !s.accept_request) std::_Exit(5);
        next_frame(*win);
        if (!service.wait_until_received(*earlier + 1)) std::_Exit(3);
        const auto taken = [&] { return first == FirstRequest::Join ? s.join_sent : !s.accept_request; };
        if (!held && !test::poll_until([&] {
                dispatch_screen(app, *win);
                next_frame(*win);
                return taken();
            })) {
            std::_Exit(4);
        }
    }
    HttpRequest way_out;
    way_out.url = service.base() + "/way-out";
    if (!send_request(way_out)) std::_Exit(6);
    const size_t told = service.received_count().value_or(0);
    if (ends_the_program(how)) end_program_through(*win, how);
    panel.reset();  // the spectator is left
    if (how == WayOut::Escape) {
        press(win->ui, Key::Escape);
        dispatch_screen(app, *win);
    } else {
        if (update_notice() == nullptr) (void)publish_update_notice(UpdateNotice{"1.2.3", ""});
        check_update_notice(app);
    }
    if (holds<AppState::Matchmaking>(app.state)) std::_Exit(7);
    // The undo's own lines, or twice their bound: one later than that fails the parent's check
    // of when they came whether this waits for it or not (what is on its way still gets its exit
    // grace), and a missing one fails it within the test's time.
    const size_t undo = undo_lines(first, second_bet).size() - 2;
    (void)service.wait_until_received(told + undo, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                       std::chrono::duration<double>(2 * UNDO_BOUND_S)));
    std::_Exit(end_threads_before_exit(0));
}

// One table of rows: every answer the service gives `first` x every way out. The service's own
// log, read after the child has ended, holds the request, the way out and the undo in this
// order, the undo within UNDO_BOUND_S of the way out, and nothing else of them (no second bet).
void check_undo_at_every_way_out(FirstRequest first) {
    web_test::WebTestServer service;
    const web_screen_test::ScopedEnvVar api("API_URL", service.api());
    const web_screen_test::ScopedEnvVar mm("MATCHMAKING_URL", service.base() + "/mm");
    service.reply("GET /way-out", 200, "");
    service.reply("GET /after", 200, "");
    service.reply("DELETE /mm/queue/leave", 200, "");
    service.reply("POST /mm/queue/decline", 200, "");
    service.reply("GET /mm/queue/ready/u1", 200, R"({"status":"waiting"})");
    const std::string route = first == FirstRequest::Join     ? "POST /mm/queue/join"
                              : first == FirstRequest::Accept ? "POST /mm/queue/accept"
                                                              : "POST /api/bets";
    int row = 0;
    for (const Meets& meets : service_answers(first)) {
        for (const WayOut how : {WayOut::Escape, WayOut::CloseButton, WayOut::Terminate, WayOut::Interrupt,
                                 WayOut::Hangup, WayOut::Update}) {
            SCOPED_TRACE(std::string(meets.name) + ", then " + way_out_name(how));
            const std::string gate = "row " + std::to_string(++row);
            const std::vector<std::string>& wanted = undo_lines(first, meets.second_bet);
            nlohmann::json answer = meets.answer;
            if (meets.held && !answer.contains("delay_s")) answer["hold"] = gate;
            service.route(route, nlohmann::json::array({answer}));
            const size_t before = service.requests().size();
            ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier rows
            GTEST_FLAG_SET(death_test_style, "fast");  // forked: the server stays with this process
            EXPECT_EXIT(go_while(service, first, meets.held, meets.second_bet, how), ::testing::ExitedWithCode(0), "");
            // What the service got of the ended child, which sent all of it before it ended; this
            // process's own request comes after it.
            const auto lines = [&] {
                std::vector<web_test::RecordedRequest> out;
                const auto& log = service.requests();
                for (size_t i = before; i < log.size(); ++i) {
                    const std::string line = log[i].request_line.substr(0, log[i].request_line.rfind(' '));
                    if (line == "GET /after") break;
                    if (std::find(wanted.begin(), wanted.end(), line) != wanted.end() || line == route) {
                        out.push_back(log[i]);
                        out.back().request_line = line;
                    }
                }
                return out;
            };
            HttpRequest after;
            after.url = service.base() + "/after";
            ASSERT_TRUE(send_request(after));
            ASSERT_TRUE(test::poll_until([&] {
                const auto& log = service.requests();
                return !log.empty() && log.back().request_line == "GET /after HTTP/1.1";
            }));
            const std::vector<web_test::RecordedRequest> got = lines();
            std::vector<std::string> order;
            for (const auto& r : got) order.push_back(r.request_line);
            EXPECT_EQ(order, wanted) << "what must reach the service at a way out gets EXIT_GRACE (2 s) to, once";
            const auto at = std::find(order.begin(), order.end(), "GET /way-out");
            if (at != order.end()) {
                const double way_out_at = got[static_cast<size_t>(at - order.begin())].at_s;
                for (auto it = at + 1; it != order.end(); ++it) {
                    const double late = got[static_cast<size_t>(it - order.begin())].at_s - way_out_at;
                    EXPECT_LE(late, UNDO_BOUND_S) << *it << " reached the service " << late
                                                  << " s after the way out; the bound is " << UNDO_BOUND_S << " s";
                }
            }
            service.release(gate);
        }
    }
}

// The queue's join is on its way, or answered, when the player goes: the service gets the leave
// at once, after the join, however it answers the join.
TEST(ProgramExitDeathTest, AJoinIsLeftAtOnceAtEveryWayOut) { check_undo_at_every_way_out(FirstRequest::Join); }

// The player has accepted a found match: the accept is declined, then the queue left, at once,
// however the service answers the accept.
TEST(ProgramExitDeathTest, AnAcceptIsDeclinedThenLeftAtOnceAtEveryWayOut) {
    check_undo_at_every_way_out(FirstRequest::Accept);
}

// A placed bet has no undo: it reaches the service once, however the service answers it.
TEST(ProgramExitDeathTest, APlacedBetReachesTheServiceOnceAtEveryWayOut) {
    check_undo_at_every_way_out(FirstRequest::Bet);
}

double monotonic() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// In the forked child: a network match in which a bot plays the seat, on the program's window and
// frame by frame as run_connect_mode runs it; the window is closed once the bot plays.
void close_window_mid_match(std::string token) {
    MainLoop app;
    const std::string move_bot = std::string(QUILLROW_SOURCE_DIR) + "/tests/netserver/move_bot.py";
    ConnectArgs args{std::move(token), "", std::nullopt, KeyBindings::defaults(), move_bot};
    std::optional<ConnectSession> s = start_connect_session(
        std::move(args), [](const std::string&) {}, 1.7e9, monotonic());
    if (!s) std::_Exit(2);
    WindowConfig config = program_window_config(&app);
    config.headless = true;
    std::string error;
    std::unique_ptr<Window> win = open_window(config, error);
    if (!win) std::_Exit(90);
    const LiveNetworkMatch live(*s);
    const double give_up = monotonic() + test::STUCK_AFTER_S;
    while (run_connect_frame(*s, win->ui, monotonic())) {
        if (s->phase == ConnectPhase::InGame && !s->match->mirror.view.units().empty() && !s->match->bot_starting) {
            inject_close(*win);
        }
        next_frame(*win);
        if (monotonic() > give_up) std::_Exit(4);
    }
    std::_Exit(3);  // the match ended before the close
}

// The server holds the seat until it hears Leave: closing the window mid-match says it, as Resign
// does, rather than leaving the server to notice by its time-out.
TEST(ProgramExitDeathTest, ClosingTheWindowMidMatchSendsTheLeave) {
    const bot_test::ScopedEnv python("QUILLROW_PYTHON", python_for_tests().c_str());
    net_test::MatchServer server({"--scenario", "bot", "--max-seconds", "60", "--stuck-limit",
                                  std::to_string(test::STUCK_AFTER_S)});
    ASSERT_TRUE(server.started());
    const std::optional<nlohmann::json> hello = server.wait_for_key("token", test::STUCK_AFTER_S);
    ASSERT_TRUE(hello.has_value());
    ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
    GTEST_FLAG_SET(death_test_style, "fast");  // forked: the server stays with this process
    EXPECT_EXIT(close_window_mid_match((*hello)["token"].get<std::string>()), ::testing::ExitedWithCode(0), "");

    EXPECT_TRUE(server.wait_for_client("Leave", test::STUCK_AFTER_S));
    EXPECT_TRUE(server.client_sent("CheckCall"));  // the match had begun
}

}  // namespace
}  // namespace quill
