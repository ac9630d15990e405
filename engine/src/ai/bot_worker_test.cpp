#include "ai/bot_worker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "ai/bot_obs.h"
#include "ai/bot_test_fixture.h"
#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "sim/state_test_fixture.h"
#include "view/remote_view.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using bot_test::fixture;
using bot_test::halt;
using bot_test::is_reaped;
using bot_test::launch;
using bot_test::ScopedEnv;

using bot_test::EVENT_WAIT;

// A worker over the fixture bot, or none (with the reason as a test failure) when the bot did
// not start, so the caller stops at its own assertion instead of reading an error as a proxy.
std::optional<BotWorker> start(const char* bot, PlayerId seat, std::vector<std::string> extra_env = {}) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch(bot, std::move(extra_env)), seat);
    if (!proxy.ok()) {
        ADD_FAILURE() << proxy.message();
        return std::nullopt;
    }
    return std::optional<BotWorker>(std::in_place, std::move(*proxy));
}

RemoteGameView small_view(uint32_t units) {
    GameMap m;
    m.cols = 4;
    m.rows = 4;
    m.width = 80.0f;
    m.height = 80.0f;
    m.resource_nodes = {{{10.0f, 10.0f}, 1.5f, std::nullopt}};
    RemoteGameView v(std::move(m), 2);
    for (uint32_t i = 0; i < units; ++i) v.units_mut().push_back(make_unit(i + 1, UnitType::Circle, 1, {5.0f, 5.0f}, 60, 0.0f));
    return v;
}

// Drops the worker and waits for its thread to end and its bot to be reaped.
void drop_and_wait(std::optional<BotWorker>& w) {
    const pid_t pid = w->bot_pid();  // -1 once a stopped bot is gone
    const BotWorkerEnd end = w->end_signal();
    w.reset();
    ASSERT_TRUE(end.wait_for(EVENT_WAIT));
    if (pid > 1) {
        EXPECT_TRUE(is_reaped(pid));
    }
}

// A bot that writes more lines than it is asked for never stalls its seat, whether it writes an
// extra line after every answer or a thousand at once (reading nothing until they are taken):
// every step gets its answer, and the extra lines give one warning. Observations of tens of KiB
// fill the bot's input within a few steps once it stops reading. A line written with its answer
// is there before the next observation goes out, so it must never be taken for the next answer:
// it halts another unit. A thousand lines go out in many writes, and one still on its way then
// reads as the answer, so those copy the answer.
TEST(BotWorker, ExtraLinesOfABotAreDroppedWithoutStallingItsSeat) {
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"one extra line after every answer", {"QUILLROW_TEST_CHATTY_MARKED=1"}},
        {"a thousand extra lines at once",
         {"QUILLROW_TEST_CHATTY_LINES=1000", "QUILLROW_TEST_CHATTY_AT=1", "QUILLROW_TEST_CHATTY_BYTES=512"}},
    };
    const RemoteGameView view = small_view(300);
    const std::string warning = "[python_ai] WARNING: the bot of player 1 writes lines it was not asked for";
    constexpr int STEPS = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BotWorker> w = start("chatty_bot.py", 1, c.env);
        ASSERT_TRUE(w.has_value());
        quill::test::capture_stderr();
        int answered = 0;
        w->tick_nonblocking_view(view);
        for (int step = 0; step < STEPS && w->wait_for_batch(test::STUCK_AFTER); ++step) {
            if (w->tick_nonblocking_view(view) == std::vector<PlayerCommand>{halt(7, 1)}) answered += 1;
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answered, STEPS);
        size_t warnings = 0;
        for (size_t at = err.find(warning); at != std::string::npos; at = err.find(warning, at + 1)) warnings += 1;
        EXPECT_EQ(warnings, 1u) << err;
        drop_and_wait(w);
    }
}

// One decision step while the bot thinks, within the stuck limit: a step still waiting on the bot
// then is let go by the bot's answer, and `waited` says so.
std::vector<PlayerCommand> step_while_the_bot_thinks(BotWorker& w, const RemoteGameView& view, pid_t pid,
                                                     bool& waited) {
    std::future<std::vector<PlayerCommand>> step =
        std::async(std::launch::async, [&] { return w.tick_nonblocking_view(view); });
    waited = !test::poll_until([&] { return step.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (waited && pid > 1) kill(pid, SIGUSR1);  // never signal -1: that is every process
    return step.get();
}

// A decision step only tries the slots: while the bot thinks it gives the last batch at once, and
// a batch comes at the step after it arrives. The answer deadline is far away, so only a step
// that waits on the bot could hold it.
TEST(BotWorker, BatchesArriveLaterAndRepeatUntilANewerOne) {
    std::optional<BotWorker> w = start("slow_bot.py", 1);
    ASSERT_TRUE(w.has_value());
    w->set_answer_timeout(std::chrono::hours(1));
    const RemoteGameView view = small_view(0);
    const pid_t pid = w->bot_pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    EXPECT_EQ(w->seat(), 1);
    const char* waited_why = "the decision step waited on the bot: it must only try its slots (tick_nonblocking)";
    bool waited = false;

    EXPECT_TRUE(w->tick_nonblocking_view(view).empty());  // sends the first observation
    EXPECT_TRUE(w->waiting());
    EXPECT_TRUE(step_while_the_bot_thinks(*w, view, pid, waited).empty());  // the bot has not answered
    ASSERT_FALSE(waited) << waited_why;
    EXPECT_TRUE(w->waiting());

    kill(pid, SIGUSR1);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    EXPECT_EQ(w->tick_nonblocking_view(view), std::vector<PlayerCommand>{halt(1, 1)});  // and sends the next
    EXPECT_TRUE(w->waiting());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(step_while_the_bot_thinks(*w, view, pid, waited), std::vector<PlayerCommand>{halt(1, 1)});
        ASSERT_FALSE(waited) << waited_why;
    }

    kill(pid, SIGUSR1);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    EXPECT_EQ(w->tick_nonblocking_view(view), std::vector<PlayerCommand>{halt(2, 1)});
    EXPECT_EQ(w->last_batch(), std::vector<PlayerCommand>{halt(2, 1)});

    // The bot now thinks forever about the third line: dropping the worker must not wait for
    // it, and the bot is killed and reaped all the same.
    drop_and_wait(w);
}

// One observation is out at a time, each way a slot of one: steps while the bot thinks send
// nothing, so every answer is the answer to the observation of the step that sent it, never to
// one sent while the bot thought. The bot answers with the tick it was sent.
TEST(BotWorker, OneObservationIsOutAtATime) {
    std::optional<BotWorker> w = start("slow_bot.py", 1, {"QUILLROW_TEST_ANSWER_TICK=1"});
    ASSERT_TRUE(w.has_value());
    const pid_t pid = w->bot_pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    GameState s = test::make_state(test::two_seat_map());
    s.recompute_fow(1);
    s.tick_count = 1;
    EXPECT_TRUE(w->tick_nonblocking(s).empty());  // sends tick 1
    // The bot thinks: nothing is sent, however many steps come, before the worker has taken
    // tick 1 or after.
    s.tick_count = 2;
    for (int step = 0; step < 100; ++step) {
        EXPECT_TRUE(w->tick_nonblocking(s).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGUSR1);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    s.tick_count = 3;
    EXPECT_EQ(w->tick_nonblocking(s), std::vector<PlayerCommand>{halt(1, 1)});  // and sends tick 3
    kill(pid, SIGUSR1);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    s.tick_count = 4;
    EXPECT_EQ(w->tick_nonblocking(s), std::vector<PlayerCommand>{halt(3, 1)})
        << "an answer to an observation sent while the bot thought: one observation is out at a time";
    drop_and_wait(w);
}

TEST(BotWorker, SendsTheSeatsObservationAsATickLine) {
    const fs::path out = fs::temp_directory_path() / ("quillrow_worker_echo_" + std::to_string(getpid()));
    fs::remove(out);
    std::optional<BotWorker> w = start("echo_bot.py", 0, {"QUILLROW_TEST_ECHO_OUT=" + out.string()});
    ASSERT_TRUE(w.has_value());
    const RemoteGameView view = small_view(2);
    EXPECT_TRUE(w->tick_nonblocking_view(view).empty());
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    EXPECT_EQ(w->tick_nonblocking_view(view), std::vector<PlayerCommand>{halt(1, 0)});
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    drop_and_wait(w);

    const std::string tick_line = bot_tick_line(*obs_to_json(observe_view(view, 0)));
    EXPECT_EQ(read_whole_file(out), bot_init_line(0) + "\n" + tick_line + "\n" + tick_line + "\n");
    fs::remove(out);
}

TEST(BotWorker, LocalMatchStepSendsTheStatesObservation) {
    const fs::path out = fs::temp_directory_path() / ("quillrow_worker_state_" + std::to_string(getpid()));
    fs::remove(out);
    std::optional<BotWorker> w = start("echo_bot.py", 1, {"QUILLROW_TEST_ECHO_OUT=" + out.string()});
    ASSERT_TRUE(w.has_value());
    GameState s = test::make_state(test::two_seat_map());
    s.recompute_fow(1);
    EXPECT_TRUE(w->tick_nonblocking(s).empty());
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    const std::string first = bot_tick_line(*obs_to_json(observe(s, 1)));
    s.tick_count = 3;
    s.resources[1] = 5;
    EXPECT_EQ(w->tick_nonblocking(s), std::vector<PlayerCommand>{halt(1, 1)});
    const std::string second = bot_tick_line(*obs_to_json(observe(s, 1)));
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    drop_and_wait(w);

    EXPECT_EQ(read_whole_file(out), bot_init_line(1) + "\n" + first + "\n" + second + "\n");
    EXPECT_NE(first, second);
    fs::remove(out);
}

// The unit ids an answer may name follow the seat's own units and buildings in the observation
// it answers.
TEST(BotWorker, AnAnswerIsCutToTheSeatsSize) {
    std::optional<BotWorker> w = start("flood_bot.py", 1, {"QUILLROW_TEST_FLOOD_IDS=20000"});
    ASSERT_TRUE(w.has_value());
    GameState s = test::make_state(test::two_seat_map());
    for (uint32_t i = 0; i < 300; ++i) s.units.push_back(test::unit(500 + i, UnitType::Square, i % 2 == 0 ? 1 : 0, {100.0f, 100.0f}));
    s.recompute_fow(1);
    const size_t own = 150 + s.buildings_for_player(1).size();
    quill::test::capture_stderr();
    EXPECT_TRUE(w->tick_nonblocking(s).empty());
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    const std::vector<PlayerCommand> batch = w->tick_nonblocking(s);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    drop_and_wait(w);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const size_t cap = BOT_ANSWER_BASE_IDS + BOT_ANSWER_IDS_PER_ENTITY * own;
    ASSERT_EQ(batch.size(), 1u);
    const std::vector<uint32_t>* ids = unit_ids_of(batch.front().command);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->size(), cap);
    EXPECT_EQ(ids->back(), cap);
    EXPECT_THAT(err, HasSubstr("[bot] seat 1: took 1 of the 1 orders of one answer and " + std::to_string(cap) +
                               " of the 20000 unit ids"));
}

// A bot that dies stops its seat at the next step, with one line saying why: the seat gets no
// more orders and no step waits on the bot again.
TEST(BotWorker, DeadBotStopsItsSeatAtOnce) {
    std::optional<BotWorker> w = start("slow_bot.py", 2);
    ASSERT_TRUE(w.has_value());
    const RemoteGameView view = small_view(0);
    const pid_t pid = w->bot_pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    w->tick_nonblocking_view(view);
    kill(pid, SIGUSR1);
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    EXPECT_EQ(w->tick_nonblocking_view(view), std::vector<PlayerCommand>{halt(1, 2)});

    quill::test::capture_stderr();
    kill(pid, SIGKILL);  // the bot dies while the second line is in flight
    ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
    const char* no_orders = "a stopped bot's seat gets no more orders, not even its last ones";
    EXPECT_TRUE(w->tick_nonblocking_view(view).empty()) << no_orders;
    EXPECT_TRUE(w->stopped());
    EXPECT_EQ(w->stop_reason(), "it was killed by signal 9");
    EXPECT_FALSE(w->waiting());
    EXPECT_TRUE(w->last_batch().empty()) << no_orders;
    EXPECT_TRUE(w->tick_nonblocking_view(view).empty()) << no_orders;
    EXPECT_FALSE(w->waiting());  // nothing more is sent to it
    drop_and_wait(w);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[python_ai] WARNING: the bot of player 2 stopped (it was killed by signal 9); its seat gets no more "
              "orders\n");
}

// A bot that ends while a helper it left holds its pipes open is stopped as soon as it ends,
// with its exit code or signal, though its output never ends: whether it ends while its answer is
// awaited or between two lines. It is reaped then, not left a zombie until the match ends. Its
// helper is no answer's concern: without the watch on the bot itself the seat would wait its
// whole answer deadline, and the wait below would run out first.
TEST(BotWorker, ABotThatEndsIsStoppedAtOnceWhileAHelperHoldsItsPipes) {
    const struct {
        const char* exit;
        const char* why;
    } ends[] = {
        {"code:0", "it exited with code 0"},
        {"code:7", "it exited with code 7"},
        {"signal:15", "it was killed by signal 15"},
    };
    const char* moments[] = {"tick", "answered"};
    const RemoteGameView view = small_view(0);
    for (const auto& e : ends) {
        for (const char* at : moments) {
            SCOPED_TRACE(std::string(e.exit) + " at " + at);
            const TempDir tmp;
            const std::string helper_file = (tmp.path() / "helper.pid").string();
            std::optional<BotWorker> w =
                start("helper_exit_bot.py", 2,
                      {std::string("QUILLROW_TEST_EXIT=") + e.exit, std::string("QUILLROW_TEST_EXIT_AT=") + at,
                       "QUILLROW_TEST_HELPER_PID_FILE=" + helper_file});
            ASSERT_TRUE(w.has_value());
            const pid_t pid = w->bot_pid();
            ASSERT_GT(pid, 1);  // never signal -1: that is every process
            w->tick_nonblocking_view(view);
            ASSERT_TRUE(w->wait_for_batch(EVENT_WAIT));
            quill::test::capture_stderr();
            EXPECT_EQ(w->tick_nonblocking_view(view), std::vector<PlayerCommand>{halt(1, 2)});  // sends the second
            const bool seen = w->wait_for_batch(EVENT_WAIT);
            EXPECT_TRUE(w->tick_nonblocking_view(view).empty());
            const std::string err = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(seen) << "the bot's end was not seen within " << EVENT_WAIT.count()
                              << " ms while its helper held its pipes";
            EXPECT_TRUE(w->stopped());
            EXPECT_EQ(w->stop_reason(), e.why);
            EXPECT_EQ(w->late_steps(), 0u);
            EXPECT_TRUE(is_reaped(pid));  // no zombie while the match goes on
            EXPECT_EQ(err, std::string("[python_ai] WARNING: the bot of player 2 stopped (") + e.why +
                               "); its seat gets no more orders\n");
            EXPECT_GT(bot_test::helper_pid(helper_file), 1);
            drop_and_wait(w);
            bot_test::end_helper(helper_file);
        }
    }
}

// A bot whose answer is overdue is said once; at the bound of late steps in a row it is stopped
// (one line), and the number of late steps is said when the worker goes. The bot never answers:
// only a stuck bot meets the deadline.
TEST(BotWorker, ABotPastItsDeadlineIsSaidOnceAndStoppedPastTheBound) {
    std::optional<BotWorker> w = start("failing_bot.py", 1, {"QUILLROW_TEST_FAIL=silent"});
    ASSERT_TRUE(w.has_value());
    const RemoteGameView view = small_view(0);
    const pid_t pid = w->bot_pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    w->set_answer_timeout(std::chrono::milliseconds(100));
    quill::test::capture_stderr();
    w->tick_nonblocking_view(view);  // sends the observation it never answers
    EXPECT_FALSE(w->wait_for_batch(std::chrono::milliseconds(150)));
    for (uint32_t step = 1; step < BOT_LATE_STEPS_TO_STOP; ++step) {
        EXPECT_TRUE(w->tick_nonblocking_view(view).empty());
        EXPECT_FALSE(w->stopped());
        EXPECT_EQ(w->late_steps(), step);
    }
    EXPECT_TRUE(w->tick_nonblocking_view(view).empty());
    EXPECT_TRUE(w->stopped());
    EXPECT_TRUE(w->end_signal().wait_for(EVENT_WAIT));
    EXPECT_TRUE(is_reaped(pid));  // stopped now, not when the match ends
    drop_and_wait(w);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[python_ai] WARNING: the bot of player 1 has not answered within 0.1 s; its seat keeps its last "
              "orders, and after 8 such steps in a row the bot is stopped\n"
              "[python_ai] WARNING: the bot of player 1 stopped (no answer at 8 steps in a row past its 0.1 s "
              "deadline); its seat gets no more orders\n"
              "[python_ai] the bot of player 1 missed its answer deadline at 8 steps\n");
}

// In lockstep an answer is waited for once: after its deadline has passed, later steps of the
// silent bot do not wait again (each would take the whole wait), and the bot is stopped at the
// bound.
TEST(BotWorker, LockstepWaitsForAnOverdueAnswerOnce) {
    std::optional<BotWorker> w = start("failing_bot.py", 0, {"QUILLROW_TEST_FAIL=silent"});
    ASSERT_TRUE(w.has_value());
    const GameState s = test::empty_state();
    const auto wait = std::chrono::seconds(3);
    quill::test::capture_stderr();
    w->tick_lockstep(s, wait);                 // sends the observation
    EXPECT_TRUE(w->tick_lockstep(s, wait).empty());  // waits for its answer, once
    EXPECT_EQ(w->late_steps(), 1u);
    const auto later = std::chrono::steady_clock::now();
    for (uint32_t step = 1; step < BOT_LATE_STEPS_TO_STOP; ++step) EXPECT_TRUE(w->tick_lockstep(s, wait).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - later, wait)
        << "the later steps waited for the overdue answer again: it is due once, `wait` after its observation";
    EXPECT_TRUE(w->stopped());
    EXPECT_EQ(w->late_steps(), BOT_LATE_STEPS_TO_STOP);
    drop_and_wait(w);
    ::testing::internal::GetCapturedStderr();
}

TEST(SpawnBotWorkers, UnstartableBotWarnsAndLeavesTheSeatToTheBuiltInAi) {
    const ScopedEnv python("QUILLROW_PYTHON", "/nonexistent/python3");
    const ScopedEnv sdk("QUILLROW_SDK_PATH", nullptr);
    const std::vector<std::optional<std::string>> slots{std::nullopt, std::nullopt, fixture("echo_bot.py")};
    std::vector<std::optional<BotWorker>> workers = spawn_bot_workers(slots);
    ASSERT_EQ(workers.size(), 3u);
    ASSERT_TRUE(workers[2].has_value());  // starting on its worker
    ASSERT_TRUE(workers[2]->wait_started(EVENT_WAIT));
    EXPECT_EQ(workers[2]->start_state(), BotStartState::Failed);
    quill::test::capture_stderr();
    std::array<bool, 3> not_started{};
    EXPECT_EQ(settle_bot_starts(workers, not_started), 0u);
    EXPECT_EQ(settle_bot_starts(workers), 0u);  // said once
    const std::string err = ::testing::internal::GetCapturedStderr();
    for (const auto& w : workers) EXPECT_FALSE(w.has_value());
    EXPECT_EQ(not_started, (std::array<bool, 3>{false, false, true}));  // for the seat's row
    EXPECT_THAT(err, HasSubstr("[python_ai] WARNING: failed to spawn '" + fixture("echo_bot.py") +
                               "' for player 2: cannot start '/nonexistent/python3': No such file or directory\n"
                               "Falling back to built-in AI. Set QUILLROW_PYTHON to your venv python.\n"));
    EXPECT_EQ(err.find("WARNING"), err.rfind("WARNING"));
}

// A script's name comes from the bots folder: a line break in it cannot make a line of the
// game's own.
TEST(SpawnBotWorkers, AScriptNameIsWrittenOnTheWarningsOwnLine) {
    const std::vector<std::optional<std::string>> slots{std::string("/nonexistent/a\n[python_ai] b\x1b[2J.py")};
    std::vector<std::optional<BotWorker>> workers = spawn_bot_workers(slots);
    ASSERT_TRUE(workers[0]->wait_started(EVENT_WAIT));
    quill::test::capture_stderr();
    EXPECT_EQ(settle_bot_starts(workers), 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, HasSubstr("failed to spawn '/nonexistent/a?[python_ai] b?[2J.py' for player 0"));
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;  // the warning and its advice
    EXPECT_EQ(err.find('\x1b'), std::string::npos);
}

TEST(SpawnBotWorkers, ScriptSeatsGetWorkersForTheirSeat) {
    const ScopedEnv python("QUILLROW_PYTHON", nullptr);
    const std::vector<std::optional<std::string>> slots{std::nullopt, fixture("env_bot.py"), std::nullopt};
    std::vector<std::optional<BotWorker>> workers = spawn_bot_workers(slots);
    ASSERT_EQ(workers.size(), 3u);
    EXPECT_FALSE(workers[0].has_value());
    ASSERT_TRUE(workers[1].has_value());
    EXPECT_EQ(workers[1]->seat(), 1);
    EXPECT_FALSE(workers[2].has_value());
    ASSERT_TRUE(workers[1]->wait_started(EVENT_WAIT));
    EXPECT_EQ(workers[1]->start_state(), BotStartState::Ready) << workers[1]->start_error();
    drop_and_wait(workers[1]);
}

// Each bot starts on its own worker: the workers come back at once, and every seat's bot has its
// init line while none has said it is ready (one start after another would wait for the first,
// which says it only once the test opens the gate: the workers are made on a thread of their
// own, and the gate opened at the stuck limit lets such starts go).
TEST(BotWorkerStart, BotsStartSideBySideWhileTheCallerGoesOn) {
    TempDir gate;
    const std::string gate_env = "QUILLROW_TEST_GATE_DIR=" + gate.path().string();
    std::vector<std::optional<BotWorker>> workers;
    std::future<void> made = std::async(std::launch::async, [&] {
        for (PlayerId seat = 0; seat < 3; ++seat) workers.emplace_back(std::in_place, launch("gate_bot.py", {gate_env}), seat);
    });
    std::vector<pid_t> pids;
    for (PlayerId seat = 0; seat < 3 && (pids.empty() || pids.back() > 0); ++seat) {
        pids.push_back(pid_written_to(gate.path() / ("bot_" + std::to_string(seat) + ".pid")));
    }
    const bool side_by_side = pids.size() == 3 && pids.back() > 0 &&
                              test::poll_until([&] { return made.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!side_by_side) std::ofstream(gate.path() / "go") << "go";
    made.get();
    if (!side_by_side) {
        for (auto& w : workers) drop_and_wait(w);
        FAIL() << "seat " << pids.size() - 1 << " never got its init line while the others waited to say ready: "
               << "the bots must start side by side, each on its worker, the caller going on";
    }
    for (const auto& w : workers) EXPECT_EQ(w->start_state(), BotStartState::Starting);
    EXPECT_EQ(settle_bot_starts(workers), 3u);

    std::ofstream(gate.path() / "go") << "go";
    for (size_t seat = 0; seat < workers.size(); ++seat) {
        ASSERT_TRUE(workers[seat]->wait_started(EVENT_WAIT));
        EXPECT_EQ(workers[seat]->start_state(), BotStartState::Ready) << workers[seat]->start_error();
        EXPECT_EQ(workers[seat]->bot_pid(), pids[seat]);
    }
    EXPECT_EQ(settle_bot_starts(workers), 0u);
    for (auto& w : workers) drop_and_wait(w);
}

// Leaving while a bot starts (Escape on "Starting bots...") ends the start and the bot.
TEST(BotWorkerStart, DroppingAStartingWorkerEndsItsBot) {
    TempDir gate;
    std::optional<BotWorker> w(std::in_place, launch("gate_bot.py", {"QUILLROW_TEST_GATE_DIR=" + gate.path().string()}), 4);
    const pid_t pid = pid_written_to(gate.path() / "bot_4.pid");
    ASSERT_GT(pid, 0);
    const BotWorkerEnd end = w->end_signal();
    w.reset();
    ASSERT_TRUE(end.wait_for(EVENT_WAIT)) << "the start went on after the worker was dropped: dropping it must close "
                                             "its cancel pipe, which cuts the start short";
    EXPECT_TRUE(is_reaped(pid));
}

}  // namespace
}  // namespace quill
