// The tick's helper threads: one process-wide pool that runs a loop's chunks side by side.
#include "core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {
namespace {

// More chunks than threads, so a thread whose chunks hold a crowd does not hold up the rest.
constexpr size_t CHUNKS_PER_THREAD = 4;
// A tick hands out several loops a few tenths of a millisecond apart: helpers and the caller
// spin this long before sleeping, since waking a sleeping thread costs tens of microseconds.
constexpr auto SPIN_TIME = std::chrono::microseconds(200);

void relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins until ready() holds or SPIN_TIME has passed; true when it holds.
template <typename Ready>
bool spin_until(Ready&& ready) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 1;; ++n) {
        if (ready()) return true;
        relax();
        if (n % 64 == 0 && std::chrono::steady_clock::now() - start > SPIN_TIME) return ready();
    }
}

size_t default_tick_threads() {
    if (const char* env = std::getenv("QUILLROW_TICK_THREADS")) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(env, &end, 10);
        if (end != env && *end == '\0' && n >= 1) return std::min<size_t>(n, MAX_TICK_THREADS);
    }
    size_t cores = std::thread::hardware_concurrency();
#if defined(__linux__)
    // A process pinned to a few cores should not start a helper per core of the machine.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const auto allowed = static_cast<size_t>(CPU_COUNT(&set));
        if (allowed > 0) cores = cores == 0 ? allowed : std::min(cores, allowed);
    }
#endif
    return std::clamp<size_t>(cores, 1, MAX_TICK_THREADS);
}

struct Pool {
    std::mutex dispatch;  // held by the one caller whose loop the pool is running
    size_t requested = 0;  // set_tick_threads' value, 0 for the default (under dispatch)
    const size_t default_threads = default_tick_threads();

    std::mutex m;
    std::condition_variable wake;
    std::condition_variable done;
    std::vector<std::thread> helpers;  // started and stopped under dispatch
    uint64_t generation = 0;           // under m: bumped once per loop handed out
    std::atomic<uint64_t> published{0};  // generation again, for helpers spinning without m
    bool stop = false;                 // under m
    // Helpers not yet through this loop. The one that takes it to zero notifies done under m.
    std::atomic<size_t> busy_helpers{0};

    // The loop being run: written under m before the generation bump, read-only until every
    // helper has reported back.
    detail::ChunkFn fn = nullptr;
    void* body = nullptr;
    size_t count = 0;
    size_t chunk_count = 0;
    std::atomic<size_t> next_chunk{0};

    ~Pool() { stop_helpers(); }

    size_t threads() const { return requested != 0 ? requested : default_threads; }

    // Takes chunks until none is left; chunk k always covers the same items.
    void run_available_chunks(size_t worker) {
        for (;;) {
            const size_t k = next_chunk.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunk_count) return;
            const size_t begin = count * k / chunk_count;
            const size_t end = count * (k + 1) / chunk_count;
            if (begin < end) fn(body, begin, end, worker);
        }
    }

    void helper_loop(size_t worker, uint64_t seen);

    // Under dispatch, which every generation bump also holds: a helper starts from the
    // generation current now, so it cannot miss a loop handed out before it first waits.
    void start_helpers(size_t total) {
        const uint64_t now = generation;
        for (size_t w = 1; w < total; ++w) helpers.emplace_back([this, w, now] { helper_loop(w, now); });
    }

    void stop_helpers() {
        {
            const std::lock_guard<std::mutex> lk(m);
            stop = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers) t.join();
        helpers.clear();
        const std::lock_guard<std::mutex> lk(m);
        stop = false;
    }
};

// True on a thread while it runs chunks: a loop started from inside a chunk runs inline.
thread_local bool IN_CHUNK = false;

void Pool::helper_loop(size_t worker, uint64_t seen) {
    IN_CHUNK = true;
    std::unique_lock<std::mutex> lk(m);
    for (;;) {
        if (generation == seen) {
            lk.unlock();
            spin_until([&] { return published.load(std::memory_order_acquire) != seen; });
            lk.lock();
        }
        wake.wait(lk, [&] { return stop || generation != seen; });
        if (stop) return;
        seen = generation;
        lk.unlock();
        run_available_chunks(worker);
        if (busy_helpers.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            lk.lock();
            done.notify_one();
        } else {
            lk.lock();
        }
    }
}

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

size_t tick_threads() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> d(p.dispatch);
    return p.threads();
}

void set_tick_threads(size_t count) {
    Pool& p = pool();
    const std::lock_guard<std::mutex> d(p.dispatch);
    p.stop_helpers();
    p.requested = count == 0 ? 0 : std::clamp<size_t>(count, 1, MAX_TICK_THREADS);
}

namespace detail {

bool run_chunks(size_t count, ChunkFn fn, void* body) {
    if (IN_CHUNK) return false;
    Pool& p = pool();
    const std::unique_lock<std::mutex> d(p.dispatch, std::try_to_lock);
    if (!d.owns_lock()) return false;
    const size_t threads = p.threads();
    if (threads <= 1) return false;
    if (p.helpers.size() + 1 != threads) {
        p.stop_helpers();
        p.start_helpers(threads);
    }
    {
        const std::lock_guard<std::mutex> lk(p.m);
        p.fn = fn;
        p.body = body;
        p.count = count;
        p.chunk_count = std::min(count, threads * CHUNKS_PER_THREAD);
        p.next_chunk.store(0, std::memory_order_relaxed);
        p.busy_helpers.store(p.helpers.size(), std::memory_order_relaxed);
        p.generation += 1;
        p.published.store(p.generation, std::memory_order_release);
    }
    p.wake.notify_all();
    IN_CHUNK = true;
    p.run_available_chunks(0);
    IN_CHUNK = false;
    const auto all_back = [&] { return p.busy_helpers.load(std::memory_order_acquire) == 0; };
    if (!spin_until(all_back)) {
        std::unique_lock<std::mutex> lk(p.m);
        p.done.wait(lk, all_back);
    }
    return true;
}

}  // namespace detail
}  // namespace quill
