#include "core/child_processes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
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

// The process's parent and state from its stat line; 0 and '\0' when it is gone.
std::pair<pid_t, char> stat_of(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t paren = line.rfind(')');
    if (paren == std::string::npos || paren + 4 >= line.size()) return {0, '\0'};
    return {static_cast<pid_t>(std::stol(line.substr(paren + 4))), line[paren + 2]};
}

pid_t parent_of(pid_t pid) { return stat_of(pid).first; }

// Running (not ended) processes whose environment holds `entry`.
std::vector<pid_t> running_with(const std::string& entry) {
    std::vector<pid_t> out;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        std::ifstream in(e.path() / "environ", std::ios::binary);
        std::string env((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const char state = stat_of(pid).second;
        if (state == '\0' || state == 'Z') continue;
        for (size_t at = 0; at < env.size();) {
            const size_t end = env.find('\0', at);
            if (env.compare(at, (end == std::string::npos ? env.size() : end) - at, entry) == 0) out.push_back(pid);
            if (end == std::string::npos) break;
            at = end + 1;
        }
    }
    return out;
}

// This process's children that have ended and wait to be reaped.
size_t zombie_children() {
    size_t n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name[0] < '1' || name[0] > '9') continue;
        const auto [parent, state] = stat_of(static_cast<pid_t>(std::stol(name)));
        if (parent == getpid() && state == 'Z') n += 1;
    }
    return n;
}

// Kills what runs with `entry` in its environment, round after round until none is found: what
// a test left behind keeps starting processes meanwhile.
void kill_all_with(const std::string& entry) {
    for (int round = 0; round < 1000; ++round) {
        const std::vector<pid_t> found = running_with(entry);
        if (found.empty()) return;
        for (pid_t pid : found) kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

size_t lines_in(const fs::path& file) {
    std::ifstream in(file);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += 1;
    return n;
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
    // Its parent, the subshell, is gone, so the helper is ours now; and it has left the child's
    // group (setsid has run), or the group's kill would end it without the orphan's own.
    if (!test::poll_until([&] { return parent_of(orphan) == getpid() && getpgid(orphan) == orphan; })) _exit(4);
    end_child_group(pid);
    if (kill(orphan, 0) == -1 && errno == ESRCH) _exit(0);  // killed and reaped by us
    std::fprintf(stderr, "the orphaned helper outlived the last child\n");
    _exit(5);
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
    const bool gone = process_ended(orphan);
    EXPECT_TRUE(gone);
    if (!gone) kill(orphan, SIGKILL);  // never left behind by the test itself
}

// A tree that grows while its child is ended: each node writes its pid to argv[1] and starts two
// children argv[3] seconds apart, down to depth argv[2]. With argv[4] "orphans" a node at an odd
// depth exits once it has started them (its children become the program's orphans) and every
// third level starts a session; otherwise every node below the root starts a session of its own,
// so that its parent is its only tie to the tree.
constexpr const char* GROW_TREE = R"(import os, sys, time
pids, depth, step, orphans = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4] == "orphans"
def grow(level):
    if level > 0 and (level % 3 == 0 or not orphans):
        os.setsid()
    fd = os.open(pids, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
    os.write(fd, b"%d\n" % os.getpid())
    os.close(fd)
    for _ in range(2 if level < depth else 0):
        time.sleep(step)
        if os.fork() == 0:
            grow(level + 1)
            os._exit(0)
    if orphans and level % 2 == 1:
        os._exit(0)
    while True:
        time.sleep(60)
import signal
signal.signal(signal.SIGCHLD, signal.SIG_IGN)
grow(0)
)";

struct GrowingTreeCase {
    const char* name;
    bool parents_exit;       // its orphans are the program's, of unknown origin
    bool beside_another;     // another child, with an orphan of its own, runs on
};

// In the forked child: as the game does, this process adopts orphans. A child's tree is ended
// once it has its first nodes, while it grows towards 1,023; nothing of it may run after, and
// another child and its orphan, when there, run on (not stopped) until their own end.
void end_a_growing_tree(const fs::path& dir, GrowingTreeCase c) {
    if (!adopt_orphaned_descendants()) _exit(2);
    std::ofstream(dir / "grow.py") << GROW_TREE;
    pid_t other = -1;
    pid_t other_orphan = -1;
    if (c.beside_another) {
        other = start_shell("(setsid sleep 600 & echo $! > '" + (dir / "other_orphan").string() + "'); exec sleep 600");
        other_orphan = pid_written_to(dir / "other_orphan");
        if (other <= 0 || other_orphan <= 0) _exit(3);
        if (!test::poll_until([&] { return parent_of(other_orphan) == getpid() && getpgid(other_orphan) == other_orphan; }))
            _exit(4);
    }
    const std::string mark = "QUILLROW_TEST_TREE_MARK=" + std::to_string(getpid());
    const fs::path pids = dir / "tree.pids";
    const pid_t tree = start_shell("exec env " + mark + " " + python_for_tests() + " '" + (dir / "grow.py").string() + "' '" +
                                   pids.string() + "' 9 0.05 " + (c.parents_exit ? "orphans" : "sessions"));
    if (tree <= 0) _exit(3);
    if (!test::poll_until([&] { return lines_in(pids) >= 40; })) _exit(4);
    end_child_group(tree);
    const size_t nodes = lines_in(pids);
    // What escaped would go on growing meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<pid_t> left = running_with(mark);
    kill_all_with(mark);  // never left behind by the test itself
    if (!left.empty()) {
        std::fprintf(stderr, "%zu processes of the ended child's tree still run (it had %zu nodes of 1,023 when ended)\n",
                     left.size(), nodes);
        _exit(5);
    }
    if (nodes >= 1023) {
        std::fprintf(stderr, "the tree was whole before its end: nothing grew meanwhile\n");
        _exit(6);
    }
    if (c.beside_another) {
        for (const pid_t pid : {other, other_orphan}) {
            const char state = stat_of(pid).second;
            if (state == '\0' || state == 'Z' || state == 'T') {
                std::fprintf(stderr, "the other child's process %d was ended or left stopped (%c)\n", pid, state);
                _exit(7);
            }
        }
        end_child_group(other);
        if (!process_ended(other_orphan)) {
            kill(other_orphan, SIGKILL);
            std::fprintf(stderr, "the other child's orphan outlived the last child\n");
            _exit(8);
        }
    }
    _exit(0);
}

TEST(ChildProcessesDeathTest, AGrowingTreeEndsWhole) {
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux shows a program its processes' parents and lets it adopt orphans";
#endif
    for (const GrowingTreeCase c : {GrowingTreeCase{"parents exit, alone", true, false},
                                    GrowingTreeCase{"every node in a session of its own, beside another child", false, true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(end_background_threads());  // the child is forked with no thread of earlier tests
        GTEST_FLAG_SET(death_test_style, "fast");
        TempDir dir;
        EXPECT_EXIT(end_a_growing_tree(dir.path(), c), ::testing::ExitedWithCode(0), "");
    }
}

// In the forked child: a child whose shell leaves 100 short-lived orphans (each a double fork's
// grandchild) and runs on; they end as this process's children and are reaped as they end.
void leave_short_lived_orphans(const fs::path& dir) {
    if (!adopt_orphaned_descendants()) _exit(2);
    const pid_t pid = start_shell("i=0; while [ $i -lt 100 ]; do (sh -c 'exit 0' &); i=$((i+1)); done; echo $$ > '" +
                                  (dir / "done").string() + "'; exec sleep 600");
    if (pid <= 0 || pid_written_to(dir / "done") <= 0) _exit(3);
    if (!test::poll_until([] { return zombie_children() == 0; })) {
        std::fprintf(stderr, "%zu ended orphans still held unreaped %lld s after the last (each is reaped within 100 ms)\n",
                     zombie_children(), static_cast<long long>(test::STUCK_AFTER.count()));
        end_child_group(pid);
        _exit(5);
    }
    end_child_group(pid);
    _exit(0);
}

TEST(ChildProcessesDeathTest, AdoptedOrphansAreReapedAsTheyEnd) {
#if !defined(__linux__)
    GTEST_SKIP() << "only Linux lets a program adopt its descendants' orphans";
#endif
    ASSERT_TRUE(end_background_threads());
    GTEST_FLAG_SET(death_test_style, "fast");
    TempDir dir;
    EXPECT_EXIT(leave_short_lived_orphans(dir.path()), ::testing::ExitedWithCode(0), "");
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
        [stop] { stop->store(true); }, AtExit::Stop);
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

// In the forked child: a thread that ignores its stop (stuck inside a library) and a child
// process are running when the program leaves by `way_out`. The way out gives up on the thread
// once EXIT_STOP_BOUND has passed, still ends the child, and the program leaves without static
// clean-up. A watchdog outside the registry says so when the way out waits on past any bound.
struct StuckThreadCase {
    const char* name;
    bool relaunch;  // the update's end_threads_and_children, else end_threads_before_exit
};

constexpr int LEFT_WITHOUT_CLEAN_UP = 7;

void leave_with_a_thread_that_ignores_its_stop(const fs::path& dir, StuckThreadCase c) {
    start_background_thread(
        "ignores-stop", [] {
            for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        },
        [] {}, AtExit::Stop);
    if (start_shell("echo $$ > '" + (dir / "child").string() + "'; exec sleep 600") <= 0) _exit(3);
    if (pid_written_to(dir / "child") <= 0) _exit(4);
    std::thread([] {
        std::this_thread::sleep_for(test::STUCK_AFTER);
        std::fprintf(stderr, "the way out still waits for a thread that ignores its stop %lld s after it began "
                             "(it gives up on it EXIT_STOP_BOUND, 2 s, after asking it to stop)\n",
                     static_cast<long long>(test::STUCK_AFTER.count()));
        std::fflush(stderr);
        _exit(9);
    }).detach();
    if (c.relaunch) {
        if (end_threads_and_children()) {
            std::fprintf(stderr, "a thread that ignores its stop was counted as ended\n");
            _exit(8);
        }
        _exit(LEFT_WITHOUT_CLEAN_UP);  // as the update's relaunch leaves
    }
    (void)end_threads_before_exit(LEFT_WITHOUT_CLEAN_UP);
    std::fprintf(stderr, "the way out returned for static clean-up with a thread still running\n");
    _exit(8);
}

TEST(ProgramExitDeathTest, AThreadThatIgnoresItsStopHoldsNoWayOutPastTheBound) {
    for (const StuckThreadCase c : {StuckThreadCase{"every way out but the relaunch", false},
                                    StuckThreadCase{"the update's relaunch", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(end_background_threads());
        GTEST_FLAG_SET(death_test_style, "fast");
        TempDir dir;
        EXPECT_EXIT(leave_with_a_thread_that_ignores_its_stop(dir.path(), c),
                    ::testing::ExitedWithCode(LEFT_WITHOUT_CLEAN_UP), "");
        const pid_t child = pid_written_to(dir.path() / "child");
        ASSERT_GT(child, 0);
        const bool ended = process_ended(child);
        EXPECT_TRUE(ended) << "the child process left when the program left (ended within CHILD_REAP_BOUND, 1 s, "
                              "of the threads' end)";
        if (!ended) kill(child, SIGKILL);  // never left behind by the test itself
    }
}

}  // namespace
}  // namespace quill
