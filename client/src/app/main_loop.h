// Program start and the main loop: one screen call per displayed frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local/session_bankrolls.h"
#include "platform/window.h"
#include "screens/app_state.h"
#include "screens/main_menu.h"
#include "ui/key_bindings.h"

namespace quill {

// What the loop owns for the whole run.
struct MainLoop {
    AppState state = AppState::Login{LoginState{}};
    KeyBindings bindings;
    std::optional<SessionBankrolls> bankrolls;
    std::optional<uint64_t> start_seed;
    std::optional<SignedInUser> user;
    std::optional<int64_t> account_balance;
    std::optional<std::string> bearer_token;
    std::vector<std::string> args;
    bool update_screen_left = false;  // the player went on past a refused update: not shown again
};

// Calls the current state's screen (or awaits a network match or spectator visit, which
// run their own frames) and installs the state it leads to.
void dispatch_screen(MainLoop& app, Window& win);

// The log-out step: forget the account and its cached sign-in, back to sign-in.
void perform_logout(MainLoop& app);

// Only the local match in its Normal tick mode is held to 60 frames per second.
bool frame_cap_applies(const AppState& state);

// How a capped frame ends, from the time it has taken so far: sleep (ending 2 ms early),
// then spin until the frame is 1/60 s long.
struct FrameCapPlan {
    int64_t sleep_ns = 0;
    int64_t spin_until_ns = 0;  // 0: no waiting at all
};
FrameCapPlan plan_frame_cap(int64_t elapsed_ns);
void cap_local_match_frame(std::chrono::steady_clock::time_point frame_start);

// Unless the update screen shows already, or the player has gone on past it, a published
// update notice replaces the current state (a local match included, whose chips at stake are
// settled first) with the update screen.
void check_update_notice(MainLoop& app);

// What the current screen holds at a service is undone (the queue left, a network match's seat
// given up with Leave), as its own Back or Resign would: before an update replaces it and before
// closing the window ends the process.
void end_service_visits(MainLoop& app);

// The program's window: closing it ends the process with 0, once what `app`'s screen holds at a
// service is undone and the background threads have ended (core/background_threads.h).
WindowConfig program_window_config(MainLoop* app = nullptr);

// The whole program from its command line; returns the process exit code: 1 for a usage
// error; after --connect, 0 when the match reached its result or was left and 2 after a
// failure line; 0 after the main menu's Exit, which closes the window and shuts SDL down on
// the way out (closing the window ends the process directly with 0). The caller ends the
// background threads before the process ends (end_threads_before_exit).
int run_program(std::vector<std::string> args);

}  // namespace quill
