// The tick's helper threads: one process-wide pool that runs a loop's chunks side by side.
#include "core/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

// Chunks per thread: a thread the system stops running holds up at most the chunk it is in,
// while the others take the rest of the loop.
constexpr size_t CHUNKS_PER_THREAD = 8;
// A chunk holds at least min_items / 8 items, so taking one costs little beside its work.
constexpr size_t MIN_CHUNK_DIVISOR = 8;
constexpr size_t MAX_CHUNKS = MAX_TICK_THREADS * CHUNKS_PER_THREAD;
// A tick hands out loops a few tens of microseconds apart: an idle helper watches for the next
// one this long before sleeping, since waking a sleeping thread costs tens of microseconds. It
// yields its core while it watches: on a busy machine a spinning helper only takes time from the
// other programs and from the tick's own caller.
constexpr auto HELPER_WATCH_TIME = std::chrono::microseconds(200);
// The caller, out of chunks, spins this long for the ones in flight before sleeping: long
// enough for a running helper to end its chunk, short enough not to burn a core while one the
// system has stopped running holds a chunk.
constexpr auto CALLER_SPIN_TIME = std::chrono::microseconds(20);

void relax() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins until ready() holds or limit has passed, yielding the core now and then when asked;
// true when it holds.
template <typename Ready>
bool spin_until(std::chrono::microseconds limit, bool yield, Ready&& ready) {
    const auto start = std::chrono::steady_clock::now();
    for (uint32_t n = 1;; ++n) {
        if (ready()) return true;
        relax();
        if (n % 16 != 0) continue;
        if (yield) std::this_thread::yield();
        if (std::chrono::steady_clock::now() - start > limit) return ready();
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

// The claim word: the loop's chunk count in the high half, the next chunk to take in the low
// half, so one fetch_add both takes a chunk and says whether the loop had one left. Each thread
// overshoots the count at most once per loop, far from the low half's limit.
constexpr uint32_t CLAIM_BITS = 16;
constexpr uint32_t CLAIM_MASK = (1u << CLAIM_BITS) - 1;
// Set in the finished count while the caller sleeps on it.
constexpr uint32_t CALLER_ASLEEP = 1u << 31;

constexpr uint32_t FULL_SHARE = 1u << 16;
constexpr uint32_t HELPER_SHARE_LOOPS = 16;

// True on a thread while it runs chunks: a loop started from inside a chunk runs inline.
thread_local bool IN_CHUNK = false;

struct Pool {
    std::mutex dispatch;  // held by the one caller whose loop the pool is running
    size_t requested = 0;  // set_tick_threads' value, 0 for the default (under dispatch)
    const size_t default_threads = default_tick_threads();
    std::vector<std::thread> helpers;  // started and stopped under dispatch

    // The loop being run: written by the caller before it publishes the claim word and read by
    // a thread only once it holds one of the loop's chunks, which the caller waits for.
    alignas(64) std::atomic<uint32_t> claims{0};
    detail::ChunkFn fn = nullptr;
    void* body = nullptr;
    size_t count = 0;

    // Chunks of the current loop run to the end, plus CALLER_ASLEEP.
    alignas(64) std::atomic<uint32_t> finished{0};

    // Helpers with nothing to do sleep on wake_seq; the caller bumps it when any sleeps.
    alignas(64) std::atomic<uint32_t> wake_seq{0};
    std::atomic<uint32_t> sleepers{0};
    std::atomic<bool> stop{false};

    // Share of the last loops' chunks the helpers took, in 1/65536ths, averaged over about
    // HELPER_SHARE_LOOPS loops (under dispatch).
    uint32_t helper_share = FULL_SHARE;

    ~Pool() { stop_helpers(); }

    size_t threads() const { return requested != 0 ? requested : default_threads; }

    bool has_chunks() const {
        const uint32_t c = claims.load(std::memory_order_acquire);
        return (c & CLAIM_MASK) < (c >> CLAIM_BITS);
    }

    // Takes chunks of the current loop until none is left; returns how many it ran. A helper
    // the system was not running when the loop started takes what is left once it runs, so
    // nobody waits for it.
    uint32_t run_available_chunks(size_t worker) {
        for (uint32_t ran = 0;; ++ran) {
            const uint32_t c = claims.fetch_add(1, std::memory_order_acquire);
            const uint32_t k = c & CLAIM_MASK;
            const uint32_t chunk_count = c >> CLAIM_BITS;
            if (k >= chunk_count) return ran;
            fn(body, count * k / chunk_count, count * (k + 1) / chunk_count, worker);
            const uint32_t f = finished.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (f == (chunk_count | CALLER_ASLEEP)) finished.notify_one();
        }
    }

    // The caller, out of chunks, waits for the ones others still hold.
    void wait_for_chunks(uint32_t chunk_count) {
        const auto all_done = [&] { return finished.load(std::memory_order_acquire) == chunk_count; };
        if (spin_until(CALLER_SPIN_TIME, false, all_done)) return;
        uint32_t f = finished.fetch_or(CALLER_ASLEEP, std::memory_order_acq_rel) | CALLER_ASLEEP;
        while (f != (chunk_count | CALLER_ASLEEP)) {
            finished.wait(f, std::memory_order_acquire);
            f = finished.load(std::memory_order_acquire);
        }
    }

    void helper_loop(size_t worker) {
        IN_CHUNK = true;
        const auto work_or_stop = [&] { return has_chunks() || stop.load(std::memory_order_seq_cst); };
        for (;;) {
            if (!spin_until(HELPER_WATCH_TIME, true, work_or_stop)) {
                // Either the caller sees this sleeper and bumps wake_seq, or this sees its loop.
                const uint32_t seq = wake_seq.load(std::memory_order_seq_cst);
                sleepers.fetch_add(1, std::memory_order_seq_cst);
                if (!work_or_stop()) wake_seq.wait(seq, std::memory_order_seq_cst);
                sleepers.fetch_sub(1, std::memory_order_relaxed);
                continue;
            }
            if (stop.load(std::memory_order_seq_cst)) return;
            run_available_chunks(worker);
        }
    }

    // Under dispatch, with no loop running.
    void start_helpers(size_t total) {
        for (size_t w = 1; w < total; ++w) helpers.emplace_back([this, w] { helper_loop(w); });
    }

    void stop_helpers() {
        stop.store(true, std::memory_order_seq_cst);
        wake_seq.fetch_add(1, std::memory_order_seq_cst);
        wake_seq.notify_all();
        for (std::thread& t : helpers) t.join();
        helpers.clear();
        stop.store(false, std::memory_order_seq_cst);
    }
};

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
    p.helper_share = FULL_SHARE;
}

double tick_helper_share() {
    Pool& p = pool();
    const std::lock_guard<std::mutex> d(p.dispatch);
    if (p.threads() <= 1) return 0.0;
    return static_cast<double>(p.helper_share) / FULL_SHARE;
}

namespace detail {

bool run_chunks(size_t count, size_t min_items, ChunkFn fn, void* body) {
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
    const size_t min_chunk = std::max<size_t>(min_items / MIN_CHUNK_DIVISOR, 1);
    const size_t most_chunks = std::min(threads * CHUNKS_PER_THREAD, MAX_CHUNKS);
    const auto chunk_count = static_cast<uint32_t>(std::clamp<size_t>(count / min_chunk, 1, most_chunks));
    p.fn = fn;
    p.body = body;
    p.count = count;
    p.finished.store(0, std::memory_order_relaxed);
    p.claims.store(chunk_count << CLAIM_BITS, std::memory_order_seq_cst);
    if (p.sleepers.load(std::memory_order_seq_cst) != 0) {
        p.wake_seq.fetch_add(1, std::memory_order_seq_cst);
        p.wake_seq.notify_all();
    }
    IN_CHUNK = true;
    const uint32_t own_chunks = p.run_available_chunks(0);
    IN_CHUNK = false;
    p.wait_for_chunks(chunk_count);
    const uint32_t share = static_cast<uint32_t>(uint64_t{chunk_count - own_chunks} * FULL_SHARE / chunk_count);
    p.helper_share = p.helper_share - p.helper_share / HELPER_SHARE_LOOPS + share / HELPER_SHARE_LOOPS;
    return true;
}

}  // namespace detail
}  // namespace quill
