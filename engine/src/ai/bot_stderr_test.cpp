/*
 * Checks the relay through a writer that keeps every output line, with small default limits of 8
 * bytes a line and 20 in all. A table of fed pieces gives the exact lines out and the bytes
 * dropped, and each run ends with two finish calls, so a repeated count line would fail it. Two
 * more tests use the real limits: a 100 MiB flood without line breaks must come out in under 2048
 * bytes, and lines that reach the total, breaks included, must either stop at it or pass it
 * exactly.
 */
#include "ai/bot_stderr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quill {
namespace {

struct Relay {
    std::vector<std::string> lines;
    BotStderr err;
    // Seat 2 gives the "[bot 2] " prefix; keeping every line lets a case compare the whole output
    // in order.
    explicit Relay(BotStderrLimits limits = {8, 20}) : err(2, [this](const std::string& l) { lines.push_back(l); }, limits) {}
};

TEST(BotStderr, LinesComePrefixedCutAndBounded) {
    const struct {
        const char* name;
        std::vector<std::string> feeds;  // pieces as the bot wrote them, then the bot ends
        std::vector<std::string> want;
        // The bytes that dropped_bytes counts, line breaks excluded. In "past the total",
        // "aaaaaaaa\n" and "bbbbbbbb\n" bring the written bytes to 18; "cccccccc\n" would make 27,
        // over 20, so its 8 bytes and the 2 of "dd" make 10.
        uint64_t dropped;
    } cases[] = {
        {"lines in pieces", {"ab", "c\nde", "f\n"}, {"[bot 2] abc\n", "[bot 2] def\n"}, 0},
        {"a last line without a break", {"abc"}, {"[bot 2] abc\n"}, 0},
        {"an exactly full line", {"12345678\nx\n"}, {"[bot 2] 12345678\n", "[bot 2] x\n"}, 0},
        {"a long line is cut and its rest dropped", {"1234567890ab\nok\n"}, {"[bot 2] 12345678 [cut]\n", "[bot 2] ok\n",
         "[python_ai] the bot of player 2: 4 bytes of its standard error dropped (lines cut at 8 bytes, at most 20 bytes in all)\n"}, 4},
        {"no line break ever: out at once", {"12345678", "9999", "9999"}, {"[bot 2] 12345678 [cut]\n",
         "[python_ai] the bot of player 2: 8 bytes of its standard error dropped (lines cut at 8 bytes, at most 20 bytes in all)\n"}, 8},
        {"past the total", {"aaaaaaaa\nbbbbbbbb\ncccccccc\ndd\n"}, {"[bot 2] aaaaaaaa\n", "[bot 2] bbbbbbbb\n",
         "[python_ai] WARNING: the bot of player 2 wrote more than 20 bytes on its standard error; the rest is dropped\n",
         "[python_ai] the bot of player 2: 10 bytes of its standard error dropped (lines cut at 8 bytes, at most 20 bytes in all)\n"}, 10},
        {"a line that looks like the game's own", {"\r[bot]\n"}, {"[bot 2] ?[bot]\n"}, 0},
        {"escapes and bad bytes", {"\x1b[K\xff\xc2\x9b\xc3\xa9\n"}, {"[bot 2] ?[K\xEF\xBF\xBD?\xc3\xa9\n"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relay r;
        for (const std::string& f : c.feeds) r.err.feed(f);
        r.err.finish();
        r.err.finish();  // said once
        EXPECT_EQ(r.lines, c.want);
        EXPECT_EQ(r.err.dropped_bytes(), c.dropped);
    }
}

// A flood without a line break is never held: whatever arrives, the relay keeps no more than a
// line, and its output stays within the total.
TEST(BotStderr, AFloodWithoutLineBreaksStaysWithinTheBound) {
    Relay r({BOT_STDERR_LINE_BYTES, BOT_STDERR_TOTAL_BYTES});
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 1600; ++i) r.err.feed(chunk);  // 100 MiB
    r.err.finish();
    size_t out = 0;
    for (const std::string& l : r.lines) out += l.size();
    // The only lines out are the first 1000 bytes, marked cut, and the dropped count.
    EXPECT_LT(out, 2048u);
    // No chunk holds a break, so after the first 1000 bytes the relay skips to the end and drops
    // everything else.
    EXPECT_EQ(r.err.dropped_bytes(), 1600u * chunk.size() - BOT_STDERR_LINE_BYTES);
}

// The total counts each line with its break: lines of BOT_STDERR_LINE_BYTES bytes, break included,
// that add up to one line past BOT_STDERR_TOTAL_BYTES stop at it, and exactly the total passes.
TEST(BotStderr, TheTotalCountsEveryBytePassedOn) {
    // Each line is 1000 bytes with its break.
    const std::string line = std::string(BOT_STDERR_LINE_BYTES - 1, 'x') + "\n";
    const size_t whole_lines = BOT_STDERR_TOTAL_BYTES / line.size();  // 1,048
    // 575 bytes and a break: 1,048 lines of 1,000 plus 576 make 1,048,576, exactly the total.
    const std::string rest = std::string(BOT_STDERR_TOTAL_BYTES - whole_lines * line.size() - 1, 'y') + "\n";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool capped;
    } cases[] = {
        {"one line past the total", std::vector<std::string>(whole_lines + 1, line), true},
        {"exactly the total", [&] {
             std::vector<std::string> v(whole_lines, line);
             v.push_back(rest);
             return v;
         }(), false},
    };
    const std::string cap_line = "[python_ai] WARNING: the bot of player 2 wrote more than " +
                                 std::to_string(BOT_STDERR_TOTAL_BYTES) +
                                 " bytes on its standard error; the rest is dropped\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Relay r({BOT_STDERR_LINE_BYTES, BOT_STDERR_TOTAL_BYTES});
        uint64_t fed = 0;
        for (const std::string& l : c.lines) {
            r.err.feed(l);
            fed += l.size();
        }
        r.err.finish();
        uint64_t passed = 0;  // the bot's bytes that came out, each line with its break
        bool said_cap = false;
        for (const std::string& l : r.lines) {
            // Strips the 8-byte prefix. What remains is the bot's text with its break, as emit
            // counts it, while the relay's own lines are not counted.
            if (l.rfind("[bot 2] ", 0) == 0) passed += l.size() - 8;
            said_cap = said_cap || l == cap_line;
        }
        EXPECT_LE(passed, BOT_STDERR_TOTAL_BYTES) << "BOT_STDERR_TOTAL_BYTES (" << BOT_STDERR_TOTAL_BYTES
                                                  << ") passed over: line breaks not counted";
        EXPECT_EQ(said_cap, c.capped) << "the cap of BOT_STDERR_TOTAL_BYTES (" << BOT_STDERR_TOTAL_BYTES << ") said";
        // In the capped case the 1,049th line (999 bytes) is dropped; an exact fill drops nothing.
        EXPECT_EQ(r.err.dropped_bytes() > 0, c.capped);
        // fed minus one byte per line is the bot's text without breaks. passed counts breaks as
        // well, so when nothing else is lost the sum comes out above it.
        EXPECT_GT(passed + r.err.dropped_bytes(), fed - c.lines.size());  // nothing else lost
    }
}

}  // namespace
}  // namespace quill
