#include "core/child_processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/background_threads.h"
#include "core/stuck_test_fixture.h"
#include "io/child_process_test_fixture.h"
#include "io/temp_dir_test_fixture.h"

extern char** environ;

namespace quill {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// `sh -c script` in a process group of its own, registered; -1 when it did not start.
pid_t start_shell(const std::string& script) {
    pid_t pid = -1;
    const int rc = start_child_group(pid, [&](pid_t& p) {
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        // Neither the test's output nor a death test's pipe: the test reads those to their end,
        // which a helper left running would hold off for good.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
        std::vector<std::string> args = {"sh", "-c", script};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int r = posix_spawnp(&p, "sh", &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        return r;
    });
    if (rc == 0) return pid;
    ADD_FAILURE() << "sh did not start: " << rc;
    return -1;
}

bool ends_soon(pid_t pid) {
    const Clock::time_point give_up = Clock::now() + test::STUCK_AFTER;
    while (!process_ended(pid)) {
        if (Clock::now() >= give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A child whose shell started one helper in its group and one that left it with setsid: ending
// the child ends both, as leaving the program does.
TEST(ChildProcesses, EndingAChildEndsItsGroupAndTree) {
    struct Case {
        const char* name;
        bool whole_program;  // ended by end_child_processes instead of end_child_group
    };
    for (const Case c : {Case{"one child", false}, Case{"the way out", true}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path in_group = dir.path() / "in_group";
        const fs::path left_group = dir.path() / "left_group";
        // The helper writes its pid once it has left the group.
        const pid_t pid = start_shell("sleep 600 & echo $! > '" + in_group.string() + "'; setsid sh -c 'echo $$ > " +
                                      left_group.string() + "; exec sleep 600' & wait");
        ASSERT_GT(pid, 0);
        EXPECT_EQ(registered_child_count(), 1u);
        const pid_t member = pid_written_to(in_group);
        const pid_t helper = pid_written_to(left_group);
        ASSERT_GT(member, 0);
        ASSERT_GT(helper, 0);
        EXPECT_NE(getpgid(helper), pid) << "the helper left the child's group";

        if (c.whole_program) {
            EXPECT_TRUE(end_child_processes());
        } else {
            end_child_group(pid);
        }
        EXPECT_EQ(registered_child_count(), 0u);
        EXPECT_TRUE(kill(pid, 0) == -1 && errno == ESRCH) << "the child is reaped";
        EXPECT_TRUE(ends_soon(member)) << "the member of its group";
        EXPECT_TRUE(ends_soon(helper)) << "the helper that left its group";
        end_child_group(pid);  // a second end of a reaped child does nothing
    }
}

// In the forked child of a death test: as the game does, this process adopts its descendants'
// orphans; a child's helper whose parent has already gone is ended with the last child.
void end_child_whose_helper_was_orphaned(const fs::path& pid_file) {
    if (!adopt_orphaned_descendants()) _exit(2);
    const pid_t pid = start_shell("(setsid sleep 600 & echo $! > '" + pid_file.string() + "'); exec sleep 600");
    const pid_t orphan = pid_written_to(pid_file);
    if (pid <= 0 || orphan <= 0) _exit(3);
    // Its parent, the subshell, is gone: the helper is ours now.
    const Clock::time_point give_up = Clock::now() + test::STUCK_AFTER;
    while (getpgid(orphan) >= 0) {
        std::ifstream stat("/proc/" + std::to_string(orphan) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t paren = line.rfind(')');
        if (paren != std::string::npos && std::stol(line.substr(paren + 4)) == getpid()) break;
        if (Clock::now() >= give_up) _exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    end_child_group(pid);
    _exit(kill(orphan, 0) == -1 && errno == ESRCH ? 0 : 5);  // killed and reaped by us
}

TEST(ChildProcessesDeathTest, AnOrphanedHelperEndsWithTheLastChild) {
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux lets a program adopt its descendants' orphans";
#endif
    ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
    GTEST_FLAG_SET(death_test_style, "fast");  // forked: the folder is the one this test reads
    TempDir dir;
    const fs::path pid_file = dir.path() / "orphan";
    EXPECT_EXIT(end_child_whose_helper_was_orphaned(pid_file), ::testing::ExitedWithCode(0), "");
    const pid_t orphan = pid_written_to(pid_file);
    ASSERT_GT(orphan, 0);
    EXPECT_TRUE(process_ended(orphan));
}

// In the forked child: a request that must still reach its service (whose answer takes 1.5 s,
// three quarters of EXIT_GRACE, and which gives up when asked to stop before), a read nobody will
// look at and a bot-like child are running when the program leaves at once after ending them,
// as the update's relaunch does.
void leave_with_work_running(const fs::path& dir) {
    auto given_up = std::make_shared<std::atomic<bool>>(false);
    start_background_thread(
        "finishes", [dir, given_up] {
            const auto answered = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
            while (!given_up->load() && std::chrono::steady_clock::now() < answered)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::ofstream(dir / (given_up->load() ? "given_up" : "finished")) << "yes";
        },
        [given_up] { given_up->store(true); }, AtExit::FinishFirst);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    start_background_thread(
        "stops", [dir, stop] {
            while (!stop->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::ofstream(dir / "stopped") << "yes";
        },
        [stop] { stop->store(true); });
    if (start_shell("echo $$ > '" + (dir / "child").string() + "'; exec sleep 600") <= 0) _exit(3);
    if (pid_written_to(dir / "child") <= 0) _exit(4);
    (void)end_threads_and_children();  // as the update's relaunch does before it leaves at once
    _exit(0);
}

TEST(ProgramExitDeathTest, LeavingAtOnceEndsEveryThreadAndChildFirst) {
    ASSERT_TRUE(end_background_threads());
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    EXPECT_EXIT(leave_with_work_running(dir.path()), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(fs::exists(dir.path() / "finished")) << "the thread that had to finish was not given EXIT_GRACE (2 s)";
    EXPECT_TRUE(fs::exists(dir.path() / "stopped")) << "the thread asked to stop did";
    const pid_t child = pid_written_to(dir.path() / "child");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process_ended(child)) << "the child process";
}

}  // namespace
}  // namespace quill
