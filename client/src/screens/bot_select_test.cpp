/*
 * Tests of the Manage Bots screen and of the bots folder listing behind it. Scripts are written
 * into the fixture's temporary home, and frames are drawn until the background scan is taken. The
 * tests check what is listed and where it is drawn, that Refresh picks up new scripts, and that
 * scrolling is clamped. One test holds the folder's open through OpenGate to show that neither
 * this screen nor the lobby waits on the disk within a frame. It also shows that a scan left
 * behind by a closed screen stops without reading entries.
 */
#include "screens/bot_select.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/stuck_test_fixture.h"
#include "local/open_gate_test_support.h"
#include "screens/lobby.h"

#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

class BotSelect : public testing_local::TempHomeTest {
protected:
    // Draws frames until the folder's scan is over.
    void wait_scanned(BotSelectState& s) {
        // The wait is bounded by STUCK_AFTER, drawing one frame per millisecond, and no frame may
        // leave the screen.
        const auto stuck = std::chrono::steady_clock::now() + test::STUCK_AFTER;
        while (s.scan && std::chrono::steady_clock::now() < stuck) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hover(ui_, 0, 0);
            ASSERT_FALSE(update_bot_select(s, ui_).has_value());
        }
        ASSERT_EQ(s.scan, nullptr) << "the scan is stuck";
    }
    Ui ui_;
};

TEST_F(BotSelect, ListsTheFolderAndRefreshPicksUpNewScripts) {
    const std::filesystem::path dir = home_ / "quillrow" / "bots";
    // The scan is expected to fill the folder with the starter bots only when it is new or empty,
    // so one script here is the whole list.
    write_file(dir / "rusher.py", "");
    BotSelectState s = open_bot_select();
    wait_scanned(s);
    ASSERT_EQ(s.bots, (std::vector<BotEntry>{{"Rusher", (dir / "rusher.py").string()}}));
    Ui& ui = ui_;
    hover(ui, 0, 0);
    EXPECT_FALSE(update_bot_select(s, ui).has_value());
    ASSERT_NE(find_text(ui.dl, "Bots folder: " + dir.string()), nullptr);
    const TextRun* name = find_text(ui.dl, "Rusher");
    ASSERT_NE(name, nullptr);
    // The name is drawn at the row's x of 120 plus 30, and the first row's top of 95 plus 15.
    EXPECT_EQ(name->x, 120.0f + 30.0f);
    EXPECT_EQ(name->y, 95.0f + 15.0f);
    EXPECT_NE(find_text(ui.dl, (dir / "rusher.py").string()), nullptr);

    write_file(dir / "turtle_bot.py", "");
    // (150, 30) is the Refresh button; (60, 30) in another test is Back.
    click(ui, 150, 30);
    update_bot_select(s, ui);
    wait_scanned(s);
    EXPECT_EQ(s.bots.size(), 2u);
    // The name comes from the file name: "turtle_bot.py" gives "Turtle Bot".
    EXPECT_EQ(s.bots[1].name, "Turtle Bot");
    press(ui, Key::Escape);
    std::optional<AppState> next = update_bot_select(s, ui);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
}

// The bots folder is listed off the window thread: held at its opening, as on a slow disk, the
// screen draws "Scanning the bots folder..." and Escape leaves; the screen gone, the listing
// looks at no entry once the disk answers; the lobby's seats offer the bots once the listing is
// over.
TEST_F(BotSelect, TheFolderIsListedWithoutHoldingAFrame) {
    const std::filesystem::path dir = home_ / "quillrow" / "bots";
    write_file(dir / "rusher.py", "");
    // Twenty non-script entries give the listing something to read after the disk answers, so a
    // listing that went on would show a nonzero count.
    for (int i = 0; i < 20; ++i) write_file(dir / ("notes" + std::to_string(i) + ".txt"), "");
    std::shared_ptr<const BotsScanProgress> left_behind;
    {
        // Holds opens of the bots folder until release. The test is skipped where the holding
        // cannot be set up.
        testing_local::OpenGate gate(dir.string(), false);
        if (!gate.available()) GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
        BotSelectState s;
        ASSERT_TRUE(testing_local::returns_while_held(gate, [&] { s = open_bot_select(); }))
            << "opening the bot list held the frame until the bots folder's held open went through";
        ASSERT_TRUE(gate.wait_held()) << "the scan never opened the folder";
        std::optional<AppState> shown;
        ASSERT_TRUE(testing_local::returns_while_held(gate, [&] {
            hover(ui_, 0, 0);
            shown = update_bot_select(s, ui_);
        })) << "a frame of the bot list waited on the bots folder's held open";
        EXPECT_FALSE(shown.has_value());
        EXPECT_NE(find_text(ui_.dl, "Scanning the bots folder..."), nullptr);
        // The scan's progress is kept so it can be watched after the screen is destroyed.
        left_behind = s.scan->progress();
        press(ui_, Key::Escape);
        std::optional<AppState> next = update_bot_select(s, ui_);
        EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
    }  // the screen goes, then the disk answers
    // Once released, the left-behind scan must end with 0 entries read.
    ASSERT_TRUE(test::poll_until([&] { return left_behind->over.load(); })) << "the scan of a screen gone is stuck";
    EXPECT_EQ(left_behind->entries.load(), 0u) << "the listing went on after its screen had gone";
    testing_local::OpenGate gate(dir.string(), false);
    CreateLobbyState lobby;
    lobby.slots[0] = PlayerSlotType::Human{};
    ASSERT_TRUE(testing_local::returns_while_held(gate, [&] { lobby.bots_scan = start_bots_scan(); }))
        << "starting the lobby's bots scan held the frame until the bots folder's held open went through";
    ASSERT_TRUE(gate.wait_held());
    std::optional<SessionBankrolls> bankrolls;
    std::optional<AppState> left;
    ASSERT_TRUE(testing_local::returns_while_held(gate, [&] {
        hover(ui_, 0, 0);
        left = update_lobby(lobby, bankrolls, ui_);
    })) << "a frame of the lobby waited on the bots folder's held open";
    EXPECT_FALSE(left.has_value());
    // While the scan is held, the lobby offers no bots.
    EXPECT_TRUE(lobby.bots.empty());
    gate.release();
    const auto stuck = std::chrono::steady_clock::now() + test::STUCK_AFTER;
    while (lobby.bots_scan && std::chrono::steady_clock::now() < stuck) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        hover(ui_, 0, 0);
        EXPECT_FALSE(update_lobby(lobby, bankrolls, ui_).has_value());
    }
    EXPECT_EQ(lobby.bots, (std::vector<BotEntry>{{"Rusher", (dir / "rusher.py").string()}}));
}

// A folder past the list's bound offers its first scripts in path order.
TEST_F(BotSelect, ACrowdedFolderListsItsFirstScripts) {
    const std::filesystem::path dir = home_ / "quillrow" / "bots";
    std::filesystem::create_directories(dir);
    // The numbers from 10,000 all have five digits, so path order matches numeric order.
    for (size_t i = 0; i < MAX_LISTED_BOTS + 20; ++i) write_file(dir / ("b" + std::to_string(10'000 + i) + ".py"), "");
    const std::vector<BotEntry> all = list_bots(dir);
    for (size_t keep : {size_t{1}, size_t{7}, MAX_LISTED_BOTS}) {
        SCOPED_TRACE(keep);
        const BotList list = list_bots(dir, keep);
        EXPECT_EQ(list.found, MAX_LISTED_BOTS + 20);
        // Whatever the bound, `found` counts every script, and the kept list is the first `keep`
        // in path order.
        EXPECT_EQ(list.bots, std::vector<BotEntry>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep)));
    }
    BotSelectState s = open_bot_select();
    wait_scanned(s);
    EXPECT_EQ(s.bots.size(), MAX_LISTED_BOTS);
    EXPECT_EQ(s.bots[0].name, "B10000");
}

TEST_F(BotSelect, AnEmptyListSaysWhereToPutScripts) {
    BotSelectState s;
    Ui ui;
    hover(ui, 0, 0);
    update_bot_select(s, ui);
    EXPECT_NE(find_text(ui.dl, "No bots found. Drop .py bot files into the folder above."), nullptr);
    click(ui, 60, 30);
    std::optional<AppState> next = update_bot_select(s, ui);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
}

TEST_F(BotSelect, ScrollIsClampedToTheList) {
    BotSelectState s;
    for (int i = 0; i < 30; ++i) s.bots.push_back({"B" + std::to_string(i), "/b/" + std::to_string(i) + ".py"});
    Ui ui;
    hover(ui, 0, 0);
    ui.input.wheel_y = -1000.0f;
    update_bot_select(s, ui);
    // The lowest scroll is 30 × 40 - (800 - 95) = 1,200 - 705 = 495, and the highest is 0.
    EXPECT_EQ(s.scroll, 40.0f * 30.0f - (800.0f - 95.0f));
    ui.input.wheel_y = 1000.0f;
    update_bot_select(s, ui);
    EXPECT_EQ(s.scroll, 0.0f);
}

}  // namespace
}  // namespace quill
