/*
 * Tests the clock text, the top bar and the per-seat statistics box by drawing into a fresh Ui and
 * inspecting the draw list it fills. The expected positions assume a 1200 by 800 window with a 160
 * px bottom panel. TopBarFrame keeps one match state and controller across redraws, so a test can
 * change the state and draw again. Each draw starts from an emptied draw list. The statistics-box
 * tests build their own GameState and call draw_player_stats_overlay directly, sometimes through a
 * wrapper view that overrides its counts.
 */
#include "hud/top_bar.h"

#include <gtest/gtest.h>

#include <array>

#include "hud/hud_style.h"
#include "hud/hud_test_support.h"

namespace quill {
namespace {

using namespace hud_test;

// The cases sit on the boundaries. Tick 23 is 0.958 s and still truncates to 00:00, while 24 is
// the first whole second. 1439 and 1440 straddle the minute rollover. 144000 ticks is 6000 s,
// which shows that minutes are not clipped to two digits.
TEST(MatchClock, MinutesAndSecondsAt24TicksPerSecond) {
    const struct { uint32_t tick; const char* want; } cases[] = {
        {0, "00:00"}, {23, "00:00"}, {24, "00:01"}, {1439, "00:59"}, {1440, "01:00"},
        {24 * 6000, "100:00"}, {24 * 6000 - 1, "99:59"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tick);
        EXPECT_EQ(format_match_clock(c.tick), c.want);
    }
}

// Seat count 3 and seed 42 are fixed, so the settings line always ends in "Seed:42". Resetting the
// draw list on each draw means a lookup only ever sees the latest frame.
struct TopBarFrame {
    GameState state = bare_match(3);
    PlayerController pc;
    Ui ui;
    void draw(double speed, bool paused = false, const SeatMap& seat_map = std::nullopt,
              TickMode mode = TickMode::Normal) {
        reset_draw_list(ui.dl);
        draw_top_bar(ui, LocalGameView(state), paused, 42, pc, seat_map, speed, mode);
    }
};

// The band must be the first shape, so the text that follows is drawn over it. The clock's x is
// (1200 - w) / 2, where w is the 22 px measured width of "01:00".
TEST(TopBar, FillsTheBandAndCentresTheClock) {
    TopBarFrame f;
    f.state.tick_count = 1440;
    f.draw(1.0);
    EXPECT_EQ(rects_at(f.ui.dl, 0, 0, 1200, 32), 1u);
    EXPECT_TRUE(same_color(f.ui.dl.shapes[0].color, HUD_PANEL_FILL));
    const TextRun* clock = find_text(f.ui.dl, "01:00");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->y, 22.0f);
    EXPECT_EQ(clock->size, 22.0f);
    const float w = measure_text(f.ui, "01:00", 22.0f).width;
    EXPECT_FLOAT_EQ(clock->x, (1200.0f - w) / 2.0f);
}

// The 0.25 and 0.5 cases both expect "0x", which pins the printf rounding of the speed. Setting
// local_humans[2] is the only thing that switches a case between Human and Spectator.
TEST(TopBar, SettingsLineRoundsSpeedAndNamesTheMode) {
    const struct { double speed; bool human; TickMode mode; const char* want; } cases[] = {
        {0.25, false, TickMode::Normal, "0x  Spectator  Normal  Seed:42"},
        {0.5, false, TickMode::Normal, "0x  Spectator  Normal  Seed:42"},
        {1.0, true, TickMode::Debug, "1x  Human  Debug (1 TPS)  Seed:42"},
        {64.0, true, TickMode::Uncapped, "64x  Human  Uncapped  Seed:42"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        TopBarFrame f;
        f.pc.local_humans[2] = c.human;
        f.draw(c.speed, false, std::nullopt, c.mode);
        const TextRun* t = find_text(f.ui.dl, c.want);
        ASSERT_NE(t, nullptr);
        // Right alignment is checked as the line's measured 13 px width ending 8 px short of the
        // 1200 px edge.
        EXPECT_FLOAT_EQ(t->x, 1200.0f - measure_text(f.ui, c.want, 13.0f).width - 8.0f);
        EXPECT_EQ(t->y, 20.0f);
        // The player line shows only with a local human.
        EXPECT_EQ(text_starting(f.ui.dl, "P") != nullptr, c.human);
    }
}

// Units 10 and 11 belong to player 1 and unit 12 to player 0, so the line must read U:2. Through
// the map {4, 6, 5}, player 1 is lobby seat 6, so it is labelled P7 and drawn in PLAYER_COLORS[6].
TEST(TopBar, PlayerLineOfTheControlledSeatThroughTheSeatMap) {
    TopBarFrame f;
    f.pc.local_humans[0] = true;
    f.pc.controlled_player = 1;
    f.state.resources[1] = 345;
    f.state.units.push_back(test::unit(10, UnitType::Square, 1, {100, 100}));
    f.state.units.push_back(test::unit(11, UnitType::Circle, 1, {100, 100}));
    f.state.units.push_back(test::unit(12, UnitType::Circle, 0, {100, 100}));
    f.state.buildings.push_back(test::building(20, BuildingKind::Hematite, 1, {300, 300}));
    f.state.player_buffs[1].apply_item(ItemKind{ItemKindId::Ballistics}, ItemRarity::Rare);
    f.draw(1.0, false, SeatMap{std::vector<uint64_t>{4, 6, 5}});
    const TextRun* t = find_text(f.ui.dl, "P7  Hem:345  U:2  B:1  I:1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->x, 10.0f);
    EXPECT_EQ(t->y, 20.0f);
    EXPECT_EQ(t->size, 16.0f);
    EXPECT_EQ(t->color, to_color8(PLAYER_COLORS[6]));
}

// One frame keeps being redrawn as the result changes. A paused, unfinished match shows PAUSED at
// y 31 and no result text.
TEST(TopBar, PauseWordAndResult) {
    TopBarFrame f;
    f.draw(1.0, true);
    const TextRun* paused = find_text(f.ui.dl, "PAUSED");
    ASSERT_NE(paused, nullptr);
    EXPECT_EQ(paused->y, 31.0f);
    EXPECT_EQ(find_text(f.ui.dl, "DRAW!"), nullptr);

    f.state.game_result = 2;
    f.draw(1.0);
    const TextRun* draw = find_text(f.ui.dl, "DRAW!");
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->color, to_color8(HUD_WHITE));
    EXPECT_EQ(draw->y, 20.0f);
    EXPECT_EQ(draw->size, 22.0f);

    // Without a seat map, winner 2 is numbered 3 and uses PLAYER_COLORS[2].
    f.state.game_result = 1;
    f.state.winner = 2;
    f.draw(1.0);
    const TextRun* won = find_text(f.ui.dl, "P3 WINS!");
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(won->color, to_color8(PLAYER_COLORS[2]));

    // Through the seat map the winner wears its lobby seat's number and colour.
    f.state.winner = 0;
    f.draw(1.0, false, SeatMap{std::vector<uint64_t>{2, 0}});
    ASSERT_NE(find_text(f.ui.dl, "P3 WINS!"), nullptr);
    EXPECT_EQ(find_text(f.ui.dl, "P3 WINS!")->color, to_color8(PLAYER_COLORS[2]));
}

// Eight rows give a box 18 x 8 + 12 = 156 px tall. It sits at x0 = 1200 - 260 - 8 = 932 and y0 =
// 800 - 160 - 156 - 4 = 480. The first baseline lies 6 + 0.75 x 18 = 19.5 px below y0, and each
// later row is 18 px lower.
TEST(PlayerStatsBox, EightSeatsMakeA156PxBoxAboveThePanel) {
    GameState s = bare_match(8);
    for (PlayerId p = 0; p < 8; ++p) {
        if (p != 3) s.buildings.push_back(test::building(100 + p, BuildingKind::Squarracks, p, {500, 500}));
    }
    Ui ui;
    draw_player_stats_overlay(ui, LocalGameView(s), std::nullopt);
    const float x0 = 1200.0f - 268.0f;
    const float y0 = 800.0f - 160.0f - 156.0f - 4.0f;
    EXPECT_EQ(rects_at(ui.dl, x0, y0, 260, 156), 1u);
    ASSERT_EQ(ui.dl.texts.size(), 8u);
    EXPECT_EQ(ui.dl.texts[0].text, "P1  Hem:200  U:0  B:1  I:0");
    EXPECT_FLOAT_EQ(ui.dl.texts[0].y - y0, 19.5f);
    EXPECT_EQ(ui.dl.texts[0].x, x0 + 16.0f);
    EXPECT_FLOAT_EQ(ui.dl.texts[7].y - y0, 19.5f + 7 * 18.0f);
    // Seat 3 has no production building: greyed, struck through.
    EXPECT_EQ(ui.dl.texts[3].text, "P4  [DEFEATED]");
    EXPECT_EQ(ui.dl.texts[3].color, to_color8(HUD_DEFEATED));
    EXPECT_EQ(ui.dl.texts[2].color, to_color8(PLAYER_COLORS[2]));
    EXPECT_EQ(shapes_of_kind(ui.dl, ShapeKind::Quad), 1u);  // the one strike line
}

// A seat whose chosen bot is not playing says so, and why, on its row; the row still fits the box
// with the largest counts a seat can show.
TEST(PlayerStatsBox, ASeatWhoseBotIsNotPlayingSaysSoOnItsRow) {
    // Seat 2 maps to lobby seat 5, so its note row is labelled P6 and drawn in PLAYER_COLORS[5].
    // Seat 1 has no note and keeps its economy line.
    const struct {
        BotSeatNote note;
        const char* row;
    } cases[] = {
        {BotSeatNote::Stopped, "P6  [BOT STOPPED]  U:1  B:1"},
        {BotSeatNote::NotStartedAiPlays, "P6  [BOT FAILED: AI]  U:1  B:1"},
        {BotSeatNote::NotStarted, "P6  [BOT FAILED]  U:1  B:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        GameState s = bare_match(3);
        for (PlayerId p = 0; p < 3; ++p) {
            s.buildings.push_back(test::building(100 + p, BuildingKind::Squarracks, p, {500, 500}));
        }
        s.units.push_back(test::unit(7, UnitType::Circle, 2, {600, 600}));
        const std::array<BotSeatNote, 3> notes{BotSeatNote::None, BotSeatNote::None, c.note};
        Ui ui;
        draw_player_stats_overlay(ui, LocalGameView(s), SeatMap{std::vector<uint64_t>{0, 1, 5}}, notes);
        ASSERT_EQ(ui.dl.texts.size(), 3u);
        EXPECT_EQ(ui.dl.texts[1].text, "P2  Hem:200  U:0  B:1  I:0");
        EXPECT_EQ(ui.dl.texts[2].text, c.row);
        EXPECT_EQ(ui.dl.texts[2].color, to_color8(PLAYER_COLORS[5]));
        // Widening the counts to U:9999 B:999 must still fit in 260 - 16 - 4 = 240 px, the space
        // right of the text's 16 px inset.
        const std::string widest = std::string(c.row).replace(std::string(c.row).find("U:1  B:1"), 8, "U:9999  B:999");
        EXPECT_LE(measure_text(ui, widest, 13.0f).width, 260.0f - 16.0f - 4.0f) << widest;
    }
}

// A seat's figures are the view's counts: the box never walks the unit list once per seat.
TEST(PlayerStatsBox, SeatFiguresAreTheViewsCountsNotAWalkOfItsLists) {
    GameState s = bare_match(2);
    for (uint32_t i = 0; i < 1000; ++i) s.units.push_back(test::unit(100 + i, UnitType::Square, 0, {500, 500}));
    s.buildings.push_back(test::building(1, BuildingKind::Squarracks, 0, {500, 500}));
    s.buildings.push_back(test::building(2, BuildingKind::Squarracks, 1, {900, 900}));
    // The state has 1000 units for seat 0, but the wrapper reports 7. A row reading U:7 therefore
    // proves the figure comes from units_owned. An ask count of 4 means exactly one units_owned
    // and one buildings_owned call per seat for the two seats.
    const LocalGameView local(s);
    struct CountedView final : ForwardingView {
        using ForwardingView::ForwardingView;
        mutable size_t asked = 0;
        size_t units_owned(PlayerId p) const override { return ++asked, p == 0 ? 7u : 0u; }
        size_t buildings_owned(PlayerId) const override { return ++asked, 1u; }
    } view(local);
    Ui ui;
    draw_player_stats_overlay(ui, view, std::nullopt);
    ASSERT_EQ(ui.dl.texts.size(), 2u);
    EXPECT_EQ(ui.dl.texts[0].text, "P1  Hem:200  U:7  B:1  I:0");
    EXPECT_EQ(ui.dl.texts[1].text, "P2  Hem:200  U:0  B:1  I:0");
    EXPECT_EQ(view.asked, 4u);
}

// With zero seats the box is only its 12 px of padding, at x0 932 and y0 800 - 160 - 12 - 4 = 624,
// and no text is drawn.
TEST(PlayerStatsBox, NoSeatsDrawsOnlyTheBox) {
    GameState s = bare_match(2);
    s.num_players = 0;
    Ui ui;
    draw_player_stats_overlay(ui, LocalGameView(s), std::nullopt);
    EXPECT_EQ(rects_at(ui.dl, 932, 800 - 160 - 12 - 4, 260, 12), 1u);
    EXPECT_TRUE(ui.dl.texts.empty());
}

}  // namespace
}  // namespace quill
