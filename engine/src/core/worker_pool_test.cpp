// Tests of the tick's helper threads: every item once, stalled helpers, the helpers' share, the
// thread setting, inline loops.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

#include "core/stuck_test_fixture.h"

namespace quill {
namespace {

// Restores the default thread count when a test ends.
struct ThreadSetting {
    explicit ThreadSetting(size_t n) { set_tick_threads(n); }
    ~ThreadSetting() { set_tick_threads(0); }
};

TEST(WorkerPool, EveryItemRunsExactlyOnceOnAWorkerNoOtherChunkUsesMeanwhile) {
    struct Case {
        size_t threads, count, min_items;
    };
    const Case cases[] = {{1, 5000, 1}, {2, 5000, 1}, {3, 513, 512},   {8, 100000, 512},
                          {8, 600, 1},  {4, 7, 1},    {6, 4099, 4096}, {5, 10007, 512}};
    for (const Case& c : cases) {
        ThreadSetting setting(c.threads);
        // Several loops in a row: helpers still busy with one must not take items of the next.
        for (int loop = 0; loop < 20; ++loop) {
            std::vector<std::atomic<int>> seen(c.count);
            std::array<std::atomic<bool>, MAX_TICK_THREADS> in_use{};
            std::atomic<bool> bad_worker{false};
            std::atomic<bool> shared_worker{false};
            parallel_chunks(c.count, c.min_items, [&](size_t begin, size_t end, size_t worker) {
                if (worker >= c.threads) {
                    bad_worker = true;
                    return;
                }
                if (in_use[worker].exchange(true)) shared_worker = true;
                for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
                in_use[worker] = false;
            });
            for (size_t i = 0; i < c.count; ++i)
                ASSERT_EQ(seen[i].load(), 1) << "threads " << c.threads << " count " << c.count << " item " << i;
            ASSERT_FALSE(bad_worker) << "threads " << c.threads;
            ASSERT_FALSE(shared_worker) << "threads " << c.threads;
        }
    }
}

// A helper stuck in its first chunk until every other item is done, as one the system has
// stopped running: the caller and the other helpers must take the rest of the loop.
TEST(WorkerPool, OthersTakeTheChunksOfAStalledHelper) {
    struct Case {
        size_t threads, count;
    };
    const Case cases[] = {{2, 1009}, {4, 10007}, {8, 4099}};
    for (const Case& c : cases) {
        ThreadSetting setting(c.threads);
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<size_t> items_done{0};
        std::atomic<bool> helper_stalled{false};
        std::atomic<bool> waits_ended{true};
        std::atomic<bool> first_caller_chunk{true};
        parallel_chunks(c.count, 1, [&](size_t begin, size_t end, size_t worker) {
            if (worker == 0 && first_caller_chunk.exchange(false)) {
                // Keeps the caller from taking every chunk before a helper gets one.
                if (!test::poll_until([&] { return helper_stalled.load(); })) waits_ended = false;
            } else if (worker != 0 && !helper_stalled.exchange(true)) {
                const size_t others = c.count - (end - begin);
                if (!test::poll_until([&] { return items_done.load() == others; })) waits_ended = false;
            }
            for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
            items_done += end - begin;
        });
        EXPECT_TRUE(waits_ended) << "threads " << c.threads;
        EXPECT_EQ(items_done.load(), c.count);
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "threads " << c.threads << " count " << c.count << " item " << i;
    }
}

TEST(WorkerPool, SmallLoopsAndLoopsInsideAChunkRunInline) {
    ThreadSetting setting(4);
    std::vector<std::pair<size_t, size_t>> calls;
    parallel_chunks(100, 512, [&](size_t begin, size_t end, size_t worker) {
        calls.emplace_back(begin, end);
        EXPECT_EQ(worker, 0u);
    });
    EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{0, 100}}));

    std::atomic<int> inner_inline{0};
    std::atomic<int> inner_calls{0};
    parallel_chunks(64, 1, [&](size_t, size_t, size_t) {
        parallel_chunks(1000, 1, [&](size_t begin, size_t end, size_t worker) {
            inner_calls += 1;
            if (begin == 0 && end == 1000 && worker == 0) inner_inline += 1;
        });
    });
    EXPECT_GT(inner_calls.load(), 0);
    EXPECT_EQ(inner_inline.load(), inner_calls.load());
}

// Runs loops in which the first chunk the stalled side (the caller, or else the helper) takes
// waits until every other item is done, so the other side runs all the rest.
void run_loops_with_one_side_stalled(bool caller_stalls, int loops) {
    constexpr size_t COUNT = 1600;
    for (int loop = 0; loop < loops; ++loop) {
        std::atomic<size_t> items_done{0};
        std::atomic<bool> stalled{false};
        std::atomic<bool> wait_ended{true};
        parallel_chunks(COUNT, 1, [&](size_t begin, size_t end, size_t worker) {
            if ((worker == 0) == caller_stalls && !stalled.exchange(true)) {
                const size_t others = COUNT - (end - begin);
                if (!test::poll_until([&] { return items_done.load() == others; })) wait_ended = false;
            }
            items_done += end - begin;
        });
        ASSERT_TRUE(wait_ended);
        ASSERT_EQ(items_done.load(), COUNT);
    }
}

TEST(WorkerPool, HelperShareFollowsWhoRanTheChunks) {
    {
        ThreadSetting setting(1);
        EXPECT_EQ(tick_helper_share(), 0.0);
    }
    ThreadSetting setting(2);
    run_loops_with_one_side_stalled(false, 64);
    EXPECT_LT(tick_helper_share(), 0.5);
    run_loops_with_one_side_stalled(true, 64);
    EXPECT_GT(tick_helper_share(), 0.5);
}

TEST(WorkerPool, ThreadSettingIsClampedAndZeroRestoresTheDefault) {
    const size_t by_default = tick_threads();
    EXPECT_GE(by_default, 1u);
    EXPECT_LE(by_default, MAX_TICK_THREADS);
    set_tick_threads(3);
    EXPECT_EQ(tick_threads(), 3u);
    set_tick_threads(100);
    EXPECT_EQ(tick_threads(), MAX_TICK_THREADS);
    set_tick_threads(0);
    EXPECT_EQ(tick_threads(), by_default);
}

size_t thread_count() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// Ending the pool's helpers (a new thread count here; the pool's clean-up at exit runs the same
// end) joins them: once it returns none is left, whether they were watching for the next loop or
// asleep. A helper merely told to stop could miss the word and live on.
TEST(WorkerPool, EndingThePoolJoinsItsHelpers) {
    struct Case {
        size_t threads;
        bool asleep;
    };
    const Case cases[] = {{2, false}, {8, false}, {2, true}, {8, true}};
    for (const Case& c : cases) {
        ThreadSetting none(1);
        const size_t before = thread_count();
        for (int round = 0; round < 10; ++round) {
            set_tick_threads(c.threads);
            std::atomic<size_t> items{0};
            parallel_chunks(4096, 1, [&](size_t begin, size_t end, size_t) { items += end - begin; });
            ASSERT_EQ(items.load(), 4096u);
            // Well past the helpers' watch for the next loop.
            if (c.asleep) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            set_tick_threads(1);
            // At most: a thread of an earlier test may end meanwhile.
            ASSERT_LE(thread_count(), before) << "helpers left after the pool's end, not joined (threads "
                                              << c.threads << (c.asleep ? ", asleep" : ", watching") << ", round "
                                              << round << ")";
        }
    }
}

}  // namespace
}  // namespace quill
