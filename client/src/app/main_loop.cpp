// Program start and the main loop: one screen call per displayed frame.
#include "app/main_loop.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/cli.h"
#include "core/diagnostics.h"
#include "screens/connect_mode.h"
#include "screens/main_menu.h"
#include "screens/spectate_mode.h"
#include "screens/update_required.h"
#include "ui/service_urls.h"
#include "ui/ui_rng.h"
#include "update/version_check.h"
#include "core/background_threads.h"
#include "web/http.h"

namespace quill {
namespace {

using Clock = std::chrono::steady_clock;

// This is one sixtieth of a second in nanoseconds, rounded up.
constexpr int64_t FRAME_NS = 16'666'667;
constexpr int64_t SLEEP_UNTIL_NS = 14'666'667;
// SLEEP_UNTIL_NS − SLEEP_BELOW_NS is 999,999 ns, so any sleep the plan asks for lasts at least 1
// ms, leaving about 2 ms to spin.
constexpr int64_t SLEEP_BELOW_NS = 13'666'668;
constexpr int64_t SECOND_NS = 1'000'000'000;

// The program's loop, for the window's close (which ends the process from inside a frame).
MainLoop* CLOSING_LOOP = nullptr;

// An empty optional keeps the current screen; otherwise the state is moved in.
void replace(MainLoop& app, std::optional<AppState> next) {
    if (next) app.state = std::move(*next);
}

// Unlike the LoginState{} used at start-up, remember_me starts off and cache_checked starts true,
// right after perform_logout removes the cache file.
LoginState fresh_login_after_logout() {
    LoginState s;
    s.remember_me = false;
    s.cache_checked = true;
    return s;
}

}  // namespace

void perform_logout(MainLoop& app) {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing.
    std::filesystem::remove("auth_cache.json", ec);  // missing or locked: ignored
    app.user.reset();
    app.bearer_token.reset();
    app.account_balance.reset();
    app.state = AppState::Login{fresh_login_after_logout()};
}

void dispatch_screen(MainLoop& app, Window& win) {
    Ui& ui = win.ui;
    // Each branch works through a pointer into app.state. Every assignment to app.state comes
    // after that branch's last use of the pointer, since the assignment replaces the alternative
    // the pointer refers to.
    AppState::Variant& v = app.state.v;
    if (std::holds_alternative<AppState::MainMenu>(v)) {
        std::optional<AppState> next = update_main_menu(app.start_seed, app.user, ui);
        draw_user_hud(app.user, app.account_balance, ui);  // over whatever the menu drew
        replace(app, std::move(next));
    } else if (std::holds_alternative<AppState::MultiplayerMenu>(v)) {
        std::optional<AppState> next = update_multiplayer_menu(app.user, ui);
        draw_user_hud(app.user, app.account_balance, ui);
        replace(app, std::move(next));
    } else if (std::holds_alternative<AppState::Logout>(v)) {
        // Logout lasts a single frame and always turns into the Login screen.
        perform_logout(app);
    } else if (auto* login = std::get_if<AppState::Login>(&v)) {
        LoginResult r = update_login(login->state, ui);
        if (auto* in = std::get_if<LoginResult::LoggedIn>(&r.v)) {
            // Login stays on screen until LoggedIn. Then the user, balance and token are recorded
            // before the menu opens.
            app.user = SignedInUser{in->user_id, in->display_name};
            app.account_balance = in->balance;
            app.bearer_token = in->token;
            app.state = AppState::MainMenu{};
        }
    } else if (auto* pq = std::get_if<AppState::PreQueue>(&v)) {
        PreQueueResult r = update_pre_queue(pq->state, ui);
        if (std::holds_alternative<PreQueueResult::Back>(r.v)) {
            app.state = AppState::MultiplayerMenu{};
        } else if (auto* a = std::get_if<PreQueueResult::Accept>(&r.v)) {
            MatchmakingState m;
            m.user_id = a->user_id;
            m.display_name = a->display_name;
            m.status = "Searching for a game...";
            m.bot_path = a->bot_path;
            app.state = AppState::Matchmaking{std::move(m)};
        }
    } else if (auto* mm = std::get_if<AppState::Matchmaking>(&v)) {
        MatchmakingResult r = update_matchmaking(mm->state, ui);
        if (std::holds_alternative<MatchmakingResult::Back>(r.v)) {
            app.state = AppState::MultiplayerMenu{};
        } else if (auto* c = std::get_if<MatchmakingResult::Connect>(&r.v)) {
            (void)run_connect_mode(c->token, c->match_id, app.bearer_token, c->bot_path, app.bindings, win);
            app.state = AppState::MainMenu{};
        }
    } else if (auto* sc = std::get_if<AppState::SpectateConnect>(&v)) {
        SpectateConnectResult r = update_spectate_connect(sc->state, ui);
        if (std::holds_alternative<SpectateConnectResult::Back>(r.v)) {
            app.state = AppState::MultiplayerMenu{};
        } else if (auto* w = std::get_if<SpectateConnectResult::Watch>(&r.v)) {
            const bool another = run_spectate_mode(w->ws_url, w->match_id, app.bearer_token, app.bindings, win);
            // True reopens the connect screen with a fresh SpectateConnectState.
            if (another) {
                app.state = AppState::SpectateConnect{SpectateConnectState{}};
            } else {
                app.state = AppState::MainMenu{};
            }
        }
    } else if (auto* lobby = std::get_if<AppState::Lobby>(&v)) {
        // These screens return an optional next state, applied through replace.
        replace(app, update_lobby(lobby->state, app.bankrolls, ui));
    } else if (auto* bl = std::get_if<AppState::BettingLobby>(&v)) {
        replace(app, update_betting_lobby(bl->state, app.bankrolls, ui));
    } else if (auto* st = std::get_if<AppState::Settings>(&v)) {
        replace(app, update_settings(st->state, app.bindings, ui));
    } else if (auto* game = std::get_if<AppState::InGame>(&v)) {
        replace(app, update_in_game(game->state, app.bindings, app.bankrolls, ui));
    } else if (auto* rs = std::get_if<AppState::ReplaySelect>(&v)) {
        replace(app, update_replay_select(rs->state, ui));
    } else if (auto* rp = std::get_if<AppState::Replay>(&v)) {
        replace(app, update_replay(rp->state, app.bindings, ui));
    } else if (auto* bs = std::get_if<AppState::BotSelect>(&v)) {
        replace(app, update_bot_select(bs->state, ui));
    } else if (auto* ur = std::get_if<AppState::UpdateRequired>(&v)) {
        // May end the process; left only past a refused repeat of the last update.
        if (update_required_screen(ur->state, app.args, ui) == UpdateScreenResult::GoOn) {
            // This flag makes check_update_notice ignore further notices for the rest of the run,
            // so the screen is not reopened.
            app.update_screen_left = true;
            // A signed-in user returns to the main menu; otherwise a fresh login starts.
            app.state = app.user ? AppState{AppState::MainMenu{}} : AppState{AppState::Login{LoginState{}}};
        }
    }
    // AppState::Exit: run_program's loop ends before another frame.
}

bool frame_cap_applies(const AppState& state) {
    const auto* game = std::get_if<AppState::InGame>(&state.v);
    // The cap applies only to an in-game screen in Normal tick mode; every other screen and mode
    // goes straight to next_frame.
    return game != nullptr && game->state.tick_mode == TickMode::Normal;
}

FrameCapPlan plan_frame_cap(int64_t elapsed_ns) {
    FrameCapPlan plan;
    // A frame already longer than FRAME_NS gets the plan as constructed, which
    // cap_local_match_frame reads as no cap when spin_until_ns is 0. For example, 10 ms elapsed
    // sleeps 4,666,667 ns and then spins to FRAME_NS; 14 ms elapsed only spins.
    if (elapsed_ns >= SECOND_NS || elapsed_ns >= FRAME_NS + 1) return plan;
    if (elapsed_ns < SLEEP_BELOW_NS) plan.sleep_ns = SLEEP_UNTIL_NS - elapsed_ns;
    plan.spin_until_ns = FRAME_NS;
    return plan;
}

void cap_local_match_frame(Clock::time_point frame_start) {
    auto elapsed = [&] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - frame_start).count();
    };
    // Elapsed time counts from frame_start, which run_program takes before dispatch_screen, so the
    // cap includes the screen's own work.
    const FrameCapPlan plan = plan_frame_cap(elapsed());
    if (plan.spin_until_ns == 0) return;
    if (plan.sleep_ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(plan.sleep_ns));
    // The sleep is coarse; the last stretch is spun for an accurate frame length.
    for (int64_t e = elapsed(); e < plan.spin_until_ns && e < SECOND_NS; e = elapsed()) {
    }
}

void end_service_visits(MainLoop& app) {
    leave_live_network_match();  // a match runs its own frames, whatever the state says
    // A matchmaking visit is ended only while that is the current screen.
    if (auto* mm = std::get_if<AppState::Matchmaking>(&app.state.v)) end_matchmaking_visit(mm->state);
}

void check_update_notice(MainLoop& app) {
    // The notice is acted on only once, and never while the update screen is already showing.
    if (app.update_screen_left || holds<AppState::UpdateRequired>(app.state)) return;
    const UpdateNotice* notice = update_notice();
    if (notice == nullptr) return;
    // The order matters: service visits end first, then close_in_game runs on the still-present
    // game state, and only then is the state replaced, which drops that game state.
    end_service_visits(app);
    if (auto* game = std::get_if<AppState::InGame>(&app.state.v)) close_in_game(game->state, app.bankrolls);
    app.state = AppState::UpdateRequired{UpdateScreenState{notice->version, {}, 0}};
}

WindowConfig program_window_config(MainLoop* app) {
    WindowConfig config;
    // The close callback is captureless and reaches the loop through this global. In run_program,
    // win is declared after app and so is destroyed first.
    CLOSING_LOOP = app;
    // Closing the window ends the process from inside a frame: what the screen holds at a service
    // is undone, then the threads end (the undoing requests within their grace).
    config.before_exit_on_close = [] {
        // Without a loop no visits are undone, but the threads still end.
        if (CLOSING_LOOP) end_service_visits(*CLOSING_LOOP);
        (void)end_threads_before_exit(0);
    };
    return config;
}

int run_program(std::vector<std::string> args) {
    init_web_requests();  // before any thread: libcurl's set-up is not thread-safe
    // The UI random generator is seeded from the wall clock.
    seed_ui_rng(ui_seed_from_clock(std::chrono::system_clock::now()));
    MainLoop app;
    app.bindings = KeyBindings::load();
    app.args = std::move(args);

    // Read before the window opens, so a usage error shows no window at all.
    const CliAction action = parse_command_line(app.args);
    if (const auto* usage = std::get_if<CliUsageError>(&action)) {
        // A usage error prints its message and exits with code 1 before any window exists.
        diag_text(usage->message);
        return 1;
    }

    std::string error;
    std::unique_ptr<Window> win = open_window(program_window_config(&app), error);
    if (!win) {
        // A window that fails to open reports its error and exits with code 1.
        diag_printf("%s\n", error.c_str());
        return 1;
    }

    if (const auto* connect = std::get_if<CliConnect>(&action)) {
        const ConnectOutcome outcome =
            run_connect_mode(connect->token, "", std::nullopt, std::nullopt, std::move(app.bindings), *win);
        return outcome == ConnectOutcome::Failed ? 2 : 0;
    }

    // Both other alternatives have already returned, so std::get cannot throw here.
    app.start_seed = std::get<CliStart>(action).start_seed;
    // The version check starts only on the normal path, after the window has opened.
    spawn_version_check(api_url());
    app.state = AppState::Login{LoginState{}};
    for (;;) {
        // The frame start is taken before dispatch so the frame cap measures the screen's work.
        const Clock::time_point frame_start = Clock::now();
        dispatch_screen(app, *win);
        // Leaving from the menu: the window closes and SDL shuts down as the loop returns.
        if (holds<AppState::Exit>(app.state)) return 0;
        // The cap runs before the update check and next_frame, so the update check and next_frame
        // fall outside the capped span.
        if (frame_cap_applies(app.state)) cap_local_match_frame(frame_start);
        check_update_notice(app);
        next_frame(*win);
    }
}

}  // namespace quill
