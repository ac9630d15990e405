#include "screens/bot_select.h"

#include <gtest/gtest.h>

#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

class BotSelect : public testing_local::TempHomeTest {};

TEST_F(BotSelect, ListsTheFolderAndRefreshPicksUpNewScripts) {
    const std::filesystem::path dir = home_ / "quillrow" / "bots";
    write_file(dir / "rusher.py", "");
    BotSelectState s{discover_bots(), 0.0f};
    ASSERT_EQ(s.bots, (std::vector<BotEntry>{{"Rusher", (dir / "rusher.py").string()}}));
    Ui ui;
    hover(ui, 0, 0);
    EXPECT_FALSE(update_bot_select(s, ui).has_value());
    ASSERT_NE(find_text(ui.dl, "Bots folder: " + dir.string()), nullptr);
    const TextRun* name = find_text(ui.dl, "Rusher");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, 120.0f + 30.0f);
    EXPECT_EQ(name->y, 95.0f + 15.0f);
    EXPECT_NE(find_text(ui.dl, (dir / "rusher.py").string()), nullptr);

    write_file(dir / "turtle_bot.py", "");
    click(ui, 150, 30);
    update_bot_select(s, ui);
    EXPECT_EQ(s.bots.size(), 2u);
    EXPECT_EQ(s.bots[1].name, "Turtle Bot");
    press(ui, Key::Escape);
    std::optional<AppState> next = update_bot_select(s, ui);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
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
    EXPECT_EQ(s.scroll, 40.0f * 30.0f - (800.0f - 95.0f));
    ui.input.wheel_y = 1000.0f;
    update_bot_select(s, ui);
    EXPECT_EQ(s.scroll, 0.0f);
}

}  // namespace
}  // namespace quill
