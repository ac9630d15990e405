// The pre-game screens: lobby rows, mulligan cards and button, and the minimap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "hud/item_card.h"
#include "network/net_draw.h"
#include "network/net_lobby_screen.h"
#include "network/net_mulligan_screen.h"
#include "network/pregame_minimap.h"
#include "network/server_messages.h"
#include "render/player_colors.h"
#include "ui/ui_test_support.h"

namespace quill {
namespace {

using testing_ui::click;
using testing_ui::find_text;
using testing_ui::hover;

// Collects the text runs in draw order, so a test can find a row's texts by position.
std::vector<std::string> texts(const DrawList& dl) {
    std::vector<std::string> out;
    for (const TextRun& t : dl.texts) out.push_back(t.text);
    return out;
}

// Each case checks the title, a slot label and one text per row, and the footer. The footer counts
// only the connected list against the last argument, here 4.
TEST(NetworkLobby, RowsSayWhoSitsWhere) {
    const struct {
        const char* name;
        uint8_t my_id;
        std::vector<uint8_t> connected;
        std::vector<bool> ai;
        std::vector<std::string> want;  // the second text of each row
    } cases[] = {
        {"fewer than two flags still two rows", 0, {0}, {}, {"Player 1 (you - host)", "Waiting..."}},
        {"own seat flagged as computer", 1, {0, 1}, {false, true, false},
         {"Player 1 (host)", "AI Bot", "Waiting..."}},
        {"connected non-host seat", 0, {0, 2}, {false, false, false},
         {"Player 1 (you - host)", "Waiting...", "Player 3"}},
        {"local seat not host", 2, {0, 2}, {false, false, false}, {"Player 1 (host)", "Waiting...", "Player 3 (you)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui;
        draw_network_lobby(ui, c.my_id, 0, c.connected, c.ai, 4);
        const std::vector<std::string> t = texts(ui.dl);
        // One title, two texts per row and one footer; three rows give 8 texts.
        ASSERT_EQ(t.size(), 1 + 2 * c.want.size() + 1);
        EXPECT_EQ(t[0], "LOBBY");
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(t[1 + 2 * i], "Slot " + std::to_string(i + 1));
            EXPECT_EQ(t[2 + 2 * i], c.want[i]);
        }
        EXPECT_EQ(t.back(), "Human slots: " + std::to_string(c.connected.size()) + "/4");
        // The footer sits 38 px per row below 18% of an 800 px window plus 16: for three rows, 114
        // + 144 + 16 = 274.
        EXPECT_EQ(ui.dl.texts.back().y, static_cast<float>(c.want.size()) * 38.0f + 0.18f * 800.0f + 16.0f);
    }
}

// With a 1200 px window, rows start at x 410 and y 144, each 38 px lower. Seat 1's row at y 182
// takes the highlight colour and row 0 keeps the plain one.
TEST(NetworkLobby, LocalRowIsHighlighted) {
    Ui ui;
    draw_network_lobby(ui, 1, 0, std::vector<uint8_t>{0, 1}, {false, false}, 2);
    const float cx = 600.0f;
    ASSERT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, cx - 190.0f, 144.0f + 38.0f, 380.0f, 35.0f).size(), 1u);
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, cx - 190.0f, 144.0f + 38.0f, 380.0f, 35.0f)[0]->color,
              to_color8(rgb255(30, 50, 70, 200)));
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, cx - 190.0f, 144.0f, 380.0f, 35.0f)[0]->color,
              to_color8(rgb255(20, 22, 30, 160)));
}

// 100000 AI flags still draw fewer than 50 texts. The footer counts the empty connected list,
// giving 0/2.
TEST(NetworkLobby, HugeSeatListsDrawOnlyVisibleRows) {
    Ui ui;
    const std::vector<bool> ai(100000, true);
    draw_network_lobby(ui, 0, 0, std::vector<uint8_t>{}, ai, 2);
    EXPECT_LT(ui.dl.texts.size(), 50u);
    EXPECT_EQ(ui.dl.texts.back().text, "Human slots: 0/2");
}

TEST(LobbyStatus, WaitsUntilEnoughSeats) {
    Ui ui;
    draw_lobby_status(ui, 1, 2);
    EXPECT_NE(find_text(ui.dl, "Waiting for players... (1/2)"), nullptr);
    Ui ready;
    draw_lobby_status(ready, 2, 2);
    EXPECT_NE(find_text(ready.dl, "Starting game..."), nullptr);
    // The status line is drawn at y 680.
    EXPECT_EQ(ready.dl.texts[0].y, 680.0f);
}

// Five items from kinds 0 to 4 and a bankroll of 1000, enough for two rerolls at 100 each.
NetMulliganState five_cards() {
    NetMulliganState m;
    for (uint8_t k = 0; k < 5; ++k) m.items.push_back(starting_item_from_wire({k, 1, 0.1f, 2, 1}));
    m.bankroll = 1000;
    return m;
}

// Card k's centre in a 1200 x 800 window.
void click_card(Ui& ui, int k) { click(ui, 600.0f - 249.0f + 102.0f * static_cast<float>(k) + 45.0f, 325.0f + 65.0f); }
// Centre of the mulligan button: x 600, y 325 + 194 + 19 = 538.
void click_button(Ui& ui) { click(ui, 600.0f, 325.0f + 194.0f + 19.0f); }

// The third click comes when two cards are already marked, so it is ignored. Unmarking card 0
// frees a place, and card 4 then takes it. Selecting cards sends nothing.
TEST(NetMulliganScreen, AtMostTwoCardsAndAFreedPlace) {
    Ui ui;
    NetMulliganState m = five_cards();
    Outbox out;
    for (const int k : {0, 1, 2}) {
        click_card(ui, k);
        draw_mulligan_screen(ui, m, out, nullptr, 0);
    }
    EXPECT_EQ(m.selected, (std::array<bool, 5>{true, true, false, false, false}));
    EXPECT_NE(find_text(ui.dl, "Selected: 2/2  |  Cost: 200"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Reroll 2 card(s) & Continue"), nullptr);
    click_card(ui, 0);
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    click_card(ui, 4);
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    EXPECT_EQ(m.selected, (std::array<bool, 5>{false, true, false, false, true}));
    EXPECT_TRUE(out.empty());
}

// The first press, with cards 3 and 4 marked, sends their indexes, clears the marks and leaves
// submitted false. The second press, with no marks, sends Keep and sets submitted, which brings up
// the waiting text.
TEST(NetMulliganScreen, ButtonRerollsMarkedCardsOrKeepsAll) {
    Ui ui;
    NetMulliganState m = five_cards();
    Outbox out;
    m.selected = {false, false, false, true, true};
    click_button(ui);
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    EXPECT_EQ(out, (Outbox{cmsg::MulliganReroll{{3, 4}}}));
    EXPECT_EQ(m.selected, (std::array<bool, 5>{}));
    EXPECT_FALSE(m.submitted);  // the server's update confirms a reroll
    EXPECT_EQ(find_text(ui.dl, "Waiting for other players..."), nullptr);

    click_button(ui);
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    EXPECT_EQ(out.back(), ClientMessage{cmsg::MulliganKeep{}});
    EXPECT_TRUE(m.submitted);
    EXPECT_NE(find_text(ui.dl, "Waiting for other players..."), nullptr);
}

// The cursor hovers at the corner, away from the cards. With two items there is no card at x 351 +
// 204, the third place. A click on the fourth place selects nothing.
TEST(NetMulliganScreen, TextsAndFewerThanFiveItems) {
    Ui ui;
    NetMulliganState m = five_cards();
    m.items.resize(2);
    Outbox out;
    hover(ui, 0.0f, 0.0f);
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    EXPECT_NE(find_text(ui.dl, "MULLIGAN PHASE"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Select up to 2 cards to reroll. Cost: 100 each (goes to pot)."), nullptr);
    EXPECT_NE(find_text(ui.dl, "Bankroll: 1000"), nullptr);
    EXPECT_NE(find_text(ui.dl, "Accept (Keep All)"), nullptr);
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, 600.0f - 249.0f + 204.0f, 325.0f, 90.0f, 130.0f).size(), 0u);
    click_card(ui, 3);  // no card there
    draw_mulligan_screen(ui, m, out, nullptr, 0);
    EXPECT_EQ(m.selected, (std::array<bool, 5>{}));
}

// Seed 4242 with two players. The test takes the world as 2500 wide, so s = 220 / 2500 = 0.088 px
// per unit.
TEST(PregameMinimap, SpawnTerrainAndNodes) {
    const GameMap map = regenerate_match_map(4242, 2);
    Ui ui;
    draw_pregame_minimap(ui, map, 1);
    const float w = pregame_minimap_width(map, 1200.0f, 800.0f);
    EXPECT_FLOAT_EQ(w, 220.0f);  // (0.3 x 800 - 20) on a square map, below 480
    const float s = w / 2500.0f;
    EXPECT_NE(find_text(ui.dl, "YOUR SPAWN"), nullptr);
    char where[64];
    std::snprintf(where, sizeof where, "P2 @ (%.0f, %.0f)", static_cast<double>(map.bases[1].x),
                  static_cast<double>(map.bases[1].y));
    const TextRun* line = find_text(ui.dl, where);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x, w + 36.0f);
    const TextRun* you = find_text(ui.dl, "You");
    ASSERT_NE(you, nullptr);
    EXPECT_FLOAT_EQ(you->x, 20.0f + map.bases[1].x * s + 10.0f);
    EXPECT_EQ(you->color, to_color8(PLAYER_COLORS[1]));
    size_t terrain = 0, nodes = 0;
    for (const Shape& sh : ui.dl.shapes) {
        // Terrain cells are picked out by width: ceil(20 x 0.088) = ceil(1.76) = 2 px. Nodes are
        // picked out by their alpha of 0.85.
        if (sh.kind == ShapeKind::Rect && sh.p[2] == std::ceil(20.0f * s)) terrain += 1;
        if (sh.kind == ShapeKind::Circle && sh.color.a == to_color8(Color{1, 1, 1, 0.85f}).a) nodes += 1;
    }
    EXPECT_GT(terrain, 0u);
    EXPECT_EQ(nodes, map.resource_nodes.size());
}

TEST(PregameMinimap, TinyWindowDropsTerrainAndASeatBeyondTheBasesDropsTheSpawn) {
    const GameMap map = regenerate_match_map(4242, 2);
    Ui ui;
    ui.width = 100.0f;
    ui.height = 100.0f;
    draw_pregame_minimap(ui, map, 5);
    const float w = pregame_minimap_width(map, 100.0f, 100.0f);
    EXPECT_LT(w / 2500.0f * 20.0f, 0.5f);
    size_t rects = 0;
    for (const Shape& sh : ui.dl.shapes) rects += sh.kind == ShapeKind::Rect ? 1 : 0;
    EXPECT_EQ(rects, 1u + 0u);  // the background only (text glyphs are another kind)
    EXPECT_EQ(find_text(ui.dl, "You"), nullptr);
    // Seat 5 would be labelled P6; no coordinate line may start with it.
    for (const TextRun& t : ui.dl.texts) EXPECT_FALSE(t.text.starts_with("P6 @")) << t.text;
    EXPECT_NE(find_text(ui.dl, "Resource nodes: gold dots"), nullptr);
}

}  // namespace
}  // namespace quill
