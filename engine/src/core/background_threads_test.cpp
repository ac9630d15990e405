#include "core/background_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/stuck_test_fixture.h"

namespace quill {
namespace {

// A FinishFirst thread that names its own bound (a file being written whole) is waited for past
// the leaving's grace, and is asked to stop only after its own bound.
TEST(BackgroundThreads, AWriterIsWaitedForWithinItsOwnBound) {
    struct Writer {
        std::atomic<bool> finish{false};
        std::atomic<bool> stop_asked{false};
        std::atomic<bool> ended{false};
    };
    auto w = std::make_shared<Writer>();
    start_background_thread(
        "test-writer",
        [w] {
            while (!w->finish.load() && !w->stop_asked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            w->ended.store(true);
        },
        [w] { w->stop_asked.store(true); }, AtExit::FinishFirst,
        std::chrono::duration_cast<std::chrono::milliseconds>(test::STUCK_AFTER));
    // The writer needs a moment more than the grace of nothing given here.
    std::thread finisher([w] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        w->finish.store(true);
    });
    EXPECT_TRUE(end_background_threads(std::chrono::milliseconds{0}, test::STUCK_AFTER));
    finisher.join();
    EXPECT_TRUE(w->ended.load());
    EXPECT_FALSE(w->stop_asked.load()) << "the writer was stopped before its own bound";
}

}  // namespace
}  // namespace quill
