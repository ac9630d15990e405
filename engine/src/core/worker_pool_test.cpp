// Tests of the tick's helper threads: every item once, the thread setting, loops run inline.
#include "core/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace quill {
namespace {

// Restores the default thread count when a test ends.
struct ThreadSetting {
    explicit ThreadSetting(size_t n) { set_tick_threads(n); }
    ~ThreadSetting() { set_tick_threads(0); }
};

TEST(WorkerPool, EveryItemRunsExactlyOnceOnAKnownWorker) {
    struct Case {
        size_t threads, count;
    };
    const Case cases[] = {{1, 5000}, {2, 5000}, {3, 513}, {8, 100000}, {8, 600}, {4, 7}};
    for (const Case& c : cases) {
        ThreadSetting setting(c.threads);
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<bool> bad_worker{false};
        parallel_chunks(c.count, 1, [&](size_t begin, size_t end, size_t worker) {
            if (worker >= c.threads) bad_worker = true;
            for (size_t i = begin; i < end; ++i) seen[i].fetch_add(1);
        });
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "threads " << c.threads << " count " << c.count << " item " << i;
        EXPECT_FALSE(bad_worker) << "threads " << c.threads;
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

}  // namespace
}  // namespace quill
