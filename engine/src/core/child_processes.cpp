// The program's child processes: registered at start; ended with everything they started, found
// through their group, their sessions and /proc, frozen and then killed; reaped.
#include "core/child_processes.h"

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/background_threads.h"
#include "core/process_tree.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace quill {
namespace {

using ReapClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds REAP_POLL{2};

struct Child {
    pid_t pid = 0;
    bool ending = false;  // an end_child_group is at work on it
};

struct ChildRegistry {
    std::mutex mutex;
    std::vector<Child> children;  // started by us, not yet reaped
    bool reaper = false;          // orphans of our descendants are ours
};

// Never destroyed: the way out may run while static clean-up has begun.
ChildRegistry& child_registry() {
    static ChildRegistry* r = new ChildRegistry;
    return *r;
}

Child* find_child(ChildRegistry& r, pid_t pid) {
    const auto it = std::find_if(r.children.begin(), r.children.end(), [&](const Child& c) { return c.pid == pid; });
    return it == r.children.end() ? nullptr : &*it;
}

bool registered(ChildRegistry& r, pid_t pid) { return find_child(r, pid) != nullptr; }

void forget(ChildRegistry& r, pid_t pid) {
    std::erase_if(r.children, [&](const Child& c) { return c.pid == pid; });
}

// Reaps pid when it has ended; true when it is gone (reaped now, or not a child of ours).
bool try_reap(pid_t pid) {
    for (;;) {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        if (got == pid) return true;
        if (got == 0) return false;
        if (errno != EINTR) return true;
    }
}

// Sends sig to each root still registered (and so not reaped, its pid ours) and its group.
void signal_roots(ChildRegistry& r, const std::vector<pid_t>& roots, int sig) {
    std::lock_guard lock(r.mutex);
    for (pid_t root : roots) {
        if (root <= 1 || !registered(r, root)) continue;
        kill(-root, sig);
        kill(root, sig);
    }
}

#if defined(__linux__)

bool adopting(ChildRegistry& r) {
    std::lock_guard lock(r.mutex);
    return r.reaper;
}

// Under the lock: reaps every child of ours that has ended and was not started through
// start_child_group (an adopted orphan). A registered child is left to the one who ends it, who
// may still be reading how it ended.
void reap_ended_orphans(ChildRegistry& r) {
    for (pid_t pid : own_children())
        if (!registered(r, pid)) (void)try_reap(pid);
}

// What ending a set of children looks after, kept across the looks through /proc: every process
// found, and whether it is of the children being ended (true) or an adopted orphan of unknown
// origin (false), with the groups and sessions the ended children's processes made.
struct TreeEnd {
    std::vector<pid_t> roots;  // the registered children being ended
    bool adopts = false;       // the program is a child subreaper: its unregistered children are orphans
    std::unordered_map<pid_t, bool> found;
    std::unordered_set<pid_t> groups;
    std::unordered_set<pid_t> sessions;
};

// One look: marks what belongs to the roots (their descendants by parent links, and every
// member of a group or session one of those made), then the program's unregistered children
// (orphans adopted from any bot) and their descendants as of unknown origin. Never marks another
// registered child, nor the program's own group and session; nor, unless the program adopts
// orphans, an unregistered child of its own. True when anything new was found.
bool mark_tree(TreeEnd& t, const std::vector<ProcEntry>& procs, const std::vector<pid_t>& others) {
    const pid_t self = getpid();
    const pid_t own_group = getpgrp();
    const pid_t own_session = getsid(0);
    std::unordered_map<pid_t, std::vector<pid_t>> children, group_members, session_members;
    for (const ProcEntry& p : procs) {
        children[p.ppid].push_back(p.pid);
        group_members[p.pgrp].push_back(p.pid);
        session_members[p.session].push_back(p.pid);
    }
    const auto other = [&](pid_t pid) { return std::find(others.begin(), others.end(), pid) != others.end(); };
    bool fresh = false;
    std::deque<std::pair<pid_t, bool>> todo;
    const auto visit = [&](pid_t pid, bool of_roots) {
        if (pid <= 1 || pid == self || other(pid)) return;
        const auto [it, inserted] = t.found.try_emplace(pid, of_roots);
        if (!inserted && (it->second || !of_roots)) return;
        it->second = of_roots;
        fresh = true;
        todo.emplace_back(pid, of_roots);
    };
    const auto spread = [&](pid_t id, std::unordered_set<pid_t>& seen,
                            std::unordered_map<pid_t, std::vector<pid_t>>& members, pid_t own) {
        if (id <= 1 || id == own || other(id)) return;
        seen.insert(id);
        for (pid_t m : members[id]) visit(m, true);
    };
    // Known members first: what an earlier look found keeps its mark, and its children theirs.
    for (pid_t root : t.roots) {
        visit(root, true);
        todo.emplace_back(root, true);
    }
    for (const auto& [pid, of_roots] : t.found) todo.emplace_back(pid, of_roots);
    for (pid_t g : std::vector<pid_t>(t.groups.begin(), t.groups.end())) spread(g, t.groups, group_members, own_group);
    for (pid_t s : std::vector<pid_t>(t.sessions.begin(), t.sessions.end()))
        spread(s, t.sessions, session_members, own_session);
    std::unordered_map<pid_t, const ProcEntry*> by_pid;
    for (const ProcEntry& p : procs) by_pid[p.pid] = &p;
    const auto drain = [&] {
        while (!todo.empty()) {
            const auto [pid, of_roots] = todo.front();
            todo.pop_front();
            if (t.found.count(pid) != 0 && t.found[pid] != of_roots) continue;  // marked again since
            for (pid_t c : children[pid]) visit(c, of_roots);
            const auto it = by_pid.find(pid);
            if (!of_roots || it == by_pid.end()) continue;
            if (t.groups.count(it->second->pgrp) == 0) spread(it->second->pgrp, t.groups, group_members, own_group);
            if (t.sessions.count(it->second->session) == 0)
                spread(it->second->session, t.sessions, session_members, own_session);
        }
    };
    drain();
    if (!t.adopts) return fresh;
    for (const ProcEntry& p : procs)
        if (p.ppid == self && std::find(t.roots.begin(), t.roots.end(), p.pid) == t.roots.end()) visit(p.pid, false);
    drain();
    return fresh;
}

// The registered children besides the roots, and whether all of them are being ended too.
std::vector<pid_t> other_children(ChildRegistry& r, const std::vector<pid_t>& roots, bool& all_ending) {
    std::vector<pid_t> out;
    all_ending = true;
    for (const Child& c : r.children) {
        if (std::find(roots.begin(), roots.end(), c.pid) != roots.end()) continue;
        out.push_back(c.pid);
        all_ending = all_ending && c.ending;
    }
    return out;
}

// Ends the roots with everything they started, within `bound`: first stops whatever is found,
// look after look, until two looks in a row find nothing new and everything found stopped (a
// stopped process starts nothing, so the tree is whole); then kills it all and reaps what is
// ours, look after look, until nothing found runs and no child of ours from it is left. Orphans
// of unknown origin are stopped too, and killed unless another child that is not being ended
// runs (which of them an orphan served cannot be told), then let go on. True when done in time.
bool end_trees(ChildRegistry& r, TreeEnd& t, std::chrono::milliseconds bound) {
    if (t.roots.empty() && !t.adopts) return true;  // nothing of ours to look for
    const ReapClock::time_point start = ReapClock::now();
    const ReapClock::time_point freeze_until = start + bound / 2;
    const ReapClock::time_point deadline = start + bound;
    bool all_ending = false;
    // Read after the look at /proc: a child started since is registered by then (its start
    // registers it under the lock), so it is never taken for an orphan.
    const auto others_now = [&] {
        std::lock_guard lock(r.mutex);
        return other_children(r, t.roots, all_ending);
    };
    const auto is_root = [&](pid_t pid) { return std::find(t.roots.begin(), t.roots.end(), pid) != t.roots.end(); };
    const pid_t self = getpid();
    for (int quiet_looks = 0; quiet_looks < 2 && ReapClock::now() < freeze_until;) {
        signal_roots(r, t.roots, SIGSTOP);
        const std::vector<ProcEntry> procs = list_processes();
        const bool fresh = mark_tree(t, procs, others_now());
        bool all_stopped = true;
        for (const ProcEntry& p : procs) {
            if (t.found.count(p.pid) == 0 || cannot_start_anything(p.state)) continue;
            if (!is_root(p.pid)) kill(p.pid, SIGSTOP);  // a root's went with the look's start
            all_stopped = false;
        }
        for (pid_t g : t.groups) {
            if (!is_root(g)) kill(-g, SIGSTOP);
        }
        quiet_looks = fresh || !all_stopped ? 0 : quiet_looks + 1;
    }
    others_now();
    const bool kill_unknown = all_ending;
    if (!kill_unknown) {
        for (const auto& [pid, of_roots] : t.found)
            if (!of_roots) kill(pid, SIGCONT);
    }
    const auto doomed = [&](pid_t pid) {
        const auto it = t.found.find(pid);
        return it != t.found.end() && (it->second || kill_unknown);
    };
    for (;;) {
        signal_roots(r, t.roots, SIGKILL);
        const std::vector<ProcEntry> procs = list_processes();
        const std::vector<pid_t> others = others_now();
        mark_tree(t, procs, others);
        bool running = false;
        for (const ProcEntry& p : procs) {
            if (!doomed(p.pid) || has_ended(p.state)) continue;
            if (!is_root(p.pid)) kill(p.pid, SIGKILL);
            running = true;
        }
        for (pid_t g : t.groups) {
            // A root's group goes with the root's own signal, only while its pid is ours.
            if (!is_root(g)) kill(-g, SIGKILL);
        }
        bool left = running;
        {
            std::lock_guard lock(r.mutex);
            for (pid_t root : t.roots)
                if (registered(r, root) && try_reap(root)) forget(r, root);
            for (const ProcEntry& p : procs) {
                if (p.ppid == self && doomed(p.pid) && !registered(r, p.pid) && !try_reap(p.pid)) left = true;
            }
            for (pid_t root : t.roots) left = left || registered(r, root);
        }
        if (!left) return true;
        if (ReapClock::now() >= deadline) return false;
        std::this_thread::sleep_for(REAP_POLL);
    }
}

// Reaps the program's adopted orphans as they end, so that the zombies left are at most those
// ended within REAP_EVERY. A look that finds no child ended costs one call.
constexpr std::chrono::milliseconds REAP_EVERY{100};

struct Wake {
    std::mutex mutex;
    std::condition_variable cv;
    bool stop = false;
};

void start_reaper_thread(const std::shared_ptr<Wake>& wake) {
    start_background_thread(
        "orphan-reaper",
        [wake] {
            ChildRegistry& r = child_registry();
            for (;;) {
                {
                    std::unique_lock lock(wake->mutex);
                    if (wake->cv.wait_for(lock, REAP_EVERY, [&] { return wake->stop; })) return;
                }
                // One call tells whether any child has ended at all; only then the list is read.
                siginfo_t info{};
                if (waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0) continue;
                std::lock_guard lock(r.mutex);
                reap_ended_orphans(r);
            }
        },
        [wake] {
            std::lock_guard lock(wake->mutex);
            wake->stop = true;
            wake->cv.notify_all();
        },
        AtExit::Stop);
}

void start_orphan_reaper() {
    auto wake = std::make_shared<Wake>();
    // Started with every signal blocked, which it keeps: a signal the program takes on a thread
    // of its own (the headless runner's) must never meet this one with its default action.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        start_reaper_thread(wake);
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

#endif

}  // namespace

int start_child_group(pid_t& pid, const std::function<int(pid_t&)>& spawn) {
    ChildRegistry& r = child_registry();
    std::lock_guard lock(r.mutex);
    pid = -1;
    const int rc = spawn(pid);
    if (rc == 0 && pid > 0) r.children.push_back(Child{pid, false});
    return rc;
}

void end_child_group(pid_t pid) {
    if (pid <= 1) return;  // never a whole group or every process
    ChildRegistry& r = child_registry();
    {
        std::lock_guard lock(r.mutex);
        Child* c = find_child(r, pid);
        if (c == nullptr) return;
        c->ending = true;
    }
#if defined(__linux__)
    TreeEnd t;
    t.roots = {pid};
    t.adopts = adopting(r);
    if (end_trees(r, t, CHILD_REAP_BOUND)) return;
#else
    signal_roots(r, {pid}, SIGKILL);
#endif
    // Past the bound (a process the system holds, never one that can run): waits for the child's
    // end without reaping it, since only the lock's holder may make the pid free.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(r.mutex);
    if (registered(r, pid)) {
        try_reap(pid);
        forget(r, pid);
    }
}

bool end_child_processes(std::chrono::milliseconds bound) {
    ChildRegistry& r = child_registry();
    std::vector<pid_t> roots;
    {
        std::lock_guard lock(r.mutex);
        for (Child& c : r.children) {
            c.ending = true;
            roots.push_back(c.pid);
        }
    }
#if defined(__linux__)
    TreeEnd t;
    t.roots = roots;
    t.adopts = adopting(r);
    return end_trees(r, t, bound);
#else
    signal_roots(r, roots, SIGKILL);
    const ReapClock::time_point deadline = ReapClock::now() + bound;
    for (;;) {
        {
            std::lock_guard lock(r.mutex);
            std::erase_if(r.children, [](const Child& c) { return try_reap(c.pid); });
            if (r.children.empty()) return true;
        }
        if (ReapClock::now() >= deadline) return false;
        std::this_thread::sleep_for(REAP_POLL);
    }
#endif
}

bool adopt_orphaned_descendants() {
#if defined(__linux__)
    if (prctl(PR_SET_CHILD_SUBREAPER, 1L, 0L, 0L, 0L) != 0) return false;
    ChildRegistry& r = child_registry();
    {
        std::lock_guard lock(r.mutex);
        if (r.reaper) return true;
        r.reaper = true;
    }
    start_orphan_reaper();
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
        [stop] { stop->store(true); }, AtExit::Stop);
}

size_t registered_child_count() {
    ChildRegistry& r = child_registry();
    std::lock_guard lock(r.mutex);
    return r.children.size();
}

}  // namespace quill
