#include "ai/python_ai.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include "ai/bot_obs.h"
#include "ai/bot_test_fixture.h"
#include "core/stderr_test_fixture.h"
#include "core/stuck_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using bot_test::fixture;
using bot_test::halt;
using bot_test::is_reaped;
using bot_test::launch;
using bot_test::ScopedEnv;

// The cap of a seat with a small army: far above what these bots answer.
const size_t ROOMY_CAP = bot_answer_cap(100, 8);

TEST(PythonAiProxy, EchoBotReceivesInitAndTickLinesByteForByte) {
    const TempDir tmp;
    const fs::path& dir = tmp.path();
    const fs::path out = dir / "echo.bin";
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("echo_bot.py", {"QUILLROW_TEST_ECHO_OUT=" + out.string()}), 5);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    EXPECT_EQ(proxy->seat(), 5);

    BotGameObs obs;
    obs.tick = 42;
    obs.my_units = {{7, 2500.0f, 0.5f, 1, 60, 60, false, false}};
    const std::string tick_line = bot_tick_line(*obs_to_json(obs));
    EXPECT_EQ(proxy->tick_raw(tick_line, ROOMY_CAP), std::vector<PlayerCommand>{halt(1, 5)});
    EXPECT_EQ(proxy->tick_raw(tick_line, ROOMY_CAP), std::vector<PlayerCommand>{halt(2, 5)});

    const std::string want = bot_init_line(5) + "\n" + tick_line + "\n" + tick_line + "\n";
    EXPECT_EQ(read_whole_file(out), want);
    const std::string head =
        R"({"data":{"num_games":1,"player_id":5,"world_height":2500.0,"world_width":2500.0},"type":"init"})"
        "\n"
        R"({"type":"tick","data":{"tick":42,"resources":0,"my_units":[{"id":7,"x":2500.0,"y":0.5,"unit_type":1,)";
    EXPECT_EQ(want.substr(0, head.size()), head);
}

// Malformed answers are said once per bot and counted when it ends, not said once per answer.
TEST(PythonAiProxy, GarbageRepliesGiveEmptyBatchesAndTheNextReplyStillCounts) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("garbage_bot.py"), 2);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    quill::test::capture_stderr();
    // Not JSON, invalid UTF-8, blank, a NUL byte, no data, one malformed action, an oversized line.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(proxy->tick_raw(R"({"type":"tick","data":{}})", ROOMY_CAP).empty());
    }
    EXPECT_EQ(proxy->tick_raw(R"({"type":"tick","data":{}})", ROOMY_CAP), std::vector<PlayerCommand>{halt(9, 2)});
    EXPECT_EQ(proxy->malformed_answers(), 5u);
    // The bot has ended: end of stream, then a closed pipe; neither raises SIGPIPE here.
    EXPECT_TRUE(proxy->tick_raw("x", ROOMY_CAP).empty());
    EXPECT_TRUE(proxy->tick_raw("x", ROOMY_CAP).empty());
    EXPECT_TRUE(proxy->stopped());
    { const PythonAiProxy dropped = std::move(*proxy); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[python_ai] WARNING: an answer of the bot of player 2 is not a JSON message with a \"type\"; it gives "
              "no orders (such answers are counted, and the count said when the bot ends)\n"
              "[python_ai] WARNING: the bot of player 2 stopped (it exited with code 0); its seat gets no more orders\n"
              "[python_ai] the bot of player 2 gave 5 malformed answers\n");
}

// The bot's answer to "tick", waited for on a thread of its own until the tests' stuck limit. A
// wait that never reads the bot's standard error, or waits on that pipe, holds it there: the bot
// is then killed so that the call comes back, and `answer` is none.
void tick_within_stuck_limit(PythonAiProxy& proxy, std::optional<std::vector<PlayerCommand>>& answer) {
    const pid_t pid = proxy.pid();
    std::future<std::vector<PlayerCommand>> call =
        std::async(std::launch::async, [&proxy] { return proxy.tick_raw("tick", ROOMY_CAP); });
    const bool in_time =
        test::poll_until([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (!in_time && pid > 1) kill(pid, SIGKILL);  // never signal -1: that is every process
    std::vector<PlayerCommand> got = call.get();
    if (in_time) answer = std::move(got);
}

// A bot whose output ends, or that closes its input, is stopped at the step that finds it, with
// one line naming the seat and why; every later step gives nothing at once.
TEST(PythonAiProxy, FailedBotsAreStoppedAtOnceWithOneLine) {
    const struct {
        const char* mode;
        bool answers_first;
        const char* why;
    } cases[] = {
        {"exit", true, "it exited with code 5"},
        {"close_output", false, "it closed its output"},
        {"close_input", false, "it closed its input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Result<PythonAiProxy> proxy =
            PythonAiProxy::spawn_launch(launch("failing_bot.py", {std::string("QUILLROW_TEST_FAIL=") + c.mode}), 3);
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        const pid_t pid = proxy->pid();
        ASSERT_GT(pid, 1);  // never signal -1: that is every process
        quill::test::capture_stderr();
        if (c.answers_first) {
            EXPECT_EQ(proxy->tick_raw("tick", ROOMY_CAP), std::vector<PlayerCommand>{halt(1, 3)});
        }
        // A bot that closed a pipe and runs on gives no exit status: the stop waits for one no
        // longer than EXIT_STATUS_WAIT, far within the stuck limit.
        std::optional<std::vector<PlayerCommand>> failed;
        tick_within_stuck_limit(*proxy, failed);
        if (!failed.has_value()) ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(failed.has_value())
            << "the step that found the failure waited on the running bot past EXIT_STATUS_WAIT (1 s)";
        EXPECT_TRUE(failed->empty());
        EXPECT_TRUE(proxy->stopped());
        EXPECT_TRUE(is_reaped(pid));  // stopped at once, not when dropped
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(proxy->tick_raw("tick", ROOMY_CAP).empty());
        { const PythonAiProxy dropped = std::move(*proxy); }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  std::string("[python_ai] WARNING: the bot of player 3 stopped (") + c.why +
                      "); its seat gets no more orders\n");
    }
}

// What a bot writes on its standard error comes out under its seat's name, line by line: a line
// that looks like the game's own cannot pass for one, and a flood without a line break neither
// holds the bot up nor reaches the game's standard error.
TEST(PythonAiProxy, BotStandardErrorComesOutUnderTheSeatsName) {
    const char* stuck = "no answer within the stuck limit: a wait on the bot must read its standard error "
                        "(STDERR_BYTES_PER_WAKE at a time) and never wait on that pipe";
    {
        Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("failing_bot.py", {"QUILLROW_TEST_FAIL=stderr_fake"}), 1);
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        quill::test::capture_stderr();
        std::vector<std::optional<std::vector<PlayerCommand>>> answers(3);
        for (auto& answer : answers) tick_within_stuck_limit(*proxy, answer);
        { const PythonAiProxy dropped = std::move(*proxy); }
        const std::string err = ::testing::internal::GetCapturedStderr();
        for (const auto& answer : answers) {
            ASSERT_TRUE(answer.has_value()) << stuck;
            EXPECT_EQ(*answer, std::vector<PlayerCommand>{halt(1, 1)});
        }
        const std::string fake = "[bot 1] [python_ai] WARNING: the bot of player 1 stopped (fake)\n[bot 1] ?[bot] seat 1: fake\n";
        EXPECT_EQ(err, fake + fake + fake);
    }
    {
        // From its start: the flood begins right after the init answer, while that is read.
        quill::test::capture_stderr();
        Result<PythonAiProxy> proxy =
            PythonAiProxy::spawn_launch(launch("failing_bot.py", {"QUILLROW_TEST_FAIL=stderr_flood", "QUILLROW_TEST_FAIL_MIB=20"}), 4);
        std::optional<std::vector<PlayerCommand>> answer;
        if (proxy.ok()) {
            tick_within_stuck_limit(*proxy, answer);
            const PythonAiProxy dropped = std::move(*proxy);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        ASSERT_TRUE(answer.has_value()) << stuck;
        EXPECT_EQ(*answer, std::vector<PlayerCommand>{halt(1, 4)});
        EXPECT_EQ(err, "[bot 4] " + std::string(BOT_STDERR_LINE_BYTES, 'x') + " [cut]\n"
                       "[python_ai] the bot of player 4: " + std::to_string((20u << 20) - BOT_STDERR_LINE_BYTES) +
                       " bytes of its standard error dropped (lines cut at 1000 bytes, at most 1048576 bytes in all)\n");
    }
}

// One wake-up of a wait on a bot reads at most BOT_STDERR_BYTES_PER_WAKE of its standard error,
// and stopping or dropping it at most BOT_STDERR_BYTES_AT_END. The bot leaves a backlog of exactly
// the bound, whose last line is "IN", and a line "OUT" past it, while the game reads nothing; then
// either it ends, so that one wait (recv_timeout) wakes once, or it is dropped. The read must pass
// on "IN" and not "OUT": a larger bound, or none, reads "OUT" too; a smaller one never reaches
// "IN". A pipe holds at most 1 MiB (pipe-max-size) without CAP_SYS_RESOURCE, so past the bound at
// its own value "OUT" waits in a helper of the bot's until the game reads, and a larger bound reads
// it only when the helper gets there first. So both bounds are also read at smaller values that
// the pipe holds with "OUT", and their values are the launch's defaults, checked first.
TEST(PythonAiProxy, AReadOfABotsStandardErrorStopsAtItsBound) {
    EXPECT_EQ(BotLaunch{}.stderr_bytes_per_wake, size_t{1} << 20) << "STDERR_BYTES_PER_WAKE is 1 MiB";
    EXPECT_EQ(BotLaunch{}.stderr_bytes_at_end, size_t{16} << 20) << "STDERR_BYTES_AT_END is 16 MiB";
    const struct {
        const char* bound;
        size_t bytes;
        bool ends;  // it ends and one wait wakes once; else it is dropped
        bool at_its_value;
    } cases[] = {
        {"STDERR_BYTES_PER_WAKE lowered", 64u << 10, true, false},
        {"STDERR_BYTES_AT_END lowered", 256u << 10, false, false},
        {"STDERR_BYTES_PER_WAKE", size_t{1} << 20, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        const TempDir tmp;
        const fs::path status = tmp.path() / "status";
        const std::string helper_file = (tmp.path() / "helper.pid").string();
        BotLaunch l = launch("stderr_backlog_bot.py",
                             {"QUILLROW_TEST_PIPE_BYTES=" + std::to_string(2 * c.bytes),
                              "QUILLROW_TEST_HEAD_BYTES=" + std::to_string(c.bytes),
                              std::string("QUILLROW_TEST_THEN=") + (c.ends ? "exit" : "stay"),
                              "QUILLROW_TEST_STATUS_FILE=" + status.string(),
                              "QUILLROW_TEST_HELPER_PID_FILE=" + helper_file});
        if (!c.at_its_value) (c.ends ? l.stderr_bytes_per_wake : l.stderr_bytes_at_end) = c.bytes;
        Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(l, 4);
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        const pid_t pid = proxy->pid();
        ASSERT_TRUE(test::poll_until([&] { return fs::exists(status); })) << "the bot never left its backlog";
        const size_t pipe_bytes = std::stoul(read_whole_file(status));
        if (pipe_bytes < c.bytes) {
            { const PythonAiProxy dropped = std::move(*proxy); }
            GTEST_SKIP() << "the system gives no pipe of " << c.bytes << " bytes (pipe-max-size)";
        }
        if (c.ends) {
            ASSERT_TRUE(test::poll_until([&] { return !bot_test::is_running(pid); })) << "the bot never ended";
        }
        // Where the pipe holds "OUT" too, it is there before the read: whatever the bound, the
        // read finds it.
        if (!c.at_its_value) {
            ASSERT_GE(pipe_bytes, c.bytes + 4);
        }
        const std::string head = "[bot 4] " + std::string(BOT_STDERR_LINE_BYTES, 'x') + " [cut]\n[bot 4] IN\n";
        const std::string count = "[python_ai] the bot of player 4: " +
                                  std::to_string(c.bytes - 4 - BOT_STDERR_LINE_BYTES) +
                                  " bytes of its standard error dropped (lines cut at 1000 bytes, at most 1048576 "
                                  "bytes in all)\n";
        const std::string why = std::string(c.bound) + " (" + std::to_string(c.bytes) +
                                " bytes): the read must take the backlog up to \"IN\" and leave \"OUT\"";
        quill::test::capture_stderr();
        if (c.ends) {
            EXPECT_FALSE(proxy->recv_timeout().has_value());
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), head) << why;
            // The rest is not lost: dropping the bot takes it, once the helper has written "OUT"
            // (it becomes a "sleep" then).
            ASSERT_TRUE(test::poll_until([&] {
                std::ifstream comm("/proc/" + std::to_string(bot_test::helper_pid(helper_file)) + "/comm");
                std::string name;
                return std::getline(comm, name) && name == "sleep";
            })) << "the helper never wrote \"OUT\"";
            quill::test::capture_stderr();
            { const PythonAiProxy dropped = std::move(*proxy); }
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[bot 4] OUT\n" + count);
        } else {
            { const PythonAiProxy dropped = std::move(*proxy); }
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), head + count) << why;
        }
        EXPECT_TRUE(bot_test::is_reaped(pid));
        bot_test::end_helper(helper_file);
    }
}

// A bot that fills its answers gets its first orders and ids up to the cap, every time; its first
// cut answer is said, and the number of them when the bot ends.
TEST(PythonAiProxy, FloodingBotGetsItsCapPerAnswer) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(
        launch("flood_bot.py", {"QUILLROW_TEST_FLOOD_ORDERS=500", "QUILLROW_TEST_FLOOD_IDS=3000"}), 4);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    std::vector<PlayerCommand> want;
    for (uint32_t i = 1; i <= BOT_ANSWER_MAX_ORDERS; ++i) want.push_back(halt(i, 4));
    quill::test::capture_stderr();
    for (int answer = 0; answer < 3; ++answer) {
        EXPECT_EQ(proxy->tick_raw(R"({"type":"tick","data":{}})", bot_answer_cap(1000, 40)), want);
    }
    { const PythonAiProxy dropped = std::move(*proxy); }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[bot] seat 4: took 64 of the 501 orders of one answer and 0 of the 3000 unit ids they list "
              "(at most 64 orders, 24 of them move or attack orders, and 1064 unit ids: 24 plus 1 per unit "
              "and building of the seat); dropped the rest\n"
              "[bot] seat 4: 3 answers cut to the cap in all\n");
    // The ids of a group order come through up to the cap.
    Result<PythonAiProxy> grouped = PythonAiProxy::spawn_launch(
        launch("flood_bot.py", {"QUILLROW_TEST_FLOOD_ORDERS=0", "QUILLROW_TEST_FLOOD_IDS=3000"}), 4);
    ASSERT_TRUE(grouped.ok()) << grouped.message();
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i <= 1064; ++i) ids.push_back(i);
    quill::test::capture_stderr();
    const std::vector<PlayerCommand> want_group = {PlayerCommand{4, Command::HaltGroup{ids}}};
    EXPECT_EQ(grouped->tick_raw(R"({"type":"tick","data":{}})", bot_answer_cap(1000, 40)), want_group);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[bot] seat 4: took 1 of the 1 orders of one answer and 1064 of the 3000 unit ids they list "
              "(at most 64 orders, 24 of them move or attack orders, and 1064 unit ids: 24 plus 1 per unit "
              "and building of the seat); dropped the rest\n");
}

TEST(PythonAiProxy, CrashedBotGivesEmptyBatchesWithoutTakingTheGameDown) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("crash_bot.py"), 0);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    const pid_t pid = proxy->pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    quill::test::capture_stderr();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(proxy->tick_raw(R"({"type":"tick","data":{}})", ROOMY_CAP).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[python_ai] WARNING: the bot of player 0 stopped (it exited with code 4); its seat gets no more orders\n");
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    { const PythonAiProxy dropped = std::move(*proxy); }
    EXPECT_TRUE(is_reaped(pid));
}

TEST(PythonAiProxy, BotsThatCannotStartAreErrors) {
    const TempDir tmp;
    const fs::path& dir = tmp.path();
    const fs::path fifo = dir / "fifo.py";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        const char* name;
        BotLaunch launch;
        const char* message;
    } cases[] = {
        {"missing interpreter", [] { BotLaunch l = launch("echo_bot.py"); l.interpreter = "/nonexistent/python3"; return l; }(),
         "cannot start '/nonexistent/python3'"},
        {"interpreter not on PATH", [] { BotLaunch l = launch("echo_bot.py"); l.interpreter = "quillrow-no-such-python"; return l; }(),
         "cannot start"},
        {"missing script", [] { BotLaunch l = launch("echo_bot.py"); l.script = "/nonexistent/bot.py"; return l; }(),
         "cannot read script '/nonexistent/bot.py'"},
        {"script is a directory", [&] { BotLaunch l = launch("echo_bot.py"); l.script = dir.string(); return l; }(),
         "cannot read script"},
        // Opening it would wait for a writer: refused without a wait.
        {"script is a FIFO", [&] { BotLaunch l = launch("echo_bot.py"); l.script = fifo.string(); return l; }(),
         "not a regular file"},
        {"ends before its init answer", launch("crash_bot.py", {"QUILLROW_TEST_CRASH=before_init"}),
         "ended before answering its init line"},
        // Given up at its init bound, far within the stuck limit.
        {"silent at init", [] { BotLaunch l = launch("slow_bot.py", {"QUILLROW_TEST_SILENT=1"}); l.init_timeout = std::chrono::milliseconds(700); return l; }(),
         "the bot did not answer its init line within"},
        // Its output never ends, a helper holding it: only its end itself tells, long before the
        // init bound (the tests' stuck limit here).
        {"ends before its init answer, a helper holding its pipes",
         launch("helper_exit_bot.py", {"QUILLROW_TEST_EXIT=code:3", "QUILLROW_TEST_EXIT_AT=init",
                                       "QUILLROW_TEST_HELPER_PID_FILE=" + (dir / "helper.pid").string()}),
         "the bot ended before answering its init line (it exited with code 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::future<Result<PythonAiProxy>> start =
            std::async(std::launch::async, [&c] { return PythonAiProxy::spawn_launch(c.launch, 1); });
        const bool in_time =
            test::poll_until([&] { return start.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        // A start held in the FIFO's open is let go by a writer.
        const int writer = in_time ? -1 : open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        Result<PythonAiProxy> proxy = start.get();
        if (writer >= 0) close(writer);
        ASSERT_TRUE(in_time) << "the start went on past the stuck limit: a script must be opened without a wait, "
                                "and a bot silent at its init line given up at the launch's init bound "
                                "(BOT_INIT_TIMEOUT)";
        ASSERT_FALSE(proxy.ok());
        EXPECT_THAT(proxy.message(), HasSubstr(c.message));
    }
    // The failed starts left no child behind, not even a zombie.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    bot_test::end_helper((dir / "helper.pid").string());
}

// A bot that ends with a line it has not read, a helper holding its input and reading nothing, is
// stopped as soon as it ends with its exit code, not once the line has waited out the write
// bound (the tests' stuck limit here), and is reaped then: seen by its pidfd, and where there is
// none by a look at its state every BOT_EXIT_LOOK.
TEST(PythonAiProxy, ABotThatEndsWithALineUnreadIsStoppedAtOnce) {
    for (const bool pidfd : {true, false}) {
        SCOPED_TRACE(pidfd ? "watched by its pidfd" : "looked at every BOT_EXIT_LOOK");
        const TempDir tmp;
        const std::string helper_file = (tmp.path() / "helper.pid").string();
        BotLaunch l = launch("helper_exit_bot.py", {"QUILLROW_TEST_EXIT=code:0", "QUILLROW_TEST_EXIT_AT=answered",
                                                    "QUILLROW_TEST_HELPER_PID_FILE=" + helper_file});
        l.watch_exit_by_pidfd = pidfd;
        Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(l, 0);
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        const pid_t pid = proxy->pid();
        ASSERT_GT(pid, 1);  // never signal -1: that is every process
        EXPECT_EQ(proxy->tick_raw("tick", ROOMY_CAP), std::vector<PlayerCommand>{halt(1, 0)});
        quill::test::capture_stderr();
        const std::string long_line(4u << 20, 'x');  // far more than a pipe holds
        EXPECT_TRUE(proxy->tick_raw(long_line, ROOMY_CAP).empty());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(proxy->stopped());
        EXPECT_EQ(proxy->stop_reason(), "it exited with code 0")
            << "the bot's end must be seen while its line waits: by its pidfd, else a look every BOT_EXIT_LOOK";
        EXPECT_TRUE(is_reaped(pid));
        EXPECT_EQ(err,
                  "[python_ai] WARNING: the bot of player 0 stopped (it exited with code 0); its seat gets no more "
                  "orders\n");
        bot_test::end_helper(helper_file);
    }
}

// A bot that answers its init line 10.5 s after reading it has not started in time under the
// bound every launch is built with: the start gives up at 10 s, before the answer comes.
TEST(PythonAiProxy, ABotSlowerThanTheInitTimeoutIsGivenUpAtItsBound) {
    BotLaunch l = launch("slow_bot.py", {"QUILLROW_TEST_INIT_AFTER_S=10.5"});
    l.init_timeout = BotLaunch{}.init_timeout;
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(l, 1);
    ASSERT_FALSE(proxy.ok()) << "a bot answering its init line after 10.5 s was taken: BOT_INIT_TIMEOUT is past 10 s";
    EXPECT_EQ(proxy.message(), "the bot did not answer its init line within 10 s");
}

TEST(PythonAiProxy, DroppingKillsAndReapsAHungBot) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("slow_bot.py"), 0);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    const pid_t pid = proxy->pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(is_reaped(pid));
    { const PythonAiProxy dropped = std::move(*proxy); }
    EXPECT_TRUE(is_reaped(pid));
}

TEST(PythonAiProxy, CancelEndsAWaitForAHungBot) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("slow_bot.py"), 0);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    int cancel[2];
    ASSERT_EQ(pipe(cancel), 0);
    proxy->set_cancel_fd(cancel[0]);
    std::vector<PlayerCommand> got{halt(0, 0)};
    std::thread t([&] { got = proxy->tick_raw("tick", ROOMY_CAP); });
    close(cancel[1]);  // whether the thread already waits or not, it gives up
    t.join();
    EXPECT_TRUE(got.empty());
    close(cancel[0]);
}

// A bot that never reads its tick lines holds a step no longer than the write time-out: it is
// then stopped, with one warning, and every later step gives an empty batch at once.
TEST(PythonAiProxy, BotThatStopsReadingIsStoppedAfterTheWriteTimeout) {
    BotLaunch l = launch("chatty_bot.py", {"QUILLROW_TEST_CHATTY_DEAF=1"});
    l.write_timeout = std::chrono::milliseconds(300);
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(l, 3);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    const pid_t pid = proxy->pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    const std::string line(1 << 20, 'x');  // more than any pipe holds
    quill::test::capture_stderr();
    std::future<std::vector<PlayerCommand>> step =
        std::async(std::launch::async, [&] { return proxy->tick_raw(line, ROOMY_CAP); });
    const bool done = step.wait_for(test::STUCK_AFTER) == std::future_status::ready;
    if (!done) kill(pid, SIGKILL);  // lets the stuck write end, so the test ends too
    const std::vector<PlayerCommand> got = step.get();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done) << "the step waited on the bot past its write time-out";
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(err, "[python_ai] WARNING: the bot of player 3 left its input unread for 0.3 s; it is stopped and "
                   "its seat gets no more orders\n");
    EXPECT_TRUE(is_reaped(pid));
    EXPECT_TRUE(proxy->tick_raw("x", ROOMY_CAP).empty());
}

TEST(PythonAiProxy, SlowBotAnswersWhenLetGo) {
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(launch("slow_bot.py"), 4);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    ASSERT_GT(proxy->pid(), 1);
    kill(proxy->pid(), SIGUSR1);  // blocked in the bot, so it stays pending until asked
    EXPECT_EQ(proxy->tick_raw("tick", ROOMY_CAP), std::vector<PlayerCommand>{halt(1, 4)});
}

TEST(PythonAiProxySpawn, EnvironmentSetsInterpreterSdkAndPythonPath) {
    const TempDir tmp;
    const fs::path& dir = tmp.path();
    const fs::path sdk = dir / "sdk";
    fs::create_directories(sdk);
    const fs::path not_dir = dir / "file";
    std::ofstream(not_dir) << "x";
    const struct {
        const char* name;
        std::optional<std::string> sdk_env;
        const char* pythonpath;  // null: unset
        std::optional<std::string> want;  // the child's PYTHONPATH, none when unset
    } cases[] = {
        {"sdk alone when PYTHONPATH is empty", sdk.string(), "", sdk.string()},
        {"sdk alone when PYTHONPATH is unset", sdk.string(), nullptr, sdk.string()},
        {"sdk in front", sdk.string(), "/a:/b", sdk.string() + ":/a:/b"},
        {"a file is not an sdk folder", not_dir.string(), "/a", "/a"},
        {"no sdk at all", std::nullopt, nullptr, std::nullopt},
    };
    const ScopedEnv python("QUILLROW_PYTHON", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv sdk_env("QUILLROW_SDK_PATH", c.sdk_env ? c.sdk_env->c_str() : nullptr);
        const ScopedEnv path_env("PYTHONPATH", c.pythonpath);
        quill::test::capture_stderr();
        Result<PythonAiProxy> proxy = PythonAiProxy::spawn(fixture("env_bot.py"), 3);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(proxy.ok()) << proxy.message();
        const bool sdk_used = c.sdk_env == sdk.string();
        EXPECT_EQ(err, sdk_used ? "[python_ai] SDK path: " + sdk.string() + "\n" : "");

        const std::optional<BotMessage> report = proxy->recv_timeout();
        ASSERT_TRUE(report.has_value());
        ASSERT_EQ(report->type, "env");
        std::vector<std::string> argv;
        ASSERT_TRUE(read_json(*report->data()->find("argv"), argv).ok());
        EXPECT_EQ(argv, std::vector<std::string>{fixture("env_bot.py")});
        std::optional<std::string> pythonpath;
        ASSERT_TRUE(read_json(*report->data()->find("pythonpath"), pythonpath).ok());
        EXPECT_EQ(pythonpath, c.want);
    }
}

TEST(PythonAiProxySpawn, QuillrowPythonChoosesTheInterpreter) {
    const ScopedEnv python("QUILLROW_PYTHON", "/nonexistent/venv/bin/python");
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn(fixture("env_bot.py"), 0);
    ASSERT_FALSE(proxy.ok());
    EXPECT_THAT(proxy.message(), HasSubstr("/nonexistent/venv/bin/python"));
}

// The starter bots play through the SDK: they start production and send units to a node,
// and a broken line costs them one empty answer, not the match.
TEST(StarterBots, AnswerThroughTheSdk) {
    const std::string resources = std::string(QUILLROW_SOURCE_DIR) + "/resources";
    const ScopedEnv sdk("QUILLROW_SDK_PATH", (resources + "/sdk").c_str());
    const ScopedEnv no_cache("PYTHONDONTWRITEBYTECODE", "1");
    const ScopedEnv python("QUILLROW_PYTHON", nullptr);

    BotGameObs obs;
    obs.tick = 3;
    obs.resources = 200;
    obs.my_units = {{5, 300.0f, 300.0f, 0, 100, 100, false, false}};
    obs.my_buildings = {{1, 250.0f, 250.0f, 0, 1500, 1500, false, 0, {}},
                        {2, 350.0f, 250.0f, 3, 1500, 1500, false, 0, {}},
                        {3, 250.0f, 350.0f, 1, 1500, 1500, false, 0, {}}};
    obs.resource_nodes = {{600.0f, 500.0f, 1.25f, 0}};
    const std::string tick_line = bot_tick_line(*obs_to_json(obs));

    for (const char* bot : {"rusher.py", "prospector.py"}) {
        SCOPED_TRACE(bot);
        // The bot's standard error comes out under its seat's name, so its diagnostics land here too.
        quill::test::capture_stderr();
        Result<PythonAiProxy> proxy = PythonAiProxy::spawn(resources + "/bots/" + bot, 1);
        if (!proxy.ok()) {
            ::testing::internal::GetCapturedStderr();
            FAIL() << proxy.message();
        }
        const std::vector<PlayerCommand> got = proxy->tick_raw(tick_line, ROOMY_CAP);
        EXPECT_EQ(got, (std::vector<PlayerCommand>{{1, Command::ToggleSpawn{1, true}},
                                                   {1, Command::AttackMove{5, {600.0f, 500.0f}}}}));
        EXPECT_TRUE(proxy->tick_raw(R"({"type":"tick","data":{"tick":"x"}})", ROOMY_CAP).empty());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(err, HasSubstr("[python_ai] SDK path: " + resources + "/sdk\n"));
        EXPECT_THAT(err, HasSubstr("[bot 1] [bot] on_tick failed:\n[bot 1] Traceback"));
        EXPECT_FALSE(proxy->tick_raw(tick_line, ROOMY_CAP).empty());
    }
}

TEST(PythonAiSdkFolder, EnvironmentFirstThenBesideTheExecutable) {
    const TempDir tmp;
    const fs::path& root = tmp.path();
    const fs::path exe_dir = root / "app" / "Contents" / "MacOS";
    fs::create_directories(exe_dir);
    const fs::path env_dir = root / "env_sdk";
    fs::create_directories(env_dir);
    const fs::path a_file = root / "file";
    std::ofstream(a_file) << "x";

    // No candidate folder exists yet.
    EXPECT_EQ(find_sdk_folder(nullptr, exe_dir), std::nullopt);
    EXPECT_EQ(find_sdk_folder(env_dir.c_str(), exe_dir), env_dir);
    EXPECT_EQ(find_sdk_folder(a_file.c_str(), std::nullopt), std::nullopt);

    fs::create_directories(root / "app" / "bot-sdk");  // ../../bot-sdk
    EXPECT_EQ(find_sdk_folder(a_file.c_str(), exe_dir), exe_dir / "../../bot-sdk");
    fs::create_directories(exe_dir / "sdk");
    EXPECT_EQ(find_sdk_folder("", exe_dir), exe_dir / "sdk");
    fs::create_directories(root / "app" / "Contents" / "Resources" / "sdk");
    EXPECT_EQ(find_sdk_folder(nullptr, exe_dir), exe_dir / "../Resources/sdk");
    EXPECT_EQ(find_sdk_folder(env_dir.c_str(), exe_dir), env_dir);
}

TEST(PythonAiSdkFolder, ChildPythonPath) {
    const struct {
        const char* current;
        const char* want;
    } cases[] = {
        {nullptr, "/sdk"},
        {"", "/sdk"},
        {"/a", "/sdk:/a"},
        {"/a:/b:", "/sdk:/a:/b:"},
        {"/\xFF", "/sdk"},  // not text: as if unset
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(child_pythonpath("/sdk", c.current), c.want);
    }
    EXPECT_EQ(child_pythonpath("/s\xFFk", nullptr), "/s\xEF\xBF\xBDk");
}

}  // namespace
}  // namespace quill
