// The program's child processes: registered at start, killed with their group and tree, reaped.
#include "core/child_processes.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/background_threads.h"

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>
#endif

namespace quill {
namespace {

using ReapClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds REAP_POLL{2};
// Rounds of stopping newly found members of a tree: each round stops every member found, and a
// stopped process starts nothing, so a tree is whole within its depth's rounds.
constexpr int FREEZE_ROUNDS = 64;

struct ChildRegistry {
    std::mutex mutex;
    std::vector<pid_t> children;  // started by us, not yet reaped
    bool reaper = false;          // orphans of our descendants are ours
};

// Never destroyed: the way out may run while static clean-up has begun.
ChildRegistry& child_registry() {
    static ChildRegistry* r = new ChildRegistry;
    return *r;
}

bool registered(const ChildRegistry& r, pid_t pid) {
    return std::find(r.children.begin(), r.children.end(), pid) != r.children.end();
}

void forget(ChildRegistry& r, pid_t pid) { std::erase(r.children, pid); }

// Reaps pid when it has ended; true when it is gone (reaped now, or not a child of ours).
bool try_reap(pid_t pid) {
    for (;;) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        if (got == pid) return true;
        if (got == 0) return false;
        if (errno != EINTR) return true;
    }
}

#if defined(__linux__)

struct Proc {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    char state = '?';
};

// Every process /proc shows: pid, parent, group and state from its stat line.
std::vector<Proc> list_processes() {
    std::vector<Proc> out;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return out;
    char buf[512];
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/") + e->d_name + "/stat";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf - 1);
        close(fd);
        if (n <= 0) continue;
        buf[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything, so read after its last ')'.
        const char* close_paren = std::strrchr(buf, ')');
        if (close_paren == nullptr) continue;
        Proc p;
        p.pid = static_cast<pid_t>(std::atoi(buf));
        char* end = nullptr;
        const char* s = close_paren + 1;
        while (*s == ' ') ++s;
        p.state = *s;
        if (*s != '\0') ++s;
        p.ppid = static_cast<pid_t>(std::strtol(s, &end, 10));
        p.pgrp = static_cast<pid_t>(std::strtol(end, &end, 10));
        if (p.pid > 0) out.push_back(p);
    }
    closedir(dir);
    return out;
}

// The members of root's tree besides root: its process group and every process whose parents
// lead to root.
std::vector<pid_t> tree_members(pid_t root, const std::vector<Proc>& procs) {
    std::unordered_map<pid_t, pid_t> parent;
    for (const Proc& p : procs) parent[p.pid] = p.ppid;
    std::vector<pid_t> out;
    for (const Proc& p : procs) {
        if (p.pid == root) continue;
        bool member = p.pgrp == root;
        pid_t q = p.ppid;
        for (size_t depth = 0; !member && q > 1 && depth < procs.size(); ++depth) {
            if (q == root) member = true;
            const auto it = parent.find(q);
            if (it == parent.end()) break;
            q = it->second;
        }
        if (member) out.push_back(p.pid);
    }
    return out;
}

#endif

// Under the lock, root being ours and unreaped: stops root's group and tree, then kills them all.
// Returns the members killed besides root and its group.
std::vector<pid_t> kill_tree(pid_t root) {
    std::vector<pid_t> stopped;
    if (root <= 1) return stopped;  // kill(-1) would reach every process
#if defined(__linux__)
    kill(-root, SIGSTOP);
    kill(root, SIGSTOP);
    for (int round = 0; round < FREEZE_ROUNDS; ++round) {
        bool fresh = false;
        for (pid_t p : tree_members(root, list_processes())) {
            if (std::find(stopped.begin(), stopped.end(), p) != stopped.end()) continue;
            if (p <= 1) continue;
            kill(p, SIGSTOP);
            stopped.push_back(p);
            fresh = true;
        }
        if (!fresh) break;
    }
    for (pid_t p : stopped) kill(p, SIGKILL);
#endif
    kill(-root, SIGKILL);  // SIGKILL cannot be caught, and ends stopped processes too
    kill(root, SIGKILL);
    return stopped;
}

// Under the lock: reaps adopted orphans that have ended; with kill_living, kills those still
// running with their trees. Returns how many adopted orphans are left, counting only those in
// `watched` unless kill_living is set.
size_t sweep_adopted(ChildRegistry& r, bool kill_living, const std::vector<pid_t>& watched) {
    size_t left = 0;
#if defined(__linux__)
    if (!r.reaper) return 0;
    const pid_t self = getpid();
    for (const Proc& p : list_processes()) {
        if (p.ppid != self || registered(r, p.pid)) continue;
        if ((p.state == 'Z' || p.state == 'X') && try_reap(p.pid)) continue;
        if (kill_living && p.state != 'Z') kill_tree(p.pid);
        if (kill_living || std::find(watched.begin(), watched.end(), p.pid) != watched.end()) left += 1;
    }
#else
    (void)r;
    (void)kill_living;
    (void)watched;
#endif
    return left;
}

// Reaps, within the bound, the orphans a killed tree leaves to us; once no registered child is
// left, every adopted orphan is killed too (which bot it served cannot be told).
void reap_orphans(ChildRegistry& r, const std::vector<pid_t>& killed) {
    const ReapClock::time_point deadline = ReapClock::now() + CHILD_REAP_BOUND;
    for (;;) {
        {
            std::lock_guard lock(r.mutex);
            if (!r.reaper) return;
            if (sweep_adopted(r, r.children.empty(), killed) == 0) return;
        }
        if (ReapClock::now() >= deadline) return;
        std::this_thread::sleep_for(REAP_POLL);
    }
}

}  // namespace

int start_child_group(pid_t& pid, const std::function<int(pid_t&)>& spawn) {
    ChildRegistry& r = child_registry();
    std::lock_guard lock(r.mutex);
    pid = -1;
    const int rc = spawn(pid);
    if (rc == 0 && pid > 0) r.children.push_back(pid);
    return rc;
}

void end_child_group(pid_t pid) {
    if (pid <= 0) return;  // never a whole group or every process
    ChildRegistry& r = child_registry();
    std::vector<pid_t> killed;
    {
        std::lock_guard lock(r.mutex);
        if (!registered(r, pid)) return;
        killed = kill_tree(pid);
    }
    // Waits for its end without reaping it: only the lock's holder may make the pid free.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(r.mutex);
        if (registered(r, pid)) {
            try_reap(pid);
            forget(r, pid);
        }
    }
    reap_orphans(r, killed);
}

bool end_child_processes(std::chrono::milliseconds bound) {
    ChildRegistry& r = child_registry();
    const ReapClock::time_point deadline = ReapClock::now() + bound;
    {
        std::lock_guard lock(r.mutex);
        for (pid_t pid : r.children) kill_tree(pid);
    }
    for (;;) {
        {
            std::lock_guard lock(r.mutex);
            std::erase_if(r.children, [](pid_t pid) { return try_reap(pid); });
            if (r.children.size() + sweep_adopted(r, true, {}) == 0) return true;
        }
        if (ReapClock::now() >= deadline) return false;
        std::this_thread::sleep_for(REAP_POLL);
    }
}

bool adopt_orphaned_descendants() {
#if defined(__linux__)
    if (prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) != 0) return false;
    ChildRegistry& r = child_registry();
    std::lock_guard lock(r.mutex);
    r.reaper = true;
    return true;
#else
    return false;
#endif
}

void end_children_on_signals(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : signals) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    start_background_thread(
        "signal-wait",
        [set, stop] {
            const timespec poll_every{0, 100'000'000};  // how soon a stop is seen
            while (!stop->load()) {
                const int sig = sigtimedwait(&set, nullptr, &poll_every);
                if (sig <= 0) continue;
                end_child_processes();
                std::fflush(nullptr);
                _exit(128 + sig);
            }
        },
        [stop] { stop->store(true); });
}

size_t registered_child_count() {
    ChildRegistry& r = child_registry();
    std::lock_guard lock(r.mutex);
    return r.children.size();
}

}  // namespace quill
