#include "screens/in_game.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/background_threads.h"
#include "core/stderr_test_fixture.h"
#include "io/replay_playback.h"
#include "local/bankrolls.h"
#include "local/end_panels.h"
#include "local/pregame.h"
#include "local/temp_home_test_support.h"
#include "screens/app_state.h"
#include "screens/betting_lobby.h"
#include "screens/lobby.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using namespace testing_ui;
using Slot = PlayerSlotType;

std::vector<fs::path> files_in(const fs::path& dir, const std::string& prefix, const std::string& extension) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(prefix) && e.path().extension() == extension) out.push_back(e.path());
    }
    return out;
}

class LocalMatch : public testing_local::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        bindings_ = KeyBindings::defaults();
    }

    // Lobby, mulligan (kept) and pre-game round, as the player clicks through them; the human
    // answers its turns with `key`.
    InGameState start(std::vector<Slot> slots, std::string seed, Key key) {
        CreateLobbyState lobby;
        for (size_t i = 0; i < slots.size(); ++i) lobby.slots[i] = slots[i];
        lobby.seed_text = std::move(seed);
        click(ui_, 600, 649);
        std::optional<AppState> next = update_lobby(lobby, bankrolls_, ui_);
        EXPECT_TRUE(next && holds<AppState::BettingLobby>(*next));
        if (!next || !holds<AppState::BettingLobby>(*next)) return {};
        BettingLobbyState bl = std::move(std::get<AppState::BettingLobby>(next->v).state);
        if (bl.mulligan_pending) {
            click(ui_, 600, 510);  // Accept (Keep All)
            update_betting_lobby(bl, bankrolls_, ui_);
        }
        for (int f = 0; f < 400; ++f) {
            if (human_to_act(bl.betting)) press(ui_, key);
            else hover(ui_, 5, 700);
            ui_.frame_time = 0.6f;
            next = update_betting_lobby(bl, bankrolls_, ui_);
            if (next) break;
        }
        EXPECT_TRUE(next && holds<AppState::InGame>(*next));
        if (!next || !holds<AppState::InGame>(*next)) return {};
        return std::move(std::get<AppState::InGame>(next->v).state);
    }

    // A clock that never moves: every owed tick runs, however slow this build's ticks are.
    std::optional<AppState> frame(InGameState& s, float dt) {
        ui_.frame_time = dt;
        return update_in_game(s, bindings_, bankrolls_, ui_, [] { return int64_t{0}; });
    }

    int64_t chips(const InGameState& s) const {
        return chips_in_play(*bankrolls_, s.pots ? std::span<const Pot>(*s.pots) : std::span<const Pot>());
    }

    // Frames until the match is over: while a round waits for the human, it answers with the
    // next of `answers` (then folds); a finished round is closed with a click.
    void play_to_game_over(InGameState& s, std::vector<Key> answers, int64_t want_chips) {
        size_t next_answer = 0;
        for (int f = 0; f < 20000 && s.game.game_result == 0; ++f) {
            const bool round_open = s.betting_round != nullptr;
            if (round_open && human_to_act(s.betting_round->betting)) {
                press(ui_, next_answer < answers.size() ? answers[next_answer++] : Key::F);
            } else if (round_open && s.betting_round->betting.round_over) {
                click(ui_, 5, 700);
            } else {
                hover(ui_, 5, 700);
            }
            ASSERT_FALSE(frame(s, 0.5f).has_value());
            if (round_open && !s.betting_round) {
                EXPECT_EQ(chips(s), want_chips) << "after the round that closed at tick " << s.game.tick_count;
            }
        }
        ASSERT_NE(s.game.game_result, 0);
        // The replay and the chart are written in the background: wait for them as leaving the
        // program does.
        ASSERT_TRUE(end_background_threads());
    }

    // Frames of half a second until the match has reached `tick`.
    void run_to_tick(InGameState& s, uint32_t tick) {
        for (int f = 0; f < 200 && s.game.tick_count < tick; ++f) {
            hover(ui_, 5, 700);
            ASSERT_FALSE(frame(s, 0.5f).has_value());
        }
        ASSERT_GE(s.game.tick_count, tick);
    }

    // A mid-match round opens in the next frame, before any computer seat has acted.
    void open_round_now(InGameState& s) {
        s.betting_schedule = {s.game.tick_count};
        hover(ui_, 5, 700);
        ASSERT_FALSE(frame(s, 0.0f).has_value());
        ASSERT_NE(s.betting_round, nullptr);
    }

    std::vector<int64_t> bankroll_list() const {
        return std::vector<int64_t>(bankrolls_->chips.begin(),
                                    bankrolls_->chips.begin() + static_cast<std::ptrdiff_t>(bankrolls_->seat_count));
    }

    Ui ui_;
    KeyBindings bindings_;
    std::optional<SessionBankrolls> bankrolls_;
};

// One frame of the way out: a key, or a click at (x, y).
struct ExitStep {
    std::optional<Key> key;
    float x = 0.0f;
    float y = 0.0f;
};
constexpr float PANEL_SPECTATE_Y = 416.0f;  // the FOLDED and ELIMINATED panels' upper button
constexpr float PANEL_RETURN_Y = 469.0f;  // their "Return to Menu"
const ExitStep ESCAPE{Key::Escape};
const ExitStep RESIGN{std::nullopt, 600.0f, 443.0f};  // in the pause menu
const ExitStep RETURN_TO_MENU{std::nullopt, 600.0f, PANEL_RETURN_Y};

// The replay file the match left, read back and re-simulated as `quillrow-headless --verify` does.
ReplayData expect_one_verified_replay(const fs::path& work) {
    const std::vector<fs::path> replays = files_in(work / "replays", "replay_", ".json");
    EXPECT_EQ(replays.size(), 1u);
    if (replays.empty()) return {};
    Result<ReplayData> replay = ReplayData::load(replays[0].string());
    EXPECT_TRUE(replay) << replay.message();
    if (!replay) return {};
    const ReplayCheck check = verify_replay(*replay);
    EXPECT_FALSE(check.divergence.has_value()) << divergence_line(*check.divergence);
    EXPECT_EQ(check.checksums_verified, replay->checksums.size());
    EXPECT_GE(check.checksums_verified, 4u);
    return std::move(*replay);
}

TEST_F(LocalMatch, StandardMatchThroughBothRoundsToAVerifiedReplayAndTheSettlement) {
    // A computer seat sits ahead of the human, who plays lobby seat 1.
    InGameState s = start({Slot::SimpleAi{}, Slot::Human{}}, "7", Key::C);
    ASSERT_EQ(s.game.num_players, 2u);
    ASSERT_TRUE(s.game.is_recording());
    ASSERT_EQ(chips(s), 20000);
    EXPECT_EQ(s.controller.controlled_player, 1);
    EXPECT_TRUE(s.controller.local_humans[1]);
    EXPECT_EQ(s.camera.x, s.game.map.bases[1].x);  // the match starts on the human's base
    EXPECT_EQ(s.camera.y, s.game.map.bases[1].y);

    // The rounds come early so that the match is short: the human calls the first and folds the
    // second, unless the computer seat folds first.
    s.betting_schedule = {240, 480};
    bool human_seat_bets = false;
    for (int f = 0; f < 200 && !s.betting_round; ++f) {
        hover(ui_, 5, 700);
        ASSERT_FALSE(frame(s, 0.5f).has_value());
    }
    ASSERT_NE(s.betting_round, nullptr);
    human_seat_bets = s.betting_round->betting.seats[1].is_human && !s.betting_round->betting.seats[0].is_human;
    EXPECT_TRUE(human_seat_bets);
    play_to_game_over(s, {Key::C, Key::F}, 20000);

    ASSERT_EQ(s.game.game_result, 1);
    const PlayerId winner = s.game.winner;
    EXPECT_EQ(s.show_folded, winner == 0);
    EXPECT_EQ(s.alive, (std::vector<bool>{winner == 0, winner == 1}));
    EXPECT_EQ(s.elimination_order, (std::vector<uint64_t>{winner == 0 ? 1u : 0u}));
    // Every pot went to the winner and none is left to pay twice.
    ASSERT_TRUE(s.pots.has_value());
    EXPECT_TRUE(s.pots->empty());
    EXPECT_EQ(bankrolls_->chips[0] + bankrolls_->chips[1], 20000u);
    EXPECT_GT(bankrolls_->chips[winner], 10000u);

    // The human's seat lost: its panels cover the game-over panel. Had it won, that panel would
    // count the credits of the human's own seat.
    release_all(ui_.input);
    hover(ui_, 5, 700);
    ASSERT_FALSE(frame(s, 0.0f).has_value());
    if (winner == 0) {
        EXPECT_TRUE(s.show_eliminated);
        EXPECT_NE(find_text(ui_.dl, "ELIMINATED"), nullptr);
        EXPECT_EQ(find_text(ui_.dl, "Player 1 Wins!"), nullptr);
    } else {
        EXPECT_NE(find_text(ui_.dl, "Player 2 Wins!"), nullptr);
        EXPECT_NE(find_text(ui_.dl, credit_change_text(int64_t{bankrolls_->chips[1]} - 10000)), nullptr);
    }
    EXPECT_EQ(files_in(work_ / "logs", "perf_", ".svg").size(), 1u);

    const ReplayData replay = expect_one_verified_replay(work_);
    EXPECT_EQ(replay.player_session_indices, (std::vector<uint64_t>{0, 1}));
    EXPECT_EQ(replay.metadata.at("tick"), std::to_string(s.game.tick_count));
    bool fold_recorded = false;
    for (const ReplayFrame& f : replay.frames) {
        for (const PlayerCommand& c : f.commands) fold_recorded |= c.command.get_if<Command::EliminatePlayer>() != nullptr;
    }
    EXPECT_TRUE(fold_recorded);

    // Restart after game over: a fresh match on the same seed, nothing paid again.
    press(ui_, Key::R);
    ASSERT_FALSE(frame(s, 0.0f).has_value());
    EXPECT_EQ(s.game.game_result, 0);
    EXPECT_FALSE(s.game.is_recording());
    EXPECT_EQ(chips(s), 20000);
    release_all(ui_.input);
    hover(ui_, 5, 700);
    ASSERT_FALSE(frame(s, 1.0f).has_value());
    EXPECT_EQ(s.game.tick_count, 24u);
}

TEST_F(LocalMatch, AHumanWhoFoldsBeforeTheMatchLeavesTheComputersAReplayOfTheirSeats) {
    InGameState s = start({Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, "2", Key::F);
    ASSERT_EQ(s.game.num_players, 2u);
    EXPECT_TRUE(s.show_folded);
    EXPECT_FALSE(s.controller.local_humans[0]);
    ASSERT_EQ(chips(s), 30000);

    // The folded panel: Spectate shows the whole map.
    hover(ui_, 5, 700);
    ASSERT_FALSE(frame(s, 0.0f).has_value());
    EXPECT_NE(find_text(ui_.dl, "You folded before the game started"), nullptr);
    click(ui_, 480, 395);
    ASSERT_FALSE(frame(s, 0.0f).has_value());
    EXPECT_FALSE(s.show_folded);
    EXPECT_TRUE(s.spectating);
    EXPECT_EQ(s.visible_cells, s.total_cells);

    // The computer seats play on; after ten seconds of game time the second one leaves, which a
    // replay records like any order (the whole match to its natural end is the window test's).
    s.speed = 8.0;
    while (s.game.tick_count < 240) {
        hover(ui_, 5, 700);
        ASSERT_FALSE(frame(s, 0.5f).has_value());
    }
    s.controller.pending.push_back(PlayerCommand{1, Command::EliminatePlayer{1}});
    play_to_game_over(s, {}, 30000);
    EXPECT_EQ(s.game.winner, 0);
    EXPECT_EQ(s.elimination_order, (std::vector<uint64_t>{2}));
    int64_t bankroll_sum = 0;
    for (size_t i = 0; i < 3; ++i) bankroll_sum += bankrolls_->chips[i];
    EXPECT_EQ(bankroll_sum, 30000);

    const ReplayData replay = expect_one_verified_replay(work_);
    EXPECT_EQ(replay.player_session_indices, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(replay.num_map_players, 3u);

    // Escape while spectating leaves at once.
    press(ui_, Key::Escape);
    const std::optional<AppState> next = frame(s, 0.0f);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::MainMenu>(*next));
}

TEST_F(LocalMatch, EveryWayOutBeforeGameOverPaysThePotsToTheSeatsStillPlaying) {
    const auto play_a_while = [this](InGameState& s) { run_to_tick(s, 48); };
    const auto lose_the_base = [this](InGameState& s) {
        s.controller.pending.push_back(PlayerCommand{0, Command::EliminatePlayer{0}});
        for (int f = 0; f < 20 && !s.show_eliminated; ++f) {
            hover(ui_, 5, 700);
            ASSERT_FALSE(frame(s, 0.5f).has_value());
        }
        ASSERT_TRUE(s.show_eliminated);
    };
    const auto spectate = [this](InGameState& s) {
        click(ui_, 600, PANEL_SPECTATE_Y);
        ASSERT_FALSE(frame(s, 0.0f).has_value());
        ASSERT_TRUE(s.spectating);
    };
    const struct {
        const char* name;
        std::vector<Slot> slots;
        Key pregame;
        std::function<void(InGameState&)> setup;
        std::vector<ExitStep> exit;
        bool first_computer_takes_all;  // every pot lists the best-ranked seat
        int64_t open_round_won = 0;     // the blinds of an open round it wins on top
    } cases[] = {
        {"Resign from the pause menu", {Slot::Human{}, Slot::SimpleAi{}}, Key::C, play_a_while,
         {ESCAPE, RESIGN}, true},
        {"Return to Menu after folding before the match", {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}},
         Key::F, play_a_while, {RETURN_TO_MENU}, true},
        {"Return to Menu after folding a mid-match round", {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}},
         Key::C,
         [&](InGameState& s) {
             run_to_tick(s, 24);
             open_round_now(s);
             for (int f = 0; f < 40 && (s.betting_round || !s.show_folded); ++f) {
                 if (s.betting_round && human_to_act(s.betting_round->betting)) press(ui_, Key::F);
                 else hover(ui_, 5, 700);
                 ASSERT_FALSE(frame(s, 0.6f).has_value());
             }
             ASSERT_TRUE(s.show_folded);
             play_a_while(s);  // the folds take effect at the next tick
         },
         {RETURN_TO_MENU}, false},
        {"Return to Menu on the ELIMINATED panel", {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, Key::C,
         lose_the_base, {RETURN_TO_MENU}, true},
        {"Escape while spectating after elimination", {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, Key::C,
         [&](InGameState& s) {
             lose_the_base(s);
             spectate(s);
         },
         {ESCAPE}, true},
        {"Escape while spectating a round that is still open",
         {Slot::Human{}, Slot::SimpleAi{}, Slot::SimpleAi{}}, Key::F,
         [&](InGameState& s) {
             spectate(s);
             run_to_tick(s, 24);
             open_round_now(s);
             ASSERT_EQ(s.betting_round->betting.total_pot(), SMALL_BLIND + BIG_BLIND);
         },
         {ESCAPE}, true, SMALL_BLIND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InGameState s = start(c.slots, "7", c.pregame);
        ASSERT_TRUE(s.pots.has_value());
        ASSERT_TRUE(s.player_session_indices.has_value());
        c.setup(s);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(s.game.game_result, 0);

        const std::vector<int64_t> before = bankroll_list();
        int64_t pot_sum = 0;
        for (const Pot& p : *s.pots) pot_sum += p.amount;
        ASSERT_GT(pot_sum, 0);
        // The best-ranked seat: the first computer seat still playing.
        std::optional<uint64_t> taker;
        for (size_t p = 0; p < s.alive.size() && !taker; ++p) {
            if (s.alive[p] && !s.controller.local_humans[p]) taker = (*s.player_session_indices)[p];
        }
        ASSERT_TRUE(taker.has_value());

        quill::test::capture_stderr();
        std::optional<AppState> next;
        for (const ExitStep& step : c.exit) {
            if (step.key) press(ui_, *step.key);
            else click(ui_, step.x, step.y);
            next = frame(s, 0.0f);
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(next.has_value());
        EXPECT_TRUE(holds<AppState::MainMenu>(*next));

        const std::vector<int64_t> after = bankroll_list();
        int64_t sum = 0;
        for (const int64_t b : after) sum += b;
        EXPECT_EQ(sum, 10000 * static_cast<int64_t>(c.slots.size())) << err;
        EXPECT_EQ(after[0], before[0]) << "the human's lobby seat was paid a pot";
        if (c.first_computer_takes_all) {
            EXPECT_EQ(after[*taker], before[*taker] + pot_sum + c.open_round_won);
        }
        EXPECT_TRUE(s.pots->empty());
        EXPECT_EQ(s.betting_round, nullptr);
        EXPECT_NE(err.find("=== Bankroll updates: " + bankroll_list_text(*bankrolls_) + " ===\n"), std::string::npos)
            << err;
        release_all(ui_.input);
    }
}

TEST_F(LocalMatch, AnUnwritableWorkingFolderStillEndsTheMatch) {
    write_file(work_ / "replays", "a file where the replay folder should be");
    InGameState s = start({Slot::Human{}, Slot::SimpleAi{}}, "7", Key::C);
    s.betting_schedule = {24};
    quill::test::capture_stderr();
    play_to_game_over(s, {Key::F}, 20000);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[Replay] Save failed: "), std::string::npos) << err;
    EXPECT_NE(err.find("=== GAME OVER at tick "), std::string::npos);
    EXPECT_NE(err.find("=== Bankroll updates: ["), std::string::npos);
    hover(ui_, 5, 700);
    ASSERT_FALSE(frame(s, 0.0f).has_value());
    EXPECT_NE(find_text(ui_.dl, "Return to Menu"), nullptr);

    // Leaving after game over pays nothing again: the pots were paid at the end.
    const SessionBankrolls settled = *bankrolls_;
    EXPECT_EQ(chips(s), 20000);
    quill::test::capture_stderr();
    click(ui_, 600, s.show_eliminated ? PANEL_RETURN_Y : 497.0f);
    const std::optional<AppState> next = frame(s, 0.0f);
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Bankroll updates"), std::string::npos);
    ASSERT_TRUE(next.has_value());
    EXPECT_TRUE(holds<AppState::MainMenu>(*next));
    EXPECT_EQ(bankrolls_->chips, settled.chips);
}

}  // namespace
}  // namespace quill
