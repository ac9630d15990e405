/*
 * Drives update_pre_queue with simulated input on a 1200 x 800 Ui and checks what it draws, what
 * it returns and how it moves s.choice. It also checks shorten_bot_path on plain and accented
 * paths. Each frame's input is set with click, hover or press, and the draw list is then searched
 * with find_text.
 */
#include "screens/pre_queue.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

// 1200 x 800: "<" at (484, 336), ">" at (744, 336), Accept at y 496, Back at y 558.
constexpr float ROW_Y = 350.0f;
// Row 336 = 0.42 * 800, so ROW_Y 350 lies inside 336 to 380. X 500 is inside "<" (484 to 516) and
// 760 is inside ">" (744 to 776).
constexpr float LEFT_X = 500.0f;
constexpr float RIGHT_X = 760.0f;

PreQueueState with_bots(size_t n) {
    // User "u1", name "Ann" and choice 0; bots_scan stays null.
    PreQueueState s{"u1", "Ann", {}, 0};
    // Bot k is named "botk" with path "/b/botk.py", so the paths are short enough to be shown
    // whole.
    for (size_t i = 0; i < n; ++i) s.bots.push_back({"bot" + std::to_string(i + 1), "/b/bot" + std::to_string(i + 1) + ".py"});
    return s;
}

TEST(PreQueue, ArrowsCycleThroughHumanAndBots) {
    const struct {
        size_t bots;
        size_t start;
        float x;
        size_t want;
    } cases[] = {
        {0, 0, LEFT_X, 0}, {0, 0, RIGHT_X, 0},  // no bots: always Human
        {2, 0, LEFT_X, 2}, {2, 0, RIGHT_X, 1},  // "<" from Human picks the last bot
        {2, 2, RIGHT_X, 0}, {2, 1, LEFT_X, 0},
    };
    // Each case sets the start choice, clicks one arrow once and expects the screen to stay, with
    // the choice moved.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bots << " bots, from " << c.start << " at x " << c.x);
        PreQueueState s = with_bots(c.bots);
        s.choice = c.start;
        Ui ui;
        click(ui, c.x, ROW_Y);
        EXPECT_TRUE(std::holds_alternative<PreQueueResult::Stay>(update_pre_queue(s, ui).v));
        EXPECT_EQ(s.choice, c.want);
    }
}

TEST(PreQueue, NameBeforeTheClickPathAfterIt) {
    PreQueueState s = with_bots(2);
    Ui ui;
    // The click is on ">", moving the choice from Human to bot1.
    click(ui, RIGHT_X, ROW_Y);
    (void)update_pre_queue(s, ui);
    EXPECT_NE(find_text(ui.dl, "Human"), nullptr);         // the name shown before the click
    EXPECT_NE(find_text(ui.dl, "/b/bot1.py"), nullptr);    // the path of the new choice
    // On the second frame the mouse rests on nothing clickable, so the choice stays at bot1 and
    // the frame draws its name.
    hover(ui, 5, 5);
    (void)update_pre_queue(s, ui);
    EXPECT_NE(find_text(ui.dl, "bot1"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Playing as:"), nullptr);
}

TEST(PreQueue, LongPathsShowTheirTail) {
    const std::string sixty(60, 'a');
    const std::string sixty_one = "b" + sixty;
    // Exactly 60 bytes is at the limit and comes back unchanged.
    EXPECT_EQ(shorten_bot_path(sixty), sixty);
    // 61 bytes gives start 4, leaving 57 'a' bytes.
    EXPECT_EQ(shorten_bot_path(sixty_one), "..." + std::string(57, 'a'));
    // 58 bytes from the end falls inside "é": the cut moves to the next character.
    const std::string accented = std::string(10, 'x') + "\xc3\xa9" + std::string(56, 'y');
    // The string is 10 + 2 + 56 = 68 bytes, so start is 68 - 57 = 11, the continuation byte 0xA9.
    // It is skipped to 12, leaving the 56 'y' bytes.
    EXPECT_EQ(shorten_bot_path(accented), "..." + std::string(56, 'y'));
}

TEST(PreQueue, AcceptHandsOverTheChoiceBackLeaves) {
    PreQueueState s = with_bots(2);
    s.choice = 2;
    Ui ui;
    // The Accept button spans y 496 to 546, so 521 is its middle; x 600 is the window's centre.
    click(ui, 600, 0.62f * 800.0f + 25.0f);
    const PreQueueResult r = update_pre_queue(s, ui);
    const auto* a = std::get_if<PreQueueResult::Accept>(&r.v);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->user_id, "u1");
    EXPECT_EQ(a->display_name, "Ann");
    EXPECT_EQ(a->bot_path, "/b/bot2.py");

    s.choice = 0;
    click(ui, 600, 0.62f * 800.0f + 25.0f);
    const PreQueueResult human = update_pre_queue(s, ui);
    ASSERT_TRUE(std::holds_alternative<PreQueueResult::Accept>(human.v));
    // Accepting as Human hands over no script path.
    EXPECT_EQ(std::get<PreQueueResult::Accept>(human.v).bot_path, std::nullopt);

    // The Back button spans y 558 to 608, and 583 is its middle.
    click(ui, 600, 0.62f * 800.0f + 62.0f + 25.0f);
    EXPECT_TRUE(std::holds_alternative<PreQueueResult::Back>(update_pre_queue(s, ui).v));
    // Escape alone also leaves, with no button clicked.
    press(ui, Key::Escape);
    EXPECT_TRUE(std::holds_alternative<PreQueueResult::Back>(update_pre_queue(s, ui).v));
}

}  // namespace
}  // namespace quill
