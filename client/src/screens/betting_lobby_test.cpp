/*
 * Tests of the betting lobby. Each test reaches the lobby the way a player does: a start click on
 * the create-lobby screen, then frames of update_betting_lobby. They cover the mulligan, one human
 * action per frame, the raise box's input rules and the ways out to the menu. Matches built from a
 * finished round are ticked on the match screen's schedule, and their recorded replays must save,
 * load and re-simulate without divergence. The fixture's `ui_` and `bankrolls_` are shared by
 * every call, so chip totals can be checked across the lobby and the built match.
 */
#include "screens/betting_lobby.h"

#include <gtest/gtest.h>

#include "ai/simple_ai.h"
#include "core/stderr_test_fixture.h"
#include "io/replay_playback.h"
#include "local/bankrolls.h"
#include "local/match_replay.h"
#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "screens/lobby.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;
using Slot = PlayerSlotType;

// Clicks at y = LOBBY_ACTION_Y + 10 land on the raise box at x = CX + 30, the Raise button at x =
// CX + 90, or nothing at x = 100.
constexpr float LOBBY_ACTION_Y = 740.0f;  // the action line: 800 - 60

class BettingLobby : public testing_local::TempHomeTest {
protected:
    // Through the lobby screen, as the player would.
    BettingLobbyState open(std::vector<Slot> slots, std::string seed) {
        // Slots past `slots.size()` keep CreateLobbyState's defaults.
        CreateLobbyState lobby;
        for (size_t i = 0; i < slots.size(); ++i) lobby.slots[i] = slots[i];
        lobby.seed_text = std::move(seed);
        // update_lobby takes the click at (CX, 650) as the start of the match. A frame that leads
        // anywhere but BettingLobby fails the test.
        click(ui_, CX, 650);
        std::optional<AppState> next = update_lobby(lobby, bankrolls_, ui_);
        EXPECT_TRUE(next && holds<AppState::BettingLobby>(*next));
        return std::move(std::get<AppState::BettingLobby>(next->v).state);
    }

    // `dt` becomes the frame's time. The round loops pass 0.6 s so the computer seats' timers run,
    // while single-action frames pass 0.
    std::optional<AppState> frame(BettingLobbyState& s, float dt = 0.0f) {
        ui_.frame_time = dt;
        return update_betting_lobby(s, bankrolls_, ui_);
    }

    // Plays the round out: the human answers with `key` whenever it is to act, the computers
    // act on their timers, and the finished round starts the match by itself.
    std::optional<AppState> play_round(BettingLobbyState& s, Key key) {
        // Frames where the human is not to act only move the pointer, so no key lingers. 400
        // frames of 0.6 s cap the round at 240 s of lobby time.
        for (int f = 0; f < 400; ++f) {
            if (human_to_act(s.betting)) press(ui_, key);
            else hover(ui_, 10, 10);
            if (std::optional<AppState> next = frame(s, 0.6f)) return next;
        }
        ADD_FAILURE() << "the round never ended";
        return std::nullopt;
    }

    // Counts the bankrolls plus the given pots. With no pots, an empty span counts the bankrolls
    // alone.
    int64_t chips(const std::optional<std::vector<Pot>>& pots) const {
        return chips_in_play(*bankrolls_, pots ? std::span<const Pot>(*pots) : std::span<const Pot>());
    }

    Ui ui_;
    std::optional<SessionBankrolls> bankrolls_;
};

// Ticks a built match as the match screen schedules it: the human's pending orders, then every
// computer seat on ticks divisible by 3, then the tick.
void play_ticks(InGameState& s, uint32_t ticks) {
    // Stops early once the game has a result.
    for (uint32_t t = 0; t < ticks && s.game.game_result == 0; ++t) {
        // std::exchange empties the pending list, so each human order is submitted exactly once.
        if (!s.controller.pending.empty()) s.game.submit_commands(std::exchange(s.controller.pending, {}));
        // Computer orders go in on ticks 0, 3, 6 and so on, before that tick is stepped.
        if (s.game.tick_count % 3 == 0) {
            for (PlayerId p = 0; p < s.game.num_players; ++p) {
                if (s.controller.local_humans[p]) continue;
                s.game.submit_commands(generate_commands(s.game, p, s.ai_states[p]));
            }
        }
        s.game.tick_profiled();
    }
}

// The replay written, read back and re-simulated as `quillrow-headless --verify` does.
void expect_replay_verifies(InGameState& s, const std::filesystem::path& file) {
    // The replay must exist and have been taken without error. It is then saved, loaded back and
    // verified with every loaded checksum matched, and at least 10 of them.
    std::optional<Result<ReplayData>> replay = take_match_replay(s);
    ASSERT_TRUE(replay.has_value());
    ASSERT_TRUE(replay->ok()) << replay->message();
    ASSERT_TRUE((*replay)->save(file.string()));
    Result<ReplayData> loaded = ReplayData::load(file.string());
    ASSERT_TRUE(loaded) << loaded.message();
    const ReplayCheck check = verify_replay(*loaded);
    EXPECT_FALSE(check.divergence.has_value()) << divergence_line(*check.divergence);
    EXPECT_EQ(check.checksums_verified, loaded->checksums.size());
    EXPECT_GE(check.checksums_verified, 10u);
}

TEST_F(BettingLobby, MulliganShowsAndChargesTheHumansOwnSeat) {
    // A computer seat sits ahead of the human: the cards and the stack are the human's.
    BettingLobbyState s = open({Slot::SimpleAi{}, Slot::Human{}}, "11");
    // The lobby opens in the mulligan, before any betting.
    ASSERT_TRUE(s.mulligan_pending);
    hover(ui_, 0, 0);
    frame(s);
    ASSERT_NE(find_text(ui_.dl, "MULLIGAN PHASE"), nullptr);
    ASSERT_NE(find_text(ui_.dl, "Accept (Keep All)"), nullptr);
    ASSERT_NE(find_text(ui_.dl, item_rarity_name(s.items[1][0].second)), nullptr);

    // The stack read here is the human's own seat, seat 1, not seat 0.
    const int32_t stack = s.betting.seats[1].stack;
    // Card i sits at x = CX - 249 + 102 * i + 45. For i = 2 that is CX - 249 + 204 + 45 = CX, at y
    // = 400 - 85 + 65 = 380.
    click(ui_, CX - 249 + 102 * 2 + 45, 400 - 85 + 65);  // the third card
    frame(s);
    EXPECT_EQ(s.selected, (std::array<bool, 5>{false, false, true, false, false}));
    hover(ui_, 0, 0);
    frame(s);
    // One card is marked out of the two allowed, at 100 per card.
    ASSERT_NE(find_text(ui_.dl, "Selected: 1/2  |  Cost: 100\u2b21"), nullptr);
    ASSERT_NE(find_text(ui_.dl, "Reroll 1 card(s) & Continue"), nullptr);
    press(ui_, Key::Escape);  // no way back from the mulligan
    EXPECT_FALSE(frame(s).has_value());

    // (470, 495) is the mulligan's confirm button. With a card marked it rerolls; the other tests
    // press it with none marked, which keeps all.
    click(ui_, 470, 495);
    frame(s);
    EXPECT_FALSE(s.mulligan_pending);
    // The reroll is taken from the human's stack and recorded against its lobby seat.
    EXPECT_EQ(s.betting.seats[1].stack, stack - 100);
    EXPECT_EQ(s.reroll_paid[1], 100);
    EXPECT_EQ(s.log.back(), "Mulligan: rerolled 1 card(s).");
    hover(ui_, 0, 0);
    frame(s);
    // The spawn line shows the human's base, lobby seat 1, rounded to whole numbers.
    ASSERT_NE(find_text(ui_.dl, "Spawn: P2 (" + std::to_string(static_cast<int>(std::lround(s.map.bases[1].x))) + ", " +
                                    std::to_string(static_cast<int>(std::lround(s.map.bases[1].y))) + ")"),
              nullptr);
}

TEST_F(BettingLobby, OneHumanActionPerTurn) {
    BettingLobbyState s = open({Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, "3");
    s.mulligan_pending = false;
    // Computer seats act first on their 0.6 s timers; waits at most 40 frames for the human's
    // turn.
    for (int f = 0; f < 40 && !human_to_act(s.betting); ++f) {
        hover(ui_, 0, 0);
        frame(s, 0.6f);
    }
    ASSERT_TRUE(human_to_act(s.betting));
    const size_t human = s.betting.to_act;
    // The expected state is a copy with only the fold applied. If C had also called for the next
    // seat, the comparison would fail.
    BettingState want = s.betting;
    want.process_action(BET_FOLD, 0);
    // F and C in one frame: the human folds, and C does not call for the next seat.
    press(ui_, Key::F);
    // Adds C to the same frame's input as F.
    press_key(ui_.input, Key::C, false);
    frame(s);
    EXPECT_EQ(s.betting.seats[human].status, SeatStatus::Folded);
    EXPECT_EQ(s.log.back(), "You folded.");
    EXPECT_EQ(s.betting, want);
}

TEST_F(BettingLobby, RaiseBoxTakesSixDigitsAndHoldsTheKeys) {
    BettingLobbyState s = open({Slot::Human{}, Slot::SimpleAi{}}, "8");
    s.mulligan_pending = false;
    for (int f = 0; f < 40 && !human_to_act(s.betting); ++f) {
        hover(ui_, 0, 0);
        frame(s, 0.6f);
    }
    ASSERT_TRUE(human_to_act(s.betting));
    // Clicking the raise box focuses it, and that frame's typed characters go in.
    click(ui_, CX + 30, LOBBY_ACTION_Y + 10);
    ui_.input.chars_typed = U"123456";
    frame(s);
    EXPECT_TRUE(s.raise_focused);
    EXPECT_EQ(s.raise_text, "123456");
    press(ui_, Key::F);  // typed, not acted on
    press_key(ui_.input, Key::A, false);
    frame(s);
    // While the box is focused, F and A are held by it and not acted on: the human is still to
    // act.
    EXPECT_TRUE(human_to_act(s.betting));
    press(ui_, Key::Backspace);
    frame(s);
    // Backspace removes the last digit, which shows that F and A added no text.
    EXPECT_EQ(s.raise_text, "12345");
    click(ui_, 100, LOBBY_ACTION_Y + 10);  // elsewhere: focus gone, text kept
    frame(s);
    EXPECT_FALSE(s.raise_focused);

    // What is no whole number of chips is kept as typed, said, and raises nothing.
    const int32_t bet = s.betting.current_bet;
    // "0.5" is not whole, and "1234567" has seven digits. Both are kept in the box, reported in
    // the log, and leave current_bet unchanged.
    for (const auto& [typed, word] : {std::pair{U"0.5", "whole chips only"}, std::pair{U"1234567", "at most 6 digits"}}) {
        s.raise_text.clear();
        click(ui_, CX + 30, LOBBY_ACTION_Y + 10);
        ui_.input.chars_typed = typed;
        frame(s);
        click(ui_, CX + 90, LOBBY_ACTION_Y + 10);  // Raise
        frame(s);
        EXPECT_EQ(s.log.back(), std::string("Enter a whole number of chips: ") + word + ".");
        EXPECT_EQ(s.betting.current_bet, bet);
        EXPECT_TRUE(human_to_act(s.betting));
    }

    s.raise_text.clear();
    // An empty box raises by the default of 100, so current_bet rises by exactly 100.
    click(ui_, CX + 90, LOBBY_ACTION_Y + 10);  // Raise with an empty box raises by 100
    frame(s);
    EXPECT_EQ(s.log.back(), "You raised by 100.");
    EXPECT_EQ(s.betting.current_bet, bet + 100);
}

TEST_F(BettingLobby, EscapeChargesNothing) {
    BettingLobbyState s = open({Slot::Human{}, Slot::SimpleAi{}}, "8");
    const SessionBankrolls before = *bankrolls_;
    // Confirms the mulligan with no card marked, so nothing is charged before Escape.
    click(ui_, 470, 495);
    frame(s);
    press(ui_, Key::Escape);
    std::optional<AppState> next = frame(s);
    ASSERT_TRUE(next && holds<AppState::MainMenu>(*next));
    EXPECT_EQ(bankrolls_->chips, before.chips);
}

TEST_F(BettingLobby, OneSeatLeftGoesBackToTheMenuChargingNothing) {
    BettingLobbyState s = open({Slot::Human{}, Slot::SimpleAi{}}, "8");
    const SessionBankrolls before = *bankrolls_;
    click(ui_, 470, 495);
    frame(s);
    // With two seats, the human's fold leaves one, which sends the lobby back to the menu instead
    // of into a match.
    std::optional<AppState> next = play_round(s, Key::F);
    ASSERT_TRUE(next && holds<AppState::MainMenu>(*next));
    EXPECT_EQ(bankrolls_->chips, before.chips);
}

TEST_F(BettingLobby, HumanFoldsInAFourSeatLobbyAndTheReplayRebuildsThreeSeats) {
    // The human sits in lobby seat 1 and folds, so the match is built from lobby seats 0, 2 and 3.
    BettingLobbyState s = open({Slot::SimpleAi{}, Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, "3");
    const GameMap lobby_map = s.map;
    click(ui_, 470, 495);
    frame(s);
    // Stderr is captured to check the debug log's header, which counts the 3 seats still in.
    quill::test::capture_stderr();
    std::optional<AppState> next = play_round(s, Key::F);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(next && holds<AppState::InGame>(*next));
    EXPECT_NE(err.find("=== Quillrow-RTS Debug Log (seed: 3, 3 active players) ===\n"), std::string::npos) << err;
    InGameState& g = std::get<AppState::InGame>(next->v).state;

    ASSERT_EQ(g.game.num_players, 3u);
    // Game seat k plays lobby seat player_session_indices[k]. Lobby seat 1's base is dropped from
    // the map, while num_map_players stays 4.
    EXPECT_EQ(g.player_session_indices, (SeatMap{std::vector<uint64_t>{0, 2, 3}}));
    EXPECT_EQ(g.replay_session_indices, (std::vector<uint64_t>{0, 2, 3}));
    EXPECT_EQ(g.num_map_players, 4u);
    EXPECT_EQ(g.game.map.bases,
              (std::vector<Position>{lobby_map.bases[0], lobby_map.bases[2], lobby_map.bases[3]}));
    EXPECT_TRUE(g.show_folded);
    // No game seat is local; human_lobby_seat still remembers where the human sat.
    EXPECT_EQ(g.controller.local_humans, (std::array<bool, 8>{}));
    EXPECT_EQ(g.human_lobby_seat, 1u);
    // With no seat of its own, the camera starts at a fixed x of 1250 rather than at a base.
    EXPECT_EQ(g.camera.x, 1250.0f);
    EXPECT_EQ(g.betting_schedule, (std::vector<uint32_t>{7200, 14400}));
    EXPECT_EQ(g.player_names, (std::vector<std::string>{"P1 - Simple AI", "P2 - Simple AI", "P3 - Simple AI"}));
    EXPECT_EQ(g.extra_starting_resources.size(), 3u);
    EXPECT_EQ(g.game.base_income[0], 4);
    EXPECT_TRUE(g.game.is_recording());
    ASSERT_TRUE(g.pots && !g.pots->empty());
    EXPECT_EQ(g.pots->front(), (Pot{{0, 2, 3}, 600}));  // the computers' rerolls, survivors eligible
    // Every chip is either in a bankroll or in a pot.
    EXPECT_EQ(chips(g.pots), 40000);
    EXPECT_EQ(bankrolls_->chips[1], 10000u);  // folded without a blind: nothing lost

    // 720 ticks in, seat 2 is eliminated by an order, and 24 more ticks follow before the replay
    // is checked.
    play_ticks(g, 720);
    // A seat that folds in a mid-match round leaves as an order like any other.
    g.game.submit_commands({PlayerCommand{2, Command::EliminatePlayer{2}}});
    play_ticks(g, 24);
    expect_replay_verifies(g, work_ / "replays" / "fold.json");
    // The file itself keeps the four-seat map and the three survivors' indices. Rebuilding from it
    // gives the same three bases as the match.
    Result<ReplayData> r = ReplayData::load((work_ / "replays" / "fold.json").string());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->num_map_players, 4u);
    EXPECT_EQ(r->player_session_indices, (std::vector<uint64_t>{0, 2, 3}));
    EXPECT_EQ(r->base_income, (std::vector<int32_t>{4, 4, 4}));
    EXPECT_EQ(r->metadata.at("scenario"), "Standard");
    EXPECT_EQ(rebuild_replay_match(*r).map.bases, g.game.map.bases);
}

TEST_F(BettingLobby, HumanBehindAFoldedComputerPlaysGameSeatZeroForLobbySeatOne) {
    BettingLobbyState s = open({Slot::SimpleAi{}, Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, "4");
    // With i = 0, the first card is at x = CX - 249 + 45 = CX - 204.
    click(ui_, CX - 249 + 45, 400 - 85 + 65);  // mark the first card
    frame(s);
    click(ui_, 470, 495);
    frame(s);
    ASSERT_EQ(s.reroll_paid[1], 100);
    std::optional<AppState> next = play_round(s, Key::C);
    ASSERT_TRUE(next && holds<AppState::InGame>(*next));
    InGameState& g = std::get<AppState::InGame>(next->v).state;
    // Lobby seat 0 folded, so the human's lobby seat 1 becomes game seat 0.
    ASSERT_EQ(g.player_session_indices, (SeatMap{std::vector<uint64_t>{1, 2, 3}}));
    EXPECT_EQ(g.controller.controlled_player, 0);
    EXPECT_TRUE(g.controller.local_humans[0]);
    EXPECT_EQ(g.human_lobby_seat, 1u);
    EXPECT_FALSE(g.show_folded);
    EXPECT_EQ(g.camera.x, s.map.bases[1].x);
    EXPECT_EQ(g.player_names[0], "P1 - Human");
    EXPECT_EQ(g.game.base_income[0], 1);
    // The extra starting resources are on top of STARTING_RESOURCES.
    EXPECT_EQ(g.game.resources[0] - STARTING_RESOURCES, g.extra_starting_resources[0]);
    // The human's reroll left its bankroll with its bets: chips are conserved.
    EXPECT_EQ(chips(g.pots), 40000);
    // The human's bankroll is 10,000 minus the 100 reroll minus what it committed in bets.
    EXPECT_EQ(int64_t{bankrolls_->chips[1]}, 10000 - 100 - s.betting.seats[1].committed);

    // Orders of the human's pending list are recorded and replayed like the computers'.
    const Building* own = g.game.buildings_for_player(0).front();
    g.controller.pending.push_back(PlayerCommand{0, Command::ToggleSpawn{own->id, false}});
    play_ticks(g, 600);
    expect_replay_verifies(g, work_ / "replays" / "human.json");
}

TEST_F(BettingLobby, SeedsNearTheTopOfTheRangeWrapAndStillReplay) {
    BettingLobbyState s = open({Slot::Human{}, Slot::SimpleAi{}}, "18446744073709551610");
    // The seed is 5 below the largest uint64_t and is parsed exactly.
    EXPECT_EQ(s.seed, 18446744073709551610ull);
    click(ui_, 470, 495);
    frame(s);
    std::optional<AppState> next = play_round(s, Key::C);
    ASSERT_TRUE(next && holds<AppState::InGame>(*next));
    InGameState& g = std::get<AppState::InGame>(next->v).state;
    // Two seats of 10,000 make 20,000.
    EXPECT_EQ(chips(g.pots), 20000);
    play_ticks(g, 600);
    expect_replay_verifies(g, work_ / "replays" / "wrap.json");
}

}  // namespace
}  // namespace quill
