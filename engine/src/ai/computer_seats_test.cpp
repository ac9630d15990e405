#include "ai/computer_seats.h"

#include <gtest/gtest.h>

#include <signal.h>

#include "ai/bot_test_fixture.h"
#include "sim/state_test_fixture.h"

namespace quill {
namespace {

using test::flat_map;
using test::two_seat_map;

using bot_test::EVENT_WAIT;

TEST(ComputerStep, EveryThirdTick) {
    const struct { uint32_t tick; bool step; } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {12, true}, {13, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(is_computer_step(c.tick), c.step);
    }
}

TEST(FirstAttackMoveTarget, GroupOrdersDoNotCount) {
    const PlayerCommand group{1, Command::AttackMoveGroup{{1, 2}, {9.0f, 9.0f}}};
    const PlayerCommand first{1, Command::AttackMove{1, {300.0f, 400.0f}}};
    const PlayerCommand second{1, Command::AttackMove{2, {1.0f, 1.0f}}};
    EXPECT_EQ(first_attack_move_target(std::vector<PlayerCommand>{group}), std::nullopt);
    EXPECT_EQ(first_attack_move_target(std::vector<PlayerCommand>{}), std::nullopt);
    EXPECT_EQ(first_attack_move_target(std::vector<PlayerCommand>{group, first, second}), (Position{300.0f, 400.0f}));
}

TEST(ComputerSeats, OnlyComputerSeatsOfTheMatchAreAsked) {
    GameState s = GameState::new_from_map(flat_map({{400, 400}, {2100, 2100}, {400, 2100}}), 3);
    std::array<AiState, MAX_PLAYERS> ai{};
    std::array<std::optional<BotWorker>, MAX_PLAYERS> workers;
    // Seat 0 is human, seats 1 and 2 computers; seat 5 is flagged but lies outside the match.
    std::array<bool, MAX_PLAYERS> computer{false, true, true, false, false, true, false, false};
    const ComputerSeatsReport r = step_computer_seats(s, computer, ai, workers);
    EXPECT_FALSE(r.commands[0].has_value());
    ASSERT_TRUE(r.commands[1].has_value());
    ASSERT_TRUE(r.commands[2].has_value());
    EXPECT_FALSE(r.commands[5].has_value());
    EXPECT_EQ(s.pending_commands.size(), *r.commands[1] + *r.commands[2]);
    for (const PlayerCommand& c : s.pending_commands) EXPECT_NE(c.player, 0);
    EXPECT_EQ(r.bots_in_flight, 0u);
    EXPECT_EQ(r.attack_move_targets, (std::array<std::optional<Position>, MAX_PLAYERS>{}));  // AI seats set no marker
}

TEST(ComputerSeats, BotSeatMarkerComesFromItsFirstAttackMove) {
    GameState s = GameState::new_from_map(two_seat_map(), 3);
    // The bot orders 901 and 902, its seat's, and 903, seat 0's: that order changes nothing and
    // never reaches the match.
    for (const uint32_t id : {901u, 902u}) s.units.push_back(test::unit(id, UnitType::Square, 1, {2000.0f, 2000.0f}));
    s.units.push_back(test::unit(903, UnitType::Square, 0, {400.0f, 600.0f}));
    s.start_recording();
    std::array<AiState, MAX_PLAYERS> ai{};
    std::array<std::optional<BotWorker>, MAX_PLAYERS> workers;
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(bot_test::launch("marker_bot.py"), 1);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    workers[1].emplace(std::move(*proxy));
    const std::array<bool, MAX_PLAYERS> computer{false, true};

    // The first step only sends an observation; the bot's answer is then in flight.
    ComputerSeatsReport r = step_computer_seats(s, computer, ai, workers, EVENT_WAIT);
    EXPECT_EQ(r.commands[1], std::optional<size_t>{0});
    EXPECT_EQ(r.attack_move_targets[1], std::nullopt);
    EXPECT_EQ(r.bots_in_flight, 1u);
    EXPECT_EQ(s.fog_stamp[1], 0);  // the bot's seat sees through fog computed for this tick

    r = step_computer_seats(s, computer, ai, workers, EVENT_WAIT);
    EXPECT_EQ(r.commands[1], std::optional<size_t>{3});
    EXPECT_EQ(r.attack_move_targets[1], (Position{300.0f, 400.0f}));
    EXPECT_EQ(s.pending_commands.size(), 3u);
    ASSERT_EQ(s.recording->size(), 1u);
    EXPECT_EQ(s.recording->front().second, s.pending_commands);

    r = step_computer_seats(s, computer, ai, workers, EVENT_WAIT);
    EXPECT_EQ(r.commands[1], std::optional<size_t>{1});
    EXPECT_EQ(r.attack_move_targets[1], std::nullopt);  // group orders only
    const BotWorkerEnd end = workers[1]->end_signal();
    workers[1].reset();
    EXPECT_TRUE(end.wait_for(EVENT_WAIT));
}

// A tool that waits for its bots submits each answer on one step only: a step whose wait runs
// out (here the bot answers only when told to) submits nothing, not the previous answer again.
TEST(ComputerSeats, WaitingStepsSubmitEachAnswerOnce) {
    GameState s = GameState::new_from_map(two_seat_map(), 3);
    // The bot halts units 1 and 2 in turn; they are its seat's, so each halt reaches the match.
    for (const uint32_t id : {1u, 2u}) s.units.push_back(test::unit(id, UnitType::Square, 1, {2000.0f, 2000.0f}));
    std::array<AiState, MAX_PLAYERS> ai{};
    std::array<std::optional<BotWorker>, MAX_PLAYERS> workers;
    Result<PythonAiProxy> proxy = PythonAiProxy::spawn_launch(bot_test::launch("slow_bot.py"), 1);
    ASSERT_TRUE(proxy.ok()) << proxy.message();
    const pid_t pid = proxy->pid();
    ASSERT_GT(pid, 1);  // never signal -1: that is every process
    workers[1].emplace(std::move(*proxy));
    const std::array<bool, MAX_PLAYERS> computer{false, true};
    const std::chrono::milliseconds stuck_bot_wait{200};

    EXPECT_EQ(step_computer_seats(s, computer, ai, workers, stuck_bot_wait).commands[1], std::optional<size_t>{0});
    kill(pid, SIGUSR1);
    ComputerSeatsReport r = step_computer_seats(s, computer, ai, workers, EVENT_WAIT);
    EXPECT_EQ(r.commands[1], std::optional<size_t>{1});
    EXPECT_EQ(s.pending_commands, std::vector<PlayerCommand>{bot_test::halt(1, 1)});
    s.pending_commands.clear();

    r = step_computer_seats(s, computer, ai, workers, stuck_bot_wait);  // no answer yet
    EXPECT_EQ(r.commands[1], std::optional<size_t>{0});
    EXPECT_EQ(r.bots_in_flight, 1u);
    EXPECT_TRUE(s.pending_commands.empty());

    kill(pid, SIGUSR1);
    r = step_computer_seats(s, computer, ai, workers, EVENT_WAIT);
    EXPECT_EQ(s.pending_commands, std::vector<PlayerCommand>{bot_test::halt(2, 1)});
    const BotWorkerEnd end = workers[1]->end_signal();
    workers[1].reset();
    EXPECT_TRUE(end.wait_for(EVENT_WAIT));
}

}  // namespace
}  // namespace quill
