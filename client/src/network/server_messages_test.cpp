// Control messages before and during the match, the dropped seat values, and the mirror's guard.
#include "network/server_messages.h"

#include <gtest/gtest.h>

#include "ui/player_labels.h"

namespace quill {
namespace {

// Runs every message through handle_pregame_message against one PreGameState and Outbox, so a test
// can play a sequence of messages and then read back the state, the sends and the log lines it
// produced. `bot` defaults to a human player.
struct Harness {
    PreGameState s;
    Outbox out;
    std::vector<std::string> lines;
    // Log lines are appended to this harness's own `lines`, in the order the handler writes them.
    LineLog log = [this](const std::string& l) { lines.push_back(l); };

    void handle(SystemMessage m, bool bot = false) { handle_pregame_message(s, std::move(m), bot, out, log); }
};

// Arguments follow StartingItemWire's field order: kind, unit_type, value_f, value_i, rarity.
StartingItemWire wire_item(uint8_t kind, uint8_t unit_type, float vf, int32_t vi, uint8_t rarity) {
    return StartingItemWire{kind, unit_type, vf, vi, rarity};
}

// Pot 150 and current bet 100 are fixed, so a test only picks the round, the seats and who acts
// first.
sys::BettingRoundStart round_start(uint8_t round, std::vector<PlayerBetSnapshot> players, uint8_t first) {
    sys::BettingRoundStart m;
    m.round = round;
    m.pot = 150;
    m.current_bet = 100;
    m.players = std::move(players);
    m.first_actor = first;
    return m;
}

// Each case is encoded with encode_system_message and decoded again, so only the decoder's own
// checks decide. A kept case must come back equal to what was sent. The seat limits sit at the
// edges: Welcome seat 7 is kept and seat 8 is dropped, and GameStart keeps 1 and 8 seats but drops
// 0 and 9.
TEST(DecodeControlMessage, DropsSeatsTheClientCannotHold) {
    const struct {
        const char* name;
        SystemMessage msg;
        bool kept;
    } cases[] = {
        {"Welcome seat 7", sys::Welcome{7, 0, 1}, true},
        {"Welcome seat 8", sys::Welcome{8, 0, 1}, false},
        {"Welcome seat 255", sys::Welcome{255, 0, 1}, false},
        {"GameStart 1 seat", sys::GameStart{0, 4242, {}, 1}, true},
        {"GameStart 8 seats", sys::GameStart{0, 4242, {}, 8}, true},
        {"GameStart 0 seats", sys::GameStart{0, 4242, {}, 0}, false},
        {"GameStart 9 seats", sys::GameStart{0, 4242, {}, 9}, false},
        {"LobbyState", sys::LobbyState{{0, 1}, {}, 2, 2, {false, true}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SystemMessage> got = decode_control_message(encode_system_message(c.msg));
        EXPECT_EQ(got.has_value(), c.kept);
        if (got) {
            EXPECT_EQ(*got, c.msg);
        }
    }
    // Besides the seat checks, a leading variant byte of 99 and an empty span both decode to no
    // message.
    const std::vector<uint8_t> unknown_variant = {99, 0, 0, 0};
    EXPECT_FALSE(decode_control_message(unknown_variant).has_value());
    EXPECT_FALSE(decode_control_message({}).has_value());
}

// Welcome sets my_id. LobbyState replaces the lobby view and writes no log line. GameStart builds
// the mirror on the same map regenerate_match_map gives for seed 4242 and 2 seats. Only Welcome
// and GameStart are logged, and nothing is sent.
TEST(PreGameMessages, WelcomeLobbyAndGameStart) {
    Harness h;
    h.handle(sys::Welcome{1, 3, 77});
    h.handle(sys::LobbyState{{0, 1}, {1}, 3, 4, {false, false, true}});
    h.handle(sys::GameStart{12, 4242, {}, 2});
    EXPECT_EQ(h.s.my_id, 1);
    EXPECT_EQ(h.s.lobby.connected, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(h.s.lobby.ai_slots, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(h.s.lobby.needed, 3);
    EXPECT_TRUE(h.s.game_start_seen);
    EXPECT_EQ(h.s.num_players, 2);
    ASSERT_TRUE(h.s.mirror.has_value());
    EXPECT_EQ(h.s.mirror->view.map(), regenerate_match_map(4242, 2));
    EXPECT_EQ(h.s.mirror->view.num_players(), 2u);
    EXPECT_EQ(h.lines, (std::vector<std::string>{"[connect] Assigned player_id=1",
                                                 "[connect] GameStart: seed=4242, 2 players"}));
    EXPECT_TRUE(h.out.empty());
}

// The second GameStart rebuilds the mirror rather than keeping it. The seat count and the map's
// bases follow the new 3 seats. The tick guard is cleared, so the new match's snapshots are not
// measured against tick 50.
TEST(PreGameMessages, ALaterGameStartReplacesTheMirror) {
    Harness h;
    h.handle(sys::GameStart{0, 1, {}, 2});
    h.s.mirror->last_applied_tick = 50;
    h.handle(sys::GameStart{0, 2, {}, 3});
    EXPECT_EQ(h.s.mirror->view.num_players(), 3u);
    EXPECT_FALSE(h.s.mirror->last_applied_tick.has_value());
    EXPECT_EQ(h.s.mirror->view.map().bases.size(), 3u);
}

// Before GameStart, a GameOver or the local seat's own elimination sets end_text and
// ended_before_start together. The winner's team number is the index plus one computed in int, so
// 255 shows as 256 rather than wrapping to 0. Seat 0's elimination, while the local seat is 2,
// sets neither.
TEST(PreGameMessages, GameOverAndOwnEliminationEndBeforeStart) {
    const struct {
        const char* name;
        SystemMessage msg;
        std::optional<std::string> text;
    } cases[] = {
        {"winner", sys::GameOver{GameResultWinner{1}}, "Team 2 wins!"},
        {"winner 255 counts in int", sys::GameOver{GameResultWinner{255}}, "Team 256 wins!"},
        {"draw", sys::GameOver{GameResultDraw{}}, "Draw!"},
        {"abandoned", sys::GameOver{GameResultAbandoned{}}, "Abandoned"},
        {"own elimination", sys::PlayerEliminated{2, EliminationReason::Reason1}, "You folded. Returning to menu..."},
        {"another seat's elimination", sys::PlayerEliminated{0, EliminationReason::Reason0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Seat 2 is taken so that the "own elimination" case, which names seat 2, matches the
        // local seat.
        h.handle(sys::Welcome{2, 0, 0});
        h.handle(c.msg);
        EXPECT_EQ(h.s.end_text, c.text);
        EXPECT_EQ(h.s.ended_before_start, c.text.has_value());
    }
}

// In both modes the mulligan opens with bankroll 1000 and nothing selected, and logs one line.
// Only the bot marks it submitted and sends MulliganKeep at once; a human player's outbox stays
// empty.
TEST(PreGameMessages, MulliganWithAndWithoutBot) {
    for (const bool bot : {false, true}) {
        SCOPED_TRACE(bot ? "bot" : "player");
        Harness h;
        h.handle(sys::MulliganPhase{{wire_item(2, 1, 0.15f, 0, 1)}, 1000}, bot);
        ASSERT_TRUE(h.s.mulligan.has_value());
        EXPECT_EQ(h.s.mulligan->submitted, bot);
        EXPECT_EQ(h.s.mulligan->bankroll, 1000);
        EXPECT_EQ(h.s.mulligan->selected, (std::array<bool, 5>{}));
        EXPECT_EQ(h.out, bot ? Outbox{cmsg::MulliganKeep{}} : Outbox{});
        EXPECT_EQ(h.lines, (std::vector<std::string>{"[connect] Mulligan phase started"}));
    }
}

// A MulliganUpdate that arrives with no mulligan open is ignored and sends nothing. Once the phase
// is open, an update replaces the items and the bankroll (1000 to 900), marks the mulligan
// submitted and sends MulliganKeep. Wire kind 13 becomes HealthRegen.
TEST(PreGameMessages, MulliganUpdateConfirmsTheOneReroll) {
    Harness h;
    h.handle(sys::MulliganUpdate{{wire_item(0, 0, 0.0f, 0, 0)}, 900});
    EXPECT_FALSE(h.s.mulligan.has_value());
    EXPECT_TRUE(h.out.empty());

    h.handle(sys::MulliganPhase{{wire_item(2, 1, 0.15f, 0, 1)}, 1000});
    h.s.mulligan->selected[0] = true;
    h.handle(sys::MulliganUpdate{{wire_item(13, 0, 0.0f, 5, 3)}, 900});
    ASSERT_TRUE(h.s.mulligan.has_value());
    EXPECT_TRUE(h.s.mulligan->submitted);
    EXPECT_EQ(h.s.mulligan->bankroll, 900);
    ASSERT_EQ(h.s.mulligan->items.size(), 1u);
    EXPECT_EQ(h.s.mulligan->items[0].kind.id, ItemKindId::HealthRegen);
    EXPECT_EQ(h.out, (Outbox{cmsg::MulliganKeep{}}));
}

// Out-of-range wire values are clamped: kind 20 gives ExtraProjectile, unit type 3 gives Square
// and rarity 4 gives Common. The kind decides which value survives. DamageMult, SpeedMult and
// VisionMult keep value_f and zero value_i. Armor and BonusHematite keep value_i and zero value_f.
// ExtraProjectile keeps neither.
TEST(StartingItemFromWire, ClampsKindUnitTypeRarityAndPicksTheValue) {
    const struct {
        const char* name;
        StartingItemWire in;
        ItemKindId id;
        UnitType unit;
        float value_f;
        int32_t value_i;
        ItemRarity rarity;
    } cases[] = {
        {"kind 20 is ExtraProjectile", wire_item(20, 1, 0.5f, 7, 2), ItemKindId::ExtraProjectile, UnitType::Square, 0.0f, 0,
         ItemRarity::Rare},
        {"catapult unit type becomes 0", wire_item(2, 3, 0.2f, 7, 0), ItemKindId::DamageMult, UnitType::Square, 0.2f, 0,
         ItemRarity::Common},
        {"triangle kept", wire_item(3, 2, 0.1f, 0, 1), ItemKindId::SpeedMult, UnitType::Triangle, 0.1f, 0,
         ItemRarity::Uncommon},
        {"armor takes value_i", wire_item(4, 1, 9.0f, 3, 3), ItemKindId::Armor, UnitType::Circle, 0.0f, 3,
         ItemRarity::Legendary},
        {"rarity 4 is Common", wire_item(12, 0, 1.0f, 50, 4), ItemKindId::BonusHematite, UnitType::Square, 0.0f, 50,
         ItemRarity::Common},
        {"vision takes value_f", wire_item(14, 0, 0.3f, 1, 0), ItemKindId::VisionMult, UnitType::Square, 0.3f, 0,
         ItemRarity::Common},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StartingItem s = starting_item_from_wire(c.in);
        EXPECT_EQ(s.kind.id, c.id);
        EXPECT_EQ(s.kind.unit_type, c.unit);
        EXPECT_EQ(s.kind.value_f, c.value_f);
        EXPECT_EQ(s.kind.value_i, c.value_i);
        EXPECT_EQ(s.rarity, c.rarity);
    }
}

// The round start closes the mulligan and copies its two items into starting_items. It opens a
// round whose local_player is the Welcome seat, 1. The wire snapshot {900, 50, 0} arrives as
// NetBetPlayer {50, 900, 0}, because the first two values trade places.
TEST(PreGameMessages, BettingRoundStartSavesTheMulliganItems) {
    Harness h;
    h.handle(sys::Welcome{1, 0, 0});
    h.handle(sys::MulliganPhase{{wire_item(2, 1, 0.15f, 0, 1), wire_item(9, 0, 0.0f, 0, 2)}, 1000});
    h.handle(round_start(1, {{900, 50, 0}, {800, 100, 0}}, 0));
    EXPECT_FALSE(h.s.mulligan.has_value());
    ASSERT_EQ(h.s.starting_items.size(), 2u);
    EXPECT_EQ(h.s.starting_items[1].kind.id, ItemKindId::SplashDamage);
    ASSERT_TRUE(h.s.betting.has_value());
    const NetBettingState& r = *h.s.betting;
    EXPECT_EQ(r.players, (std::vector<NetBetPlayer>{{50, 900, 0}, {100, 800, 0}}));
    EXPECT_EQ(r.pot, 150u);
    EXPECT_EQ(r.current_bet, 100u);
    EXPECT_EQ(r.round, 1);
    EXPECT_EQ(r.current_actor, 0);
    EXPECT_EQ(r.local_player, 1);
    EXPECT_FALSE(r.round_over);
    EXPECT_EQ(h.lines.back(), "[connect] Betting round 1 started");

    // A second round keeps the saved items.
    h.handle(round_start(2, {{900, 0, 0}}, 0));
    // The mulligan is already gone when round 2 starts, so the items saved from round 1 must stay
    // rather than be cleared.
    EXPECT_EQ(h.s.starting_items.size(), 2u);
    EXPECT_EQ(h.s.betting->round, 2);
}

// Each update copies pot and current_bet from the message and appends one line, labelled P(seat +
// 1). It adds the amount to that seat's committed chips: 100 + 50 = 150 for a call and 100 + 800 =
// 900 for all-in. It sets the seat's status: 1 for call or reserved, 2 for raise, 3 for fold, 4
// for all-in. A call of 0 reads "checked". A seat beyond the list changes only the log and the
// turn. A missing next actor ends the round.
TEST(ApplyBetUpdate, LogsEachActionAndMovesTheTurn) {
    const struct {
        const char* name;
        sys::BetUpdate in;
        std::string line;
        uint8_t status;        // of seat 1
        uint32_t committed;    // of seat 1
        bool over;
        uint8_t actor;
    } cases[] = {
        {"check", {1, BetAction::Call, 0, 200, 100, 0}, "P2 checked", 1, 100, false, 0},
        {"call", {1, BetAction::Call, 50, 250, 100, 0}, "P2 called 50", 1, 150, false, 0},
        {"raise", {1, BetAction::Raise, 200, 400, 300, 0}, "P2 raised by 200", 2, 300, false, 0},
        {"fold ends the round", {1, BetAction::Fold, 0, 200, 100, std::nullopt}, "P2 folded", 3, 100, true, 0},
        {"all-in", {1, BetAction::AllIn, 800, 1000, 900, 0}, "P2 went all-in", 4, 900, false, 0},
        {"reserved action", {1, BetAction::Reserved1, 0, 200, 100, 0}, "P2 acted", 1, 100, false, 0},
        {"seat outside the list", {5, BetAction::Raise, 10, 999, 333, 1}, "P6 raised by 10", 0, 100, false, 1},
        {"seat 255 shown as P256", {255, BetAction::Fold, 0, 200, 100, 0}, "P256 folded", 0, 100, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts fresh: seat 1 has 100 committed and status 0, and it is seat 1's turn.
        NetBettingState r;
        r.players = {{50, 900, 0}, {100, 800, 0}};
        r.current_actor = 1;
        apply_bet_update(r, c.in);
        EXPECT_EQ(r.pot, c.in.pot);
        EXPECT_EQ(r.current_bet, c.in.current_bet);
        EXPECT_EQ(r.log, (std::vector<std::string>{c.line}));
        EXPECT_EQ(r.players[1].status, c.status);
        EXPECT_EQ(r.players[1].committed, c.committed);
        EXPECT_EQ(r.round_over, c.over);
        // The fold case ends the round, so the actor is only compared while the round goes on.
        if (!c.over) {
            EXPECT_EQ(r.current_actor, c.actor);
        }
    }
}

// Committing 100 onto UINT32_MAX - 5 stops at UINT32_MAX instead of wrapping to 94. After 1001
// updates, the round log holds exactly BETTING_LOG_MAX_LINES lines.
TEST(ApplyBetUpdate, CommittedChipsSaturateAndTheLogStaysBounded) {
    NetBettingState r;
    r.players = {{UINT32_MAX - 5, 0, 0}};
    apply_bet_update(r, {0, BetAction::Call, 100, 0, 0, 0});
    EXPECT_EQ(r.players[0].committed, UINT32_MAX);
    for (int i = 0; i < 1000; ++i) apply_bet_update(r, {0, BetAction::Call, 0, 0, 0, 0});
    EXPECT_EQ(r.log.size(), BETTING_LOG_MAX_LINES);
}

// With no round open, BettingTurn is ignored and BettingRoundEnd only writes the connect log line.
// With a round open, the turn moves to seat 1. The round end then keeps the round, marked over,
// with the pot from the message and a closing line in its own log.
TEST(PreGameMessages, BettingTurnAndRoundEnd) {
    Harness h;
    h.handle(sys::BettingTurn{1, 0});
    h.handle(sys::BettingRoundEnd{300, {}});
    EXPECT_FALSE(h.s.betting.has_value());
    EXPECT_EQ(h.lines, (std::vector<std::string>{"[connect] Betting round ended"}));

    h.handle(round_start(1, {{900, 50, 0}, {800, 100, 0}}, 0));
    h.handle(sys::BettingTurn{1, 9});
    EXPECT_EQ(h.s.betting->current_actor, 1);
    h.handle(sys::BettingRoundEnd{300, {}});
    EXPECT_TRUE(h.s.betting->round_over);
    EXPECT_EQ(h.s.betting->pot, 300u);
    EXPECT_EQ(h.s.betting->log.back(), "Round complete. Total pot: 300");
    EXPECT_EQ(h.lines.back(), "[connect] Betting round ended");
}

// A 4-seat mirror on an empty map, labels "P1".."P4", and local seat 2.
struct InGame {
    RemoteGameView mirror{GameMap{}, 4};
    std::optional<std::string> result;
    std::optional<NetBettingState> betting;
    std::vector<std::string> labels = collect_player_labels(0, 4);

    void handle(const SystemMessage& m) { handle_ingame_message({mirror, result, betting, labels, 2}, m); }
};

// The result text reads the winner's label, so winner 3 gives "P4 wins!". Winner 9 is past the
// four labels and gives "Unknown wins!". The mirror records {1, winner} for a win and {2, 0} for
// both a draw and an abandoned game. Every case marks the mirror over.
TEST(InGameMessages, GameOverSetsTheResultTextAndTheMirror) {
    const struct {
        const char* name;
        GameResult result;
        std::string text;
        std::pair<uint8_t, uint8_t> mirror_result;
    } cases[] = {
        {"winner", GameResultWinner{3}, "P4 wins!", {1, 3}},
        {"winner beyond the labels", GameResultWinner{9}, "Unknown wins!", {1, 9}},
        {"draw", GameResultDraw{}, "Draw!", {2, 0}},
        {"abandoned", GameResultAbandoned{}, "Abandoned", {2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InGame g;
        g.handle(sys::GameOver{c.result});
        EXPECT_EQ(g.result, c.text);
        EXPECT_EQ(g.mirror.game_result(), c.mirror_result);
        EXPECT_TRUE(g.mirror.is_game_over());
    }
}

// Seat 1 is marked defeated. Seat 7 lies outside the mirror's 4 seats and changes nothing; the
// vector keeps its size of 4.
TEST(InGameMessages, EliminationMarksTheMirrorWithinItsSeats) {
    InGame g;
    g.handle(sys::PlayerEliminated{1, EliminationReason::Reason2});
    g.handle(sys::PlayerEliminated{7, EliminationReason::Reason2});
    EXPECT_EQ(g.mirror.defeated(), (std::vector<bool>{false, true, false, false}));
}

// None of these change the in-game target. This includes the local seat 2's own elimination, which
// in-game sets no result text, unlike before the match.
TEST(InGameMessages, PreGameMessagesChangeNothing) {
    InGame g;
    const SystemMessage ignored[] = {
        sys::Welcome{5, 0, 0},
        sys::LobbyState{{0}, {}, 1, 1, {}},
        sys::GameStart{0, 1, {}, 2},
        sys::MulliganPhase{{}, 5},
        sys::MulliganUpdate{{}, 5},
        sys::FullState{},
        sys::PlayerEliminated{2, EliminationReason::Reason0},
    };
    for (const SystemMessage& m : ignored) g.handle(m);
    EXPECT_FALSE(g.result.has_value());
    EXPECT_FALSE(g.betting.has_value());
    EXPECT_EQ(g.mirror.game_result(), (std::pair<uint8_t, uint8_t>{0, 0}));
    EXPECT_EQ(g.mirror.num_players(), 4u);
}

// The round opens for the target's my_id (2) with seat 1 acting first. Seat 1's zero call logs "P2
// checked", and its next-actor field passes the turn to 2. The round end appends the pot total to
// the same log.
TEST(InGameMessages, MidMatchRoundOpensForTheLocalSeat) {
    InGame g;
    g.handle(round_start(3, {{900, 0, 0}, {900, 0, 0}, {900, 0, 0}}, 1));
    ASSERT_TRUE(g.betting.has_value());
    EXPECT_EQ(g.betting->local_player, 2);
    EXPECT_EQ(g.betting->current_actor, 1);
    g.handle(sys::BetUpdate{1, BetAction::Call, 0, 0, 0, 2});
    EXPECT_EQ(g.betting->current_actor, 2);
    g.handle(sys::BettingRoundEnd{42, {}});
    EXPECT_TRUE(g.betting->round_over);
    EXPECT_EQ(g.betting->log, (std::vector<std::string>{"P2 checked", "Round complete. Total pot: 42"}));
}

// Tick 10 is applied. Tick 9 is refused and the view stays at 10. Tick 10 again passes, because
// the guard only refuses older ticks.
TEST(Mirror, DropsSnapshotsOlderThanTheLastApplied) {
    Mirror m{RemoteGameView(GameMap{}, 2), std::nullopt};
    const LineLog quiet = [](const std::string&) {};
    GameStateMessage a;
    a.tick = 10;
    EXPECT_TRUE(apply_snapshot(m, a, quiet));
    EXPECT_EQ(m.view.tick(), 10u);
    GameStateMessage older;
    older.tick = 9;
    EXPECT_FALSE(apply_snapshot(m, older, quiet));
    EXPECT_EQ(m.view.tick(), 10u);
    EXPECT_TRUE(apply_snapshot(m, a, quiet));  // the same tick is applied again
    EXPECT_EQ(m.last_applied_tick, 10u);
}

// The deltas create ids first_id to first_id + count - 1. Tick 1 leaves room for 5 more entities.
// Tick 2 brings 20 new ids: 5 fit and 15 are dropped, giving one line. Tick 3 names only ids that
// already fit, so it logs nothing. Tick 4's 7 new ids all fall past the full limit.
TEST(Mirror, OneLinePerSnapshotThatDroppedEntities) {
    Mirror m{RemoteGameView(GameMap{}, 2), std::nullopt};
    std::vector<std::string> lines;
    const LineLog log = [&](const std::string& l) { lines.push_back(l); };
    const auto delta = [](uint64_t tick, uint32_t first_id, uint32_t count) {
        GameStateMessage d;
        d.tick = tick;
        d.delta = true;
        for (uint32_t id = first_id; id < first_id + count; ++id) {
            EntityState e;
            e.id = id;
            d.entities.push_back(e);
        }
        return d;
    };
    ASSERT_TRUE(apply_snapshot(m, delta(1, 1, MAX_MIRROR_ENTITIES - 5), log));
    EXPECT_TRUE(lines.empty());
    ASSERT_TRUE(apply_snapshot(m, delta(2, 1000000, 20), log));
    ASSERT_TRUE(apply_snapshot(m, delta(3, 1000000, 5), log));  // all known: nothing dropped
    ASSERT_TRUE(apply_snapshot(m, delta(4, 2000000, 7), log));
    const std::string limit = std::to_string(MAX_MIRROR_ENTITIES);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[connect] Snapshot 2: dropped 15 new entities past the client's limit of " + limit,
                         "[connect] Snapshot 4: dropped 7 new entities past the client's limit of " + limit}));
}

}  // namespace
}  // namespace quill
