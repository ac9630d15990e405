/*
 * Tests the lobby through whole update_lobby frames driven by synthetic clicks, hovers and key
 * presses, then inspect the state and the recorded draw list. Seat cycling is tested directly
 * through next_slot_option. Start tests run under a temporary-home fixture. They check the built
 * match or betting lobby, the captured stderr banner, and how the bankrolls are set or kept.
 */
#include "screens/lobby.h"

#include <gtest/gtest.h>

#include "core/stderr_test_fixture.h"
#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "ui/palette.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;
using Slot = PlayerSlotType;
using testing_local::TempHomeTest;

// 0.78 x 800 is 624, which is below 536 capped at 800, so 624 is used.
constexpr float START_Y = 624.0f;  // max(0.78 x 800, 536)

// The +16 puts the point at the middle of a seat's 32-px button.
float seat_y(int i) { return 100.0f + 38.0f * static_cast<float>(i) + 16.0f; }

// The seed defaults to "5" so that starts are repeatable. Seats not given keep their default.
CreateLobbyState lobby(std::vector<Slot> slots, std::string seed = "5") {
    CreateLobbyState s;
    for (size_t i = 0; i < slots.size(); ++i) s.slots[i] = slots[i];
    s.seed_text = std::move(seed);
    return s;
}

// Two bots with distinct names and paths cover the cycle's extension, its wrap and the not-found
// fallback.
TEST(SeatCycle, EmptyHumanAiThenEachBotThenEmpty) {
    const std::vector<BotEntry> bots = {{"Rusher", "/b/rusher.py"}, {"Prospector", "/b/prospector.py"}};
    const Slot rusher = Slot::PythonBot{"Rusher", "/b/rusher.py"};
    const Slot prospector = Slot::PythonBot{"Prospector", "/b/prospector.py"};
    const struct { const char* name; Slot from; Slot want; } cases[] = {
        {"empty", Slot::Empty{}, Slot::Human{}},
        {"human", Slot::Human{}, Slot::SimpleAi{}},
        {"ai", Slot::SimpleAi{}, rusher},
        {"first bot", rusher, prospector},
        {"last bot", prospector, Slot::Empty{}},
        {"gone bot", Slot::PythonBot{"Old", "/b/old.py"}, Slot::Human{}},
        {"same name, other path", Slot::PythonBot{"Rusher", "/x/rusher.py"}, Slot::Human{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(next_slot_option(c.from, bots), c.want);
    }
    // With no bots, Simple AI is the last option and wraps to Empty.
    EXPECT_EQ(next_slot_option(Slot::SimpleAi{}, {}), Slot::Empty{});
}

TEST(Lobby, ClickingASeatCyclesItAndTakenSeatsAreLit) {
    CreateLobbyState s = lobby({Slot::Human{}, Slot::SimpleAi{}});
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    // Seat 2 starts Empty, so a click moves it to Human without leaving the screen.
    click(ui, CX, seat_y(2));
    EXPECT_FALSE(update_lobby(s, bankrolls, ui).has_value());
    EXPECT_EQ(s.slots[2], Slot::Human{});
    // The pointer is moved away so no seat is hovered, which lets the fills show plain taken or
    // empty.
    hover(ui, 10, 10);
    update_lobby(s, bankrolls, ui);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // x 520 is cx - 80 with cx 600, the seat buttons' left edge. Seats 0..2 are taken and seat
        // 3 is empty.
        const auto fill = shapes_at(ui.dl, ShapeKind::Rect, 520, 100 + 38.0f * i, 200, 32);
        ASSERT_EQ(fill.size(), 1u);
        EXPECT_EQ(fill[0]->color, to_color8(i < 3 ? MENU_BUTTON_FILL_ACTIVE : BUTTON_FILL));
    }
    ASSERT_NE(find_text(ui.dl, "Player 3:"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Player 3:")->x, 380.0f);
    // No start happened, so the bankrolls are still unset.
    EXPECT_FALSE(bankrolls.has_value());
}

TEST(Lobby, StartNeedsTwoSeatsAndAClosedPresetList) {
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    CreateLobbyState one = lobby({Slot::Empty{}, Slot::Human{}});
    // Only one seat is filled, so Start stays inactive and the press does nothing.
    click(ui, CX, START_Y + 25);
    EXPECT_FALSE(update_lobby(one, bankrolls, ui).has_value());

    CreateLobbyState two = lobby({Slot::Human{}, Slot::SimpleAi{}});
    two.dropdown_open = true;
    press(ui, Key::Escape);  // nothing while the list is open
    EXPECT_FALSE(update_lobby(two, bankrolls, ui).has_value());
    // Escape neither leaves nor closes the open list.
    EXPECT_TRUE(two.dropdown_open);
    EXPECT_EQ(find_text(ui.dl, "Back"), nullptr);
    // x 460 is left of the list's area at 520, so the press closes the list. Start is still
    // disabled on this frame because the list began it open.
    click(ui, 460, START_Y + 25);  // Start, beside the list: only closes the list
    EXPECT_FALSE(update_lobby(two, bankrolls, ui).has_value());
    EXPECT_FALSE(two.dropdown_open);
    EXPECT_FALSE(bankrolls.has_value());
}

TEST(Lobby, PresetListOpensPicksAndCloses) {
    CreateLobbyState s = lobby({Slot::Human{}, Slot::SimpleAi{}});
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    // y 449 is inside the box's 420..450, so the box toggles the list open. The first entry, also
    // under the press, does not pick because the list was closed when the frame began.
    click(ui, 520, 449);  // the box's lower edge, also the first entry's upper edge
    update_lobby(s, bankrolls, ui);
    EXPECT_TRUE(s.dropdown_open);
    EXPECT_EQ(s.preset, ScenarioPreset::Standard);
    EXPECT_NE(find_text(ui.dl, "Stress Test"), nullptr);

    // The middle of entry 4, spanning 570..600, picks MicroCombat and closes the list.
    click(ui, 520, 450 + 30 * 4 + 15);
    update_lobby(s, bankrolls, ui);
    EXPECT_EQ(s.preset, ScenarioPreset::MicroCombat);
    EXPECT_FALSE(s.dropdown_open);
    hover(ui, 0, 0);
    update_lobby(s, bankrolls, ui);
    // The box's text shows the picked preset followed by " v".
    EXPECT_NE(find_text(ui.dl, "Micro Combat v"), nullptr);

    // y 435 is inside the box, which reopens the list.
    click(ui, 520, 435);
    update_lobby(s, bankrolls, ui);
    click(ui, 100, 700);  // outside the list: closes it, picks nothing
    update_lobby(s, bankrolls, ui);
    EXPECT_FALSE(s.dropdown_open);
    EXPECT_EQ(s.preset, ScenarioPreset::MicroCombat);
}

TEST(Lobby, SeedFieldTakesDigitsUpTo18) {
    CreateLobbyState s = lobby({Slot::Human{}, Slot::SimpleAi{}}, "");
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    hover(ui, 0, 0);
    update_lobby(s, bankrolls, ui);
    ASSERT_NE(find_text(ui.dl, "Random"), nullptr);

    // The point lies inside the seed box, which spans cx-100..cx+100 and 466..498.
    click(ui, CX, 480);
    // Letters, '-' and the accented character are dropped, and the digits stop at 18.
    ui.input.chars_typed = U"12a3-4\u00e95678901234567890123";  // a pasted burst
    update_lobby(s, bankrolls, ui);
    EXPECT_TRUE(s.seed_focused);
    EXPECT_EQ(s.seed_text, "123456789012345678");
    EXPECT_NE(find_text(ui.dl, "123456789012345678|"), nullptr);
    hover(ui, CX, 480);
    // An 19th digit is refused.
    ui.input.chars_typed = U"9";
    update_lobby(s, bankrolls, ui);
    EXPECT_EQ(s.seed_text, "123456789012345678");

    press(ui, Key::Backspace);
    update_lobby(s, bankrolls, ui);
    EXPECT_EQ(s.seed_text, "12345678901234567");
    // Enter drops focus; the cursor is still on the field, which keeps Backspace from acting on
    // anything else.
    press(ui, Key::Enter);
    update_lobby(s, bankrolls, ui);
    EXPECT_FALSE(s.seed_focused);
    hover(ui, 0, 0);
    // Hovering, not pressing, leaves focus off, so the typed digit is ignored.
    ui.input.chars_typed = U"5";  // not focused: ignored
    update_lobby(s, bankrolls, ui);
    EXPECT_EQ(s.seed_text, "12345678901234567");

    // x 720 is inside the Random button at cx+112..cx+202. Focus is set by hand to check that
    // Random removes it.
    click(ui, 720, 480);  // Random: a u32, focus gone
    s.seed_focused = true;
    update_lobby(s, bankrolls, ui);
    EXPECT_FALSE(s.seed_focused);
    // The new seed text is a decimal u32.
    EXPECT_LE(std::stoull(s.seed_text), uint64_t{UINT32_MAX});
}

class LobbyStart : public TempHomeTest {};

TEST_F(LobbyStart, QuickStartBuildsTheMatchAtOnce) {
    // Lobby seats 0 and 3 filled: a two-seat match whose seat 1 is the human.
    CreateLobbyState s = lobby({Slot::SimpleAi{}, Slot::Empty{}, Slot::Empty{}, Slot::Human{}}, "+0012");
    s.preset = ScenarioPreset::MicroCombat;
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    click(ui, CX, START_Y + 25);
    // Captures stderr so the quick-start banner can be checked.
    quill::test::capture_stderr();
    std::optional<AppState> next = update_lobby(s, bankrolls, ui);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("=== Quick Start (seed: 12, 2 players, scenario) ===\n"), std::string::npos) << err;
    ASSERT_TRUE(next && holds<AppState::InGame>(*next));
    const InGameState& g = std::get<AppState::InGame>(next->v).state;
    EXPECT_EQ(g.seed, 12u);
    EXPECT_EQ(g.game.num_players, 2u);
    EXPECT_EQ(g.game.win_condition, WinCondition::EliminateAllUnits);
    // MicroCombat gives each player 8 Squares.
    EXPECT_EQ(g.game.units.size(), 16u);  // 8 Squares each
    EXPECT_EQ(g.game.base_income[0], 4);
    EXPECT_EQ(g.game.resources[0], 300);
    EXPECT_EQ(g.game.base_income[1], 1);
    EXPECT_EQ(g.game.resources[1], 200);
    EXPECT_EQ(g.controller.controlled_player, 1);
    // Only match seat 1, the human, is marked local.
    EXPECT_EQ(g.controller.local_humans, (std::array<bool, 8>{false, true}));
    EXPECT_EQ(g.camera.x, g.game.map.bases[1].x);
    EXPECT_EQ(g.camera.y, g.game.map.bases[1].y);
    EXPECT_EQ(g.camera.zoom, 0.15f);
    EXPECT_EQ(g.player_names, (std::vector<std::string>{"P1 - Simple AI", "P2 - Human"}));
    EXPECT_EQ(g.alive, (std::vector<bool>{true, true}));
    EXPECT_EQ(g.ai_states.size(), 2u);
    EXPECT_EQ(g.bot_workers.size(), 2u);
    EXPECT_EQ(g.bot_targets.size(), 2u);
    // A quick start has no betting schedule, pots or session indices.
    EXPECT_TRUE(g.betting_schedule.empty());
    EXPECT_FALSE(g.pots.has_value());
    EXPECT_FALSE(g.player_session_indices.has_value());
    EXPECT_FALSE(g.terrain_cfg.has_value());
    EXPECT_FALSE(g.game.is_recording());
    EXPECT_EQ(g.perf_label, "Micro Combat");
    // Records the human's match seat, which is 1 here, not lobby seat 3.
    EXPECT_EQ(g.human_lobby_seat, 1u);
    // The session's chips are set up even though a quick start never bets.
    ASSERT_TRUE(bankrolls.has_value());
    EXPECT_EQ(bankrolls->seat_count, 2u);
}

TEST_F(LobbyStart, BankrollsResetOnlyWhenTheSeatCountChanges) {
    // The session already holds chips for two seats.
    std::optional<SessionBankrolls> bankrolls = SessionBankrolls{{12000, 8000}, 2};
    Ui ui;
    CreateLobbyState s = lobby({Slot::Human{}, Slot::SimpleAi{}});
    click(ui, CX, START_Y + 25);
    std::optional<AppState> next = update_lobby(s, bankrolls, ui);
    ASSERT_TRUE(next && holds<AppState::BettingLobby>(*next));
    // Two seats again keep the existing chips.
    EXPECT_EQ(bankrolls->chips[0], 12000u);  // nothing charged before the match starts

    // A third seat changes the seat count, so every chip count resets to 10000.
    s.slots[2] = Slot::SimpleAi{};
    next = update_lobby(s, bankrolls, ui);
    ASSERT_TRUE(next && holds<AppState::BettingLobby>(*next));
    EXPECT_EQ(bankrolls->chips, (std::array<uint32_t, 8>{10000, 10000, 10000}));
    const BettingLobbyState& b = std::get<AppState::BettingLobby>(next->v).state;
    EXPECT_EQ(b.slots.size(), 3u);
    // The default seed text "5" reaches the betting lobby as seed 5.
    EXPECT_EQ(b.seed, 5u);
}

TEST_F(LobbyStart, BackOrEscapeLeaves) {
    std::optional<SessionBankrolls> bankrolls;
    Ui ui;
    // A single seat cannot start, so only Back can act here.
    CreateLobbyState s = lobby({Slot::Human{}});
    // Back sits 62 px under Start and is 50 px tall; +25 is its middle.
    click(ui, CX, START_Y + 62 + 25);
    std::optional<AppState> next = update_lobby(s, bankrolls, ui);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
    // Escape leaves as well, with the list closed.
    press(ui, Key::Escape);
    next = update_lobby(s, bankrolls, ui);
    EXPECT_TRUE(next && holds<AppState::MainMenu>(*next));
}

}  // namespace
}  // namespace quill
