#include "core/diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "core/stuck_test_fixture.h"

namespace quill {
namespace {

constexpr size_t TEST_QUEUE_BYTES = 256u << 10;

// A pipe whose read end the test reads only when it says so.
struct Pipe {
    int r = -1;
    int w = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        r = fds[0];
        w = fds[1];
        (void)::fcntl(r, F_SETFL, O_NONBLOCK);
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
    // Everything in the pipe now.
    std::string take() const {
        std::string got;
        char buf[65536];
        for (ssize_t n; (n = ::read(r, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
        return got;
    }
    size_t capacity() const { return static_cast<size_t>(::fcntl(w, F_GETPIPE_SZ)); }
};

std::string numbered(int i) { return "line " + std::to_string(i) + " " + std::string(90, '.') + "\n"; }

// Runs `calls` on a thread of its own: true when it returned before the stuck limit. Past it, the
// pipe is read until the thread returns, so the test ends (and fails) instead of hanging.
template <typename Calls>
bool returns_without_a_reader(const Pipe& p, Calls calls) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        calls();
        done = true;
    });
    const bool in_time = test::poll_until([&] { return done.load(); });
    while (!done) {
        (void)p.take();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
    return in_time;
}

// A stream nobody reads: every put returns at once, what does not fit is dropped and counted, and
// once the reader reads again the lines come in order up to the gap, then the gap's size, then
// the lines put since.
TEST(OutputStream, AStreamNobodyReadsNeverHoldsItsCallerAndSaysWhatItDropped) {
    Pipe p;
    OutputStream out(p.w, "diagnostics", "standard error", TEST_QUEUE_BYTES);
    const int lines = 40000;  // about 4 MiB, far past the pipe and the queue
    size_t put = 0;
    ASSERT_TRUE(returns_without_a_reader(p, [&] {
        for (int i = 0; i < lines; ++i) {
            out.put(numbered(i));
            put += numbered(i).size();
        }
    })) << "a put waited on a stream nobody reads (the queue of " << TEST_QUEUE_BYTES << " bytes)";
    // Held: at most what the pipe and the queue take.
    EXPECT_GE(out.dropped_bytes(), put - TEST_QUEUE_BYTES - p.capacity()) << "more than the queue's bound held";

    std::string got;
    const std::string gap_tail = " bytes of diagnostics dropped: standard error was not being read\n";
    ASSERT_TRUE(test::poll_until([&] {
        got += p.take();
        return got.find(gap_tail) != std::string::npos;
    })) << "no line with the dropped count once the stream was read; got " << got.size() << " bytes";
    const size_t gap_at = got.rfind('\n', got.find(gap_tail)) + 1;
    const std::string before = got.substr(0, gap_at);
    int n = 0;
    for (size_t at = 0; at < before.size(); at += numbered(n).size(), ++n) {
        ASSERT_EQ(before.compare(at, numbered(n).size(), numbered(n)), 0) << "line " << n << " out of order";
    }
    EXPECT_LT(n, lines);
    EXPECT_EQ(got.substr(gap_at), std::to_string(put - before.size()) + gap_tail) << "the dropped count";
    EXPECT_EQ(out.dropped_bytes(), put - before.size());

    out.put("after the gap\n");
    ASSERT_TRUE(test::poll_until([&] {
        got += p.take();
        return got.size() >= gap_at + std::to_string(put - before.size()).size() + gap_tail.size() + 14;
    }));
    EXPECT_EQ(got.substr(got.size() - 14), "after the gap\n");
}

// Ending a stream nobody reads waits no longer than its bound, and a put after it returns at once.
// A reader that has gone is no signal that ends the program: its text is dropped and counted.
TEST(OutputStream, EndingWaitsForAStuckReaderOnlyWithinItsBound) {
    const struct {
        const char* name;
        bool reader_gone;
    } cases[] = {{"a reader that stopped", false}, {"a reader that has gone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe p;
        if (c.reader_gone) {
            ::close(p.r);
            p.r = -1;
        }
        OutputStream out(p.w, "reports", "standard output", TEST_QUEUE_BYTES);
        const std::string text(100000, 'r');
        ASSERT_TRUE(returns_without_a_reader(p, [&] {
            out.put(text);  // more than the pipe takes
            out.end(std::chrono::milliseconds(100));
            out.put("late\n");
        })) << "ending waited past OUTPUT_FLUSH_BOUND for a stream nobody reads";
        if (c.reader_gone) {
            EXPECT_EQ(out.dropped_bytes(), text.size() + 5);
        } else {
            EXPECT_EQ(out.dropped_bytes(), text.size() + 5 - p.capacity());
            EXPECT_EQ(p.take(), text.substr(0, p.capacity()));
        }
    }
}

size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// A stream that had a writer keeps no descriptor once it and its writer are gone: neither the
// writer's wake-up pipe nor its own description of the pipe it wrote to.
TEST(OutputStream, AStreamGoneKeepsNoDescriptor) {
    const size_t before = open_descriptors();
    {
        Pipe p;
        OutputStream out(p.w, "diagnostics", "standard error", TEST_QUEUE_BYTES);
        out.put(std::string(p.capacity() + 1000, 'x'));  // more than the pipe takes: the writer starts
        out.end(std::chrono::milliseconds(0));
    }
    EXPECT_TRUE(test::poll_until([&] { return open_descriptors() == before; }))
        << open_descriptors() - before << " descriptors left open by a stream that has gone";
}

// A file takes every line at once, in order, whatever the queue.
TEST(OutputStream, AFileTakesEveryLineAtOnce) {
    char path[] = "/tmp/quillrow_output_XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string want;
    {
        OutputStream out(fd, "diagnostics", "standard error", 64);
        for (int i = 0; i < 1000; ++i) {
            out.put(numbered(i));
            want += numbered(i);
        }
        EXPECT_TRUE(out.flush(std::chrono::milliseconds(0)));
        EXPECT_EQ(out.dropped_bytes(), 0u);
    }
    std::string got(want.size() + 1, '\0');
    EXPECT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(want.size()));
    got.resize(want.size());
    EXPECT_EQ(got, want);
    ::close(fd);
    ::unlink(path);
}

}  // namespace
}  // namespace quill
