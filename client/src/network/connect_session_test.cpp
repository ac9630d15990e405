// The connection's start-up lines, deadlines on an injected clock, and its start condition.
#include "network/connect_session.h"

#include <gtest/gtest.h>

#include "network/net_test_support.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

// Gathers logged lines for the tests. The returned log captures this, so the LogLines must outlive
// any session that uses it.
struct LogLines {
    std::vector<std::string> got;
    LineLog log() {
        return [this](const std::string& l) { got.push_back(l); };
    }
};

// Holds only the token: an empty match id, no bearer, default bindings and no bot script.
ConnectArgs args_with(std::string token) { return ConnectArgs{std::move(token), "", std::nullopt, {}, std::nullopt}; }

TEST(ConnectStartUp, BadTokenTextsNeverQuoteTheText) {
    const std::string secret = "c2XqmyI9HObcqN3tYFDfrtomfH";
    // Covers plain base64, empty text, text that is not base64 at all, and an overlong run.
    const std::string texts[] = {secret, "", "!!!not base64 at all!!!", std::string(3000, 'A')};
    for (const std::string& text : texts) {
        // Only the first 20 characters go into the trace, so the trace itself never prints a whole
        // token.
        SCOPED_TRACE(text.substr(0, 20));
        LogLines lines;
        EXPECT_FALSE(start_connect_session(args_with(text), lines.log(), 1.7e9, 0.0).has_value());
        ASSERT_EQ(lines.got.size(), 1u);
        EXPECT_TRUE(lines.got[0].starts_with("[connect] Bad connect token: ")) << lines.got[0];
        // Empty text is skipped because find of an empty string always matches at position 0.
        if (!text.empty()) {
            EXPECT_EQ(lines.got[0].find(text.substr(0, 8)), std::string::npos) << lines.got[0];
        }
    }
}

TEST(ConnectStartUp, TolerantTextOfAGoodTokenConnects) {
    net_test::SilentPort port;
    const std::string token = net_test::token_for(port.port());
    // Surrounding white space, no padding: the tolerant reader still gets the 2,048 bytes.
    std::string text = "  \n" + token + " \t";
    // Removes every '=' so the token has no padding.
    text.erase(std::remove(text.begin(), text.end(), '='), text.end());
    LogLines lines;
    std::optional<ConnectSession> s = start_connect_session(args_with(text), lines.log(), 1.7e9, 100.0);
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(lines.got.empty());
    // The deadline is the monotonic now, 100, plus 10 seconds.
    EXPECT_EQ(s->connect_deadline, 110.0);
    EXPECT_EQ(s->transport_clock, 1.7e9);
    EXPECT_TRUE(s->args.token.empty());  // the text is wiped once read
}

TEST(ConnectDeadline, ASilentServerTimesOutOnceAfterTenSeconds) {
    net_test::SilentPort port;
    LogLines lines;
    std::optional<ConnectSession> s = start_connect_session(args_with(net_test::token_for(port.port())), lines.log(), 1.7e9, 0.0);
    ASSERT_TRUE(s.has_value());
    Ui ui;
    // Frames up to and including 10.0 keep connecting, since the deadline check is strict.
    for (double now : {0.0, 0.016, 5.0, 10.0}) {
        SCOPED_TRACE(now);
        EXPECT_TRUE(run_connect_frame(*s, ui, now));
        EXPECT_NE(testing_ui::find_text(ui.dl, "Connecting..."), nullptr);
    }
    EXPECT_GT(port.drain(), 0);  // connection requests went out
    EXPECT_TRUE(lines.got.empty());
    // 10.001 is past the deadline, so the frame logs the time-out line once and ends the session.
    EXPECT_FALSE(run_connect_frame(*s, ui, 10.001));
    EXPECT_EQ(lines.got, (std::vector<std::string>{"[connect] Connection timed out"}));
    EXPECT_EQ(s->outcome, ConnectOutcome::Failed);
    // After the session is done, further frames return false and log nothing more.
    EXPECT_FALSE(run_connect_frame(*s, ui, 11.0));
    EXPECT_EQ(lines.got.size(), 1u);
}

TEST(ConnectDeadline, TransportClockStepsSixteenMillisecondsPerFrame) {
    net_test::SilentPort port;
    LogLines lines;
    std::optional<ConnectSession> s = start_connect_session(args_with(net_test::token_for(port.port())), lines.log(), 1000.0, 0.0);
    ASSERT_TRUE(s.has_value());
    Ui ui;
    // The monotonic time jumps 0.5 s per frame, but the transport clock moves only 0.016 per
    // frame, so ten frames add 0.16.
    for (int i = 0; i < 10; ++i) run_connect_frame(*s, ui, 0.5 * i);  // real time runs faster
    EXPECT_DOUBLE_EQ(s->transport_clock, 1000.0 + 10 * 0.016);
}

TEST(MatchCanStart, NeedsGameStartAMirrorAClosedRoundAndADoneMulligan) {
    // Builds the smallest state that passes the start condition. Each case below breaks exactly
    // one part of it.
    const auto ready = [] {
        PreGameState p;
        p.game_start_seen = true;
        p.mirror.emplace(Mirror{RemoteGameView(GameMap{}, 2), std::nullopt});
        p.betting.emplace();
        p.betting->round_over = true;
        return p;
    };
    EXPECT_TRUE(match_can_start(ready()));
    PreGameState p = ready();
    p.game_start_seen = false;
    EXPECT_FALSE(match_can_start(p));
    p = ready();
    p.mirror.reset();
    EXPECT_FALSE(match_can_start(p));
    p = ready();
    p.betting.reset();
    EXPECT_FALSE(match_can_start(p));
    p = ready();
    p.betting->round_over = false;
    EXPECT_FALSE(match_can_start(p));
    p = ready();
    // A mulligan that is present but not submitted blocks the start; submitting it lets the match
    // start.
    p.mulligan.emplace();
    EXPECT_FALSE(match_can_start(p));
    p.mulligan->submitted = true;
    EXPECT_TRUE(match_can_start(p));
}

TEST(AnyKeyOrClick, LeavesTheEndedScreen) {
    Ui ui;
    testing_ui::hover(ui, 5.0f, 5.0f);
    EXPECT_FALSE(any_key_or_click(ui));
    testing_ui::press(ui, Key::Q);
    EXPECT_TRUE(any_key_or_click(ui));
    testing_ui::click(ui, 5.0f, 5.0f);
    EXPECT_TRUE(any_key_or_click(ui));
    testing_ui::hover(ui, 5.0f, 5.0f);
    // A right-button press neither counts as a key nor as a left click.
    press_button(ui.input, MouseButton::Right);
    EXPECT_FALSE(any_key_or_click(ui));
}

}  // namespace
}  // namespace quill
