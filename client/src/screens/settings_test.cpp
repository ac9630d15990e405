/*
 * Drives update_settings one frame at a time. Each test stages clicks, hovers, key presses or
 * wheel motion on a Ui, calls frame(), then checks the SettingsState, the KeyBindings, the saved
 * config file and what was drawn into ui_.dl. The fixture starts from default bindings and a
 * config path inside its own temporary directory, so a test can tell whether anything was saved at
 * all. Row positions come from row_y, which follows the list's scroll, so clicks land on the
 * intended row after scrolling too.
 */
#include "screens/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "screens/app_state.h"
#include "ui/palette.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

constexpr float ROW0_Y = 146.0f;  // top of the first row at scroll 0

class Settings : public ::testing::Test {
protected:
    // The file is not created here; it appears only when update_settings saves, which
    // EscapeCancelsThenLeaves relies on.
    void SetUp() override { path_ = dir_.path() / "quillrow_config.json"; }

    std::optional<AppState> frame() { return update_settings(state_, bindings_, ui_, path_); }
    std::string saved() const { return read_whole_file(path_); }
    // Vertical middle of the k-th row on the current tab: rows are 32 px tall from ROW0_Y, shifted
    // up by the scroll, so row 2 at scroll 0 is 146 + 64 + 16 = 226.
    float row_y(int k) const { return ROW0_Y - state_.scroll + 32.0f * static_cast<float>(k) + 16.0f; }

    TempDir dir_;
    std::filesystem::path path_;
    Ui ui_;
    SettingsState state_;
    KeyBindings bindings_ = KeyBindings::defaults();
};

TEST(SettingsRows, OrderAndCategorySizes) {
    EXPECT_EQ(SETTINGS_ROW_ORDER[0], KeyAction::CameraUp);
    EXPECT_EQ(SETTINGS_ROW_ORDER[4], KeyAction::JumpToOwnBase);
    EXPECT_EQ(SETTINGS_ROW_ORDER[15], KeyAction::AttackGround);
    EXPECT_EQ(SETTINGS_ROW_ORDER[16], KeyAction::Pause);
    EXPECT_EQ(SETTINGS_ROW_ORDER[26], KeyAction::Upgrade3);
    // Each comparison adds 0 or 1, and together the four counts cover all 27 rows (8 + 8 + 6 + 5).
    // The row order is not the tab order: right after the 16 camera and unit rows, index 16 is
    // already Pause, a Game / System action, and Upgrade3 closes the list.
    int counts[4] = {};
    const char* sections[4] = {"Camera", "Unit Commands", "Building Commands", "Game / System"};
    for (KeyAction a : SETTINGS_ROW_ORDER) {
        for (int i = 0; i < 4; ++i) counts[i] += key_action_info(a).section == sections[i];
    }
    EXPECT_EQ(counts[0], 8);
    EXPECT_EQ(counts[1], 8);
    EXPECT_EQ(counts[2], 6);
    EXPECT_EQ(counts[3], 5);
}

// A rebind is saved at once, whole: through a temporary file renamed over the older one, which
// a reader that had it open still reads whole.
TEST_F(Settings, RebindPauseToPSavesAtOnce) {
    // The older file is far larger than the save, and the stream is opened on it before the
    // rebind, so the checks below can tell a replaced file from one overwritten in place.
    const std::string older(5000, ' ');
    write_whole_file(path_, older);
    std::ifstream reader(path_, std::ios::binary);
    state_.category = 4;  // Game / System: Pause is its first row
    click(ui_, 600, row_y(0));
    EXPECT_FALSE(frame().has_value());
    // The pending index is the row's place in SETTINGS_ROW_ORDER, 16, not its place 0 on the tab.
    EXPECT_EQ(state_.pending_rebind, 16u);
    ASSERT_NE(find_text(ui_.dl, "Press any key..."), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "Press any key...")->color, (Color8{255, 255, 77, 255}));

    press(ui_, Key::P);
    EXPECT_FALSE(frame().has_value());
    EXPECT_FALSE(state_.pending_rebind.has_value());
    EXPECT_EQ(bindings_.key_for(KeyAction::Pause), Key::P);
    EXPECT_EQ(bindings_.key_for(KeyAction::Patrol), Key::P);  // no clash check
    EXPECT_NE(saved().find("\"Pause\": \"P\""), std::string::npos);
    // Under 1000 bytes: none of the 5000 old spaces are left after the new content.
    EXPECT_LT(saved().size(), 1000u);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), older)
        << "the key bindings were written over the older file in place, not renamed over it";
    // The frame that takes the key also redraws the row with its new label.
    ASSERT_NE(find_text(ui_.dl, "P"), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "Press any key..."), nullptr);
}

// A modifier key is taken like any other key and labelled with its short name.
TEST_F(Settings, ModifiersCanBeBound) {
    click(ui_, 600, row_y(2));  // Camera Left
    frame();
    press(ui_, Key::LeftShift);
    frame();
    EXPECT_EQ(bindings_.key_for(KeyAction::CameraLeft), Key::LeftShift);
    EXPECT_NE(find_text(ui_.dl, "LShift"), nullptr);
}

// Escape does two jobs: while a rebind waits it only cancels it, leaving the binding as it was and
// writing no file; with nothing waiting it leaves for the main menu.
TEST_F(Settings, EscapeCancelsThenLeaves) {
    click(ui_, 600, row_y(1));
    frame();
    ASSERT_TRUE(state_.pending_rebind.has_value());
    press(ui_, Key::Escape);
    EXPECT_FALSE(frame().has_value());
    EXPECT_FALSE(state_.pending_rebind.has_value());
    EXPECT_EQ(bindings_.key_for(KeyAction::CameraDown), Key::S);
    EXPECT_FALSE(std::filesystem::exists(path_));
    press(ui_, Key::Escape);
    const std::optional<AppState> next = frame();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::MainMenu>(*next));
}

// While a rebind waits, clicks on other rows do not move it, and a frame with no key press keeps
// it waiting.
TEST_F(Settings, SecondRowClickWhileWaitingIsIgnored) {
    click(ui_, 600, row_y(0));
    frame();
    click(ui_, 600, row_y(3));
    frame();
    EXPECT_EQ(state_.pending_rebind, 0u);
    hover(ui_, 600, row_y(3));
    frame();  // no key: still waiting
    EXPECT_EQ(state_.pending_rebind, 0u);
}

// Reset to Defaults sits left of the centre on the bottom row and Back right of it; these clicks
// hit their insides. Reset still works while a rebind waits: it restores the defaults (Halt back
// to H), saves at once and keeps the rebind waiting.
TEST_F(Settings, ResetWhileWaitingKeepsWaiting) {
    bindings_.keys[KeyAction::Halt] = Key::J;
    click(ui_, 600, row_y(0));
    frame();
    click(ui_, 600 - 208 + 100, 800 - 50 + 19);  // Reset to Defaults
    EXPECT_FALSE(frame().has_value());
    EXPECT_EQ(bindings_.key_for(KeyAction::Halt), Key::H);
    EXPECT_EQ(state_.pending_rebind, 0u);
    EXPECT_NE(saved().find("\"Halt\": \"H\""), std::string::npos);
}

// Unlike Escape, Back is not swallowed by a waiting rebind.
TEST_F(Settings, BackLeavesEvenWhileWaiting) {
    click(ui_, 600, row_y(0));
    frame();
    click(ui_, 600 + 8 + 100, 800 - 50 + 19);
    const std::optional<AppState> next = frame();
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::MainMenu>(*next));
}

TEST_F(Settings, ScrollRangeDependsOnWindowHeight) {
    const struct { float height; float wheel; float want; } cases[] = {
        {800, -10, 0},   // 264 of 602 pixels needed: no scrolling
        {300, -1, 30},   // wheel down moves the list up
        {300, -10, 162}, // clamped at 8 x 32 + 8 - 102
        {300, 10, 0},
    };
    // Each case starts from scroll 0. The list's view is the window height less 198 px: 602 at 800
    // tall, 102 at 300. The camera tab needs 8 x 32 + 8 = 264 px, so at 300 tall the scroll runs
    // 0..162; one wheel notch down moves it 30, ten would move it 300 and stop at 162, and wheel
    // up stops at 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        state_ = SettingsState{};
        ui_.height = c.height;
        hover(ui_, 600, 200);
        ui_.input.wheel_y = c.wheel;
        frame();
        EXPECT_EQ(state_.scroll, c.want);
    }
}

// The wheel is ignored while a rebind waits, even where the list could scroll.
TEST_F(Settings, WheelIgnoredWhileWaiting) {
    ui_.height = 300;
    click(ui_, 600, row_y(0));
    frame();
    hover(ui_, 600, 200);
    ui_.input.wheel_y = -1;
    frame();
    EXPECT_EQ(state_.scroll, 0.0f);
}

TEST_F(Settings, CategoryTabsGeometryAndSelection) {
    hover(ui_, 0, 0);
    frame();
    // 1,200 wide: tabs at the 130 cap, from 600 - 333.
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 267, 102, 130, 28).size(), 1u);
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 267, 102, 130, 28)[0]->color, to_color8(BUTTON_FILL_ACTIVE));
    // Five tabs, each 130 wide with a 4 px gap, span 666 px; the fifth starts at 267 + 4 x 134 =
    // 803, and the selected first tab has the active fill.
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 267 + 4 * 134, 102, 130, 28).size(), 1u);
    ASSERT_NE(find_text(ui_.dl, "Building Cmds"), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "Building Cmds")->y, 120.5f);
    EXPECT_NE(find_text(ui_.dl, "Arrow keys always active as secondary pan  |  Mouse scroll always active as "
                                "secondary zoom"),
              nullptr);

    // Choosing a category tab resets the scroll and replaces the rows with that category's
    // actions.
    state_.scroll = 5;
    click(ui_, 267 + 134 + 60, 110);
    frame();
    EXPECT_EQ(state_.category, 1);
    EXPECT_EQ(state_.scroll, 0.0f);
    EXPECT_NE(find_text(ui_.dl, "Attack Move"), nullptr);
    EXPECT_EQ(find_text(ui_.dl, "Camera Up"), nullptr);

    ui_.width = 600;  // narrow: (560 / 5) - 4 = 108 wide
    hover(ui_, 0, 0);
    frame();
    // Narrow window: 5 x 112 - 4 = 556 px of tabs centred on 300, so the first starts at 22.
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 300.0f - (5.0f * 112.0f - 4.0f) / 2.0f, 102, 108, 28).size(), 1u);
}

TEST_F(Settings, GroupCategoryShowsTheFixedShortcuts) {
    state_.category = 3;
    hover(ui_, 0, 0);
    frame();
    const TextRun* first = find_text(ui_.dl, "These shortcuts are fixed and cannot be rebound.");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 350.0f + 12.0f);
    EXPECT_EQ(first->y, 154.0f);
    const TextRun* heading = find_text(ui_.dl, "Selection Modifiers");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->size, 16.0f);
    EXPECT_EQ(heading->color, (Color8{255, 255, 77, 255}));
    const TextRun* line = find_text(ui_.dl, "Ctrl + 0-9      Assign selection to control group");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->y, 204.0f);
    EXPECT_EQ(line->size, 14.0f);
    EXPECT_EQ(ui_.dl.texts.back().text, "Double-click    Select all visible units of same type");
}

// The shortcut lines line their descriptions up with runs of spaces: drawn in the monospaced
// face, the first 16 characters (keys and padding) are equally wide on every line.
TEST_F(Settings, FixedShortcutDescriptionsLineUp) {
    state_.category = 3;
    hover(ui_, 0, 0);
    frame();
    std::vector<float> key_column_widths;
    for (const TextRun& run : ui_.dl.texts) {
        // Only the shortcut lines are 14 px runs holding a double space; nine of them are
        // expected.
        if (run.size != 14.0f || run.text.find("  ") == std::string::npos) continue;
        SCOPED_TRACE(run.text);
        EXPECT_TRUE(run.mono);
        // Each description begins at character 16, so the padded key column is the first 16
        // characters.
        ASSERT_EQ(run.text.find_first_not_of(' ', run.text.find("  ")), 16u);
        const FontFace face = run.mono ? FontFace::Mono : FontFace::Sans;
        key_column_widths.push_back(measure_text(ui_, run.text.substr(0, 16), run.size, face).width);
    }
    ASSERT_EQ(key_column_widths.size(), 9u);
    for (float w : key_column_widths) EXPECT_EQ(w, key_column_widths.front());
    EXPECT_FALSE(find_text(ui_.dl, "Selection Modifiers")->mono);
}

// The Hotkeys and Display tabs are 120 x 34 buttons at y 56, starting at cx - 123 and cx + 3; the
// clicks below hit their insides.
TEST_F(Settings, DisplayTabAndTabClicksWhileWaiting) {
    click(ui_, 600, row_y(0));
    frame();
    click(ui_, 600 + 3 + 60, 70);  // Display, while a rebind waits: ignored
    frame();
    EXPECT_EQ(state_.tab, SettingsTab::Hotkeys);
    press(ui_, Key::Escape);
    frame();
    // Switching to Display resets the scroll, as a category change does.
    state_.scroll = 7;
    click(ui_, 600 + 3 + 60, 70);
    EXPECT_FALSE(frame().has_value());
    EXPECT_EQ(state_.tab, SettingsTab::Display);
    EXPECT_EQ(state_.scroll, 0.0f);
    const TextRun* t = find_text(ui_.dl, "Display settings coming soon.");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 497.0f);
    EXPECT_EQ(t->y, 138.0f);
    // Hotkeys is handled first: the Display tab shows a Hotkeys click in the same frame.
    click(ui_, 600 - 123 + 60, 70);
    frame();
    EXPECT_EQ(state_.tab, SettingsTab::Hotkeys);
    // Once Hotkeys is selected again, the Display tab at 603 is drawn with the plain fill.
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, 603, 56, 120, 34)[0]->color, to_color8(BUTTON_FILL));
}

// Rows alternate: even rows get a dark stripe and odd rows none, while the hovered row takes the
// hover fill instead.
TEST_F(Settings, RowsHoverStripesAndKeyLabels) {
    hover(ui_, 600, row_y(1));
    frame();
    const float list_x = 350;
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, list_x, ROW0_Y, 500, 32)[0]->color,
              to_color8(Color{0.08f, 0.08f, 0.1f, 0.5f}));
    EXPECT_EQ(shapes_at(ui_.dl, ShapeKind::Rect, list_x, ROW0_Y + 32, 500, 32)[0]->color,
              to_color8(BUTTON_FILL_HOVER));
    EXPECT_TRUE(shapes_at(ui_.dl, ShapeKind::Rect, list_x, ROW0_Y + 96, 500, 32).empty());  // odd row, no stripe
    const TextRun* name = find_text(ui_.dl, "Jump to Own Base");
    ASSERT_NE(name, nullptr);
    // Action names start 12 px in, on a baseline 22 px below the row's top; the key label is
    // right-aligned 12 px from the list's right edge, measured at 15 px.
    EXPECT_EQ(name->x, list_x + 12);
    EXPECT_EQ(name->y, ROW0_Y + 4 * 32 + 22);
    const TextRun* key = find_text(ui_.dl, "PageUp");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->x, list_x + 500 - measure_text(ui_, "PageUp", 15).width - 12);
}

}  // namespace
}  // namespace quill
