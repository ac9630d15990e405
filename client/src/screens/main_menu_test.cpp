/*
 * Tests the main menu, the multiplayer menu and the user line by giving a default Ui clicks or
 * hovers and reading the AppState returned and what the frame drew. The positions come from that
 * Ui's 1200 x 800 window: buttons 300 wide and 50 high at x 450, starting at 0.42 of the height
 * and stepping 62. One test draws into a real test window and reads back pixels.
 */
#include "screens/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/window_test_support.h"
#include "screens/app_state.h"
#include "ui/palette.h"
#include "ui/ui_test_support.h"
#include "update/semver.h"

namespace quill {
namespace {

using namespace testing_ui;

// Signed in, so the menu has seven buttons, Log Out among them.
const std::optional<SignedInUser> USER = SignedInUser{"u-1", "Player"};
const std::string VERSION_LABEL = "v" + std::string(BUILT_IN_VERSION);
// 0.42 of the 800-high test window, 336, the first button's top.
constexpr float MENU_Y0 = 0.42f * 800.0f;

// Middle of button i, e.g. i 5 gives 336 + 310 + 25 = 671.
float button_centre(int i) { return MENU_Y0 + 62.0f * static_cast<float>(i) + 25.0f; }

TEST(MainMenu, EachButtonLeadsToItsScreen) {
    struct Case {
        const char* label;
        int slot;
        std::size_t want;  // index of the AppState alternative
    };
    // Slots follow the signed-in button order, from Singleplayer at 0 to Exit at 6.
    const Case cases[] = {
        {"Singleplayer", 0, AppState::Variant(AppState::Lobby{}).index()},
        {"Multiplayer", 1, AppState::Variant(AppState::MultiplayerMenu{}).index()},
        {"Watch Replay", 2, AppState::Variant(AppState::ReplaySelect{}).index()},
        {"Manage Bots", 3, AppState::Variant(AppState::BotSelect{}).index()},
        {"Settings", 4, AppState::Variant(AppState::Settings{}).index()},
        {"Log Out", 5, AppState::Variant(AppState::Logout{}).index()},
        {"Exit", 6, AppState::Variant(AppState::Exit{}).index()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Ui ui;
        click(ui, 600, button_centre(c.slot));
        const std::optional<AppState> next = update_main_menu(std::nullopt, USER, ui);
        ASSERT_TRUE(next.has_value());
        // Only the alternative is compared, since several alternatives carry their own state.
        EXPECT_EQ(next->v.index(), c.want);
        // The click ends the frame: nothing below the clicked button, no version label.
        EXPECT_EQ(find_text(ui.dl, VERSION_LABEL), nullptr);
        // Exit is the last button, so when it is the one clicked it is drawn itself.
        if (std::string_view(c.label) != "Exit") {
            EXPECT_EQ(find_text(ui.dl, "Exit"), nullptr);
        }
        EXPECT_NE(find_text(ui.dl, c.label), nullptr);
    }
}

// Whatever the label at the bottom right says, it is the version an update offer is compared
// with: offered that very version, the game finds nothing newer.
TEST(MainMenu, VersionLabelIsTheVersionTheUpdateCheckCompares) {
    Ui ui;
    EXPECT_FALSE(update_main_menu(std::nullopt, USER, ui).has_value());
    const TextRun* label = nullptr;
    for (const TextRun& t : ui.dl.texts)
        if (t.x == 1140.0f && t.y == 790.0f) label = &t;
    ASSERT_NE(label, nullptr);
    // The label's text must name the built-in version and must not count as newer than it.
    EXPECT_TRUE(same_version(label->text, BUILT_IN_VERSION)) << label->text;
    EXPECT_FALSE(is_newer_version(label->text)) << label->text;
}

TEST(MainMenu, StaysWithoutClickAndDrawsItsLayout) {
    Ui ui;
    hover(ui, 600, button_centre(1));
    EXPECT_FALSE(update_main_menu(std::nullopt, USER, ui).has_value());
    EXPECT_EQ(ui.dl.clear_color.r, MENU_BACKGROUND.r);
    const TextRun* title = find_text(ui.dl, "QUILLROW-RTS");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->size, 48.0f);
    // 0.25 of 800 is 200, and the tagline is 36 lower at 236.
    EXPECT_EQ(title->y, 200.0f);
    // Centred: half the measured width to the left of x 600.
    EXPECT_EQ(title->x, 600.0f - measure_text(ui, "QUILLROW-RTS", 48).width / 2.0f);
    ASSERT_NE(find_text(ui.dl, "RTS meets Poker"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "RTS meets Poker")->y, 236.0f);
    EXPECT_EQ(find_text(ui.dl, "RTS meets Poker")->color, to_color8(TEXT_DIM));
    const TextRun* version = find_text(ui.dl, VERSION_LABEL);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->x, 1140.0f);
    EXPECT_EQ(version->y, 790.0f);
    EXPECT_EQ(version->size, 14.0f);
    // Seven buttons when signed in, the hovered one highlighted.
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // 450 is 600 less half the 300-wide button; exactly one fill must lie at each slot.
        const auto fill = shapes_at(ui.dl, ShapeKind::Rect, 450, MENU_Y0 + 62.0f * static_cast<float>(i), 300, 50);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0]->color, to_color8(i == 1 ? BUTTON_FILL_HOVER : BUTTON_FILL));
    }
    EXPECT_NE(find_text(ui.dl, "Log Out"), nullptr);
}

TEST(MainMenu, NobodySignedInSixButtonsExitMovesUp) {
    Ui ui;
    hover(ui, 0, 0);
    update_main_menu(std::nullopt, std::nullopt, ui);
    EXPECT_EQ(find_text(ui.dl, "Log Out"), nullptr);
    // Signed out, Exit is the sixth button at 336 + 310, and no seventh exists at + 372.
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 450, MENU_Y0 + 310.0f, 300, 50).size(), 1u);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 450, MENU_Y0 + 372.0f, 300, 50).size(), 0u);
}

// Exit leaves through the main loop, which closes the window and shuts SDL down; signed out,
// Exit sits where Log Out would be.
TEST(MainMenu, ExitAsksTheMainLoopToEnd) {
    Ui ui;
    // Slot 5 holds Exit when nobody is signed in.
    click(ui, 600, button_centre(5));
    const std::optional<AppState> next = update_main_menu(std::nullopt, std::nullopt, ui);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::Exit>(*next));
}

TEST(MainMenu, SingleplayerLobbyTakesTheStartSeed) {
    // No seed gives an empty box; UINT64_MAX and 0 must be written out in full decimal.
    const struct { std::optional<uint64_t> seed; const char* text; } cases[] = {
        {42, "42"}, {std::nullopt, ""}, {UINT64_MAX, "18446744073709551615"}, {0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ui ui;
        click(ui, 600, button_centre(0));
        const std::optional<AppState> next = update_main_menu(c.seed, USER, ui);
        ASSERT_TRUE(next.has_value());
        const auto& lobby = std::get<AppState::Lobby>(next->v).state;
        EXPECT_EQ(lobby.seed_text, c.text);
        EXPECT_TRUE(std::holds_alternative<PlayerSlotType::Human>(lobby.slots[0].v));
        EXPECT_TRUE(std::holds_alternative<PlayerSlotType::SimpleAi>(lobby.slots[1].v));
        // Only the first two of the eight slots are filled; the rest stay Empty.
        for (std::size_t i = 2; i < 8; ++i) EXPECT_TRUE(std::holds_alternative<PlayerSlotType::Empty>(lobby.slots[i].v));
        EXPECT_EQ(lobby.preset, ScenarioPreset::Standard);
        EXPECT_FALSE(lobby.seed_focused);
        EXPECT_FALSE(lobby.dropdown_open);
    }
}

TEST(MainMenu, SettingsStartsFresh) {
    Ui ui;
    click(ui, 600, button_centre(4));
    const std::optional<AppState> next = update_main_menu(std::nullopt, USER, ui);
    const SettingsState& s = std::get<AppState::Settings>(next->v).state;
    // A new SettingsState: no pending rebind, no scroll, the Hotkeys tab, the first category.
    EXPECT_FALSE(s.pending_rebind.has_value());
    EXPECT_EQ(s.scroll, 0.0f);
    EXPECT_EQ(s.tab, SettingsTab::Hotkeys);
    EXPECT_EQ(s.category, 0);
}

TEST(MultiplayerMenu, JoinNeedsAUserSpectateAndBackAlwaysWork) {
    Ui ui;
    click(ui, 600, MENU_Y0 + 25);
    // Without a user a click on Join Game returns nothing, and the frame goes on to draw the
    // buttons below.
    EXPECT_FALSE(update_multiplayer_menu(std::nullopt, ui).has_value());
    EXPECT_NE(find_text(ui.dl, "Back"), nullptr);  // buttons below still handled

    click(ui, 600, MENU_Y0 + 25);
    std::optional<AppState> next = update_multiplayer_menu(USER, ui);
    ASSERT_TRUE(next.has_value());
    // Join Game carries the user's id and name into the pre-queue screen with the first choice.
    const PreQueueState& pq = std::get<AppState::PreQueue>(next->v).state;
    EXPECT_EQ(pq.user_id, "u-1");
    EXPECT_EQ(pq.display_name, "Player");
    EXPECT_EQ(pq.choice, 0u);

    // Spectate, one step below Join, opens without a user.
    click(ui, 600, MENU_Y0 + 62 + 25);
    next = update_multiplayer_menu(std::nullopt, ui);
    ASSERT_TRUE(next.has_value());
    const SpectateConnectState& sc = std::get<AppState::SpectateConnect>(next->v).state;
    EXPECT_TRUE(std::holds_alternative<SpectateScreenState::Loading>(sc.screen.v));
    EXPECT_EQ(sc.frame_counter, 0u);
    EXPECT_FALSE(sc.loaded);

    click(ui, 600, MENU_Y0 + 124 + 25);
    next = update_multiplayer_menu(USER, ui);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::MainMenu>(*next));

    // Join Game is still highlighted under the cursor when nobody is signed in.
    hover(ui, 600, MENU_Y0 + 25);
    EXPECT_FALSE(update_multiplayer_menu(std::nullopt, ui).has_value());
    ASSERT_NE(find_text(ui.dl, "MULTIPLAYER"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "MULTIPLAYER")->y, 0.28f * 800.0f);
    EXPECT_EQ(shapes_at(ui.dl, ShapeKind::Rect, 450, MENU_Y0, 300, 50)[0]->color, to_color8(BUTTON_FILL_HOVER));
}

TEST(UserHud, NameAndBalanceAtTheTopRight) {
    // An unknown balance is written as "balance unknown"; with no user nothing is drawn.
    const struct { std::optional<SignedInUser> user; std::optional<int64_t> balance; const char* want; } cases[] = {
        {SignedInUser{"u", "Player"}, -5, "Player ◈ -5"},
        {SignedInUser{"u", "Player"}, std::nullopt, "Player ◈ balance unknown"},
        {SignedInUser{"u", "Ada"}, 1234567, "Ada ◈ 1234567"},
        {std::nullopt, 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want ? c.want : "nobody");
        Ui ui;
        draw_user_hud(c.user, c.balance, ui);
        if (c.want == nullptr) {
            EXPECT_TRUE(ui.dl.texts.empty());
            continue;
        }
        ASSERT_EQ(ui.dl.texts.size(), 1u);
        const TextRun& t = ui.dl.texts[0];
        EXPECT_EQ(t.text, c.want);
        // The text ends 12 px before the window's right edge.
        EXPECT_EQ(t.x, 1200.0f - measure_text(ui, c.want, 15).width - 12.0f);
        EXPECT_EQ(t.y, 20.0f);
        EXPECT_EQ(t.size, 15.0f);
        EXPECT_EQ(t.color, to_color8(TEXT_DIM));
    }
}

// A display name as long as a service text gives way to the balance, within the window's right
// half, and ends with "...".
TEST(UserHud, ALongNameIsCutAndTheBalanceKept) {
    for (const float width : {1200.0f, 600.0f}) {
        SCOPED_TRACE(width);
        Ui ui;
        ui.width = width;
        // A 256-character name must give way so that the balance and the right-half limit are
        // kept.
        draw_user_hud(SignedInUser{"u", std::string(256, 'W')}, 1234567, ui);
        ASSERT_EQ(ui.dl.texts.size(), 1u);
        const TextRun& t = ui.dl.texts[0];
        EXPECT_TRUE(t.text.ends_with("... ◈ 1234567")) << t.text;
        const testing_ui::TextExtent e = testing_ui::text_extent(ui, t);
        // The line starts no further left than the window's middle and ends exactly 12 px before
        // the right edge.
        EXPECT_GE(e.left, width / 2.0f);
        EXPECT_FLOAT_EQ(e.right, width - 12.0f);
    }
}

// The menu as the player sees it: background, buttons and the hovered one.
TEST(MainMenuPixels, BackgroundButtonsAndHover) {
    // The capture needs a real window; the test stops when none can be opened.
    auto win = open_test_window();
    ASSERT_NE(win, nullptr);
    // Watch Replay is slot 2, centred at 336 + 124 + 25.
    hover(win->ui, 600, button_centre(2));  // over Watch Replay
    update_main_menu(std::nullopt, USER, win->ui);
    const Image img = capture_frame(*win);
    // Offsets from the first button's top: + 5 lies inside Singleplayer, + 20 at x 450 on its left
    // edge, + 129 inside Watch Replay (slot 2 starts at + 124), + 144 on its edge; x 440 lies left
    // of every button.
    const struct { int x, y; Color8 want; } cases[] = {
        {5, 5, {10, 10, 15, 255}},                       // background
        {460, static_cast<int>(MENU_Y0) + 5, {46, 46, 56, 255}},   // Singleplayer fill
        {450, static_cast<int>(MENU_Y0) + 20, {77, 77, 89, 255}},  // its outline
        {460, static_cast<int>(MENU_Y0) + 129, {64, 64, 82, 255}},  // Watch Replay hovered
        {450, static_cast<int>(MENU_Y0) + 144, {255, 255, 77, 255}},  // highlighted outline
        {440, static_cast<int>(MENU_Y0) + 20, {10, 10, 15, 255}},    // left of the buttons
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(pixel_at(img, c.x, c.y), c.want);
    }
}

}  // namespace
}  // namespace quill
