// Every thread the program starts besides the window's, joined or stopped before it ends.
#include "core/background_threads.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/child_processes.h"
#include "core/diagnostics.h"

namespace quill {
namespace {

struct Entry {
    std::thread thread;
    std::function<void()> stop;
    AtExit at_exit = AtExit::Stop;
    std::chrono::milliseconds finish_within{0};
    bool done = false;  // the body has ended; the thread is about to
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<Entry> entries;
};

// Never destroyed: threads still running at static clean-up (past the exit bound) touch it.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Joins the threads whose body has ended (each is at most a return away from its end).
void reap(std::list<Entry>& entries) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (!it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        it = entries.erase(it);
    }
}

bool all_done(const std::list<Entry>& entries) {
    for (const Entry& e : entries)
        if (!e.done) return false;
    return true;
}

// Asks the running threads (of one kind, or all) to stop, outside the registry's lock.
void stop_running(Registry& r, bool finish_first_too) {
    std::vector<std::function<void()>> stops;
    {
        std::lock_guard lock(r.mutex);
        for (Entry& e : r.entries) {
            if (e.done || !e.stop || (e.at_exit == AtExit::FinishFirst && !finish_first_too)) continue;
            stops.push_back(std::move(e.stop));
            e.stop = nullptr;
        }
    }
    for (auto& stop : stops) stop();
}

// The longest own bound of a FinishFirst thread still running, at least `grace`.
std::chrono::milliseconds finish_first_wait(const std::list<Entry>& entries, std::chrono::milliseconds grace) {
    std::chrono::milliseconds wait = grace;
    for (const Entry& e : entries)
        if (!e.done && e.at_exit == AtExit::FinishFirst) wait = std::max(wait, e.finish_within);
    return wait;
}

}  // namespace

void name_this_thread(const char* name) {
#if defined(__APPLE__)
    pthread_setname_np(name);
#else
    pthread_setname_np(pthread_self(), name);
#endif
}

void start_background_thread(const char* name, std::function<void()> body, std::function<void()> stop,
                             AtExit at_exit, std::chrono::milliseconds finish_within) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    reap(r.entries);
    r.entries.push_back(Entry{{}, std::move(stop), at_exit, finish_within, false});
    const auto entry = std::prev(r.entries.end());
    try {
        entry->thread = std::thread([&r, entry, name, body = std::move(body)]() mutable {
            name_this_thread(name);
            try {
                body();
            } catch (...) {  // a body reports its own failures; nothing may end the program here
            }
            body = nullptr;  // what it owns goes before the thread counts as ended
            std::lock_guard done_lock(r.mutex);
            entry->done = true;
            r.ended.notify_all();
        });
    } catch (...) {
        r.entries.erase(entry);
        throw;
    }
}

bool end_background_threads(std::chrono::milliseconds grace, std::chrono::milliseconds bound) {
    Registry& r = registry();
    stop_running(r, false);
    {
        std::unique_lock lock(r.mutex);
        r.ended.wait_for(lock, finish_first_wait(r.entries, grace), [&] { return all_done(r.entries); });
    }
    stop_running(r, true);
    std::unique_lock lock(r.mutex);
    r.ended.wait_for(lock, bound, [&] { return all_done(r.entries); });
    reap(r.entries);
    return r.entries.empty();
}

int end_threads_before_exit(int code) {
    // Bot workers kill their bots as they stop; what is left (a stuck worker's bot, an orphan
    // adopted from a bot) goes after them.
    const bool threads_ended = end_background_threads();
    (void)end_child_processes();
    // Their last lines, within the streams' bound: a reader that stopped does not hold the exit.
    end_output_streams();
    if (threads_ended) return code;
    // A thread is stuck inside a library: its clean-up must not run under it.
    std::fflush(nullptr);
    ::_exit(code);
}

bool end_threads_and_children() {
    const bool threads_ended = end_background_threads();
    return end_child_processes() && threads_ended;
}

}  // namespace quill
