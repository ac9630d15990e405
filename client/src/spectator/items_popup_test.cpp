// One seat's items popup.
#include "spectator/items_popup.h"

#include <gtest/gtest.h>

#include "render/player_colors.h"
#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"
#include "view/remote_view.h"

namespace quill {
namespace {

using testing_ui::find_text;

// "Armor (x)" shows that only the last " (" is cut. "Odd (Mythic)" shows a cut ending that still
// takes the common grey.
TEST(ItemsPopup, ShownTextAndRarityColour) {
    const struct {
        const char* item;
        const char* shown;
        Color colour;
    } cases[] = {
        {"+10% damage (Rare)", "+10% damage", Color{90 / 255.0f, 150 / 255.0f, 1.0f, 1.0f}},
        {"Armor (x) (Legendary)", "Armor (x)", Color{1.0f, 185 / 255.0f, 40 / 255.0f, 1.0f}},
        {"Speed (Uncommon)", "Speed", Color{80 / 255.0f, 200 / 255.0f, 100 / 255.0f, 1.0f}},
        {"Plain words", "Plain words", Color{170 / 255.0f, 172 / 255.0f, 185 / 255.0f, 1.0f}},
        {"Odd (Mythic)", "Odd", Color{170 / 255.0f, 172 / 255.0f, 185 / 255.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(item_shown_text(c.item), c.shown) << c.item;
        // Colours are compared after to_color8, the form the draw list's text runs carry.
        EXPECT_EQ(to_color8(item_rarity_color(c.item)), to_color8(c.colour)) << c.item;
    }
}

TEST(ItemsPopup, EconomyLineAndItemsWhileTheyFit) {
    GameState s = test::empty_state(2);
    // Cleared so that "U: 1" counts only the one unit added below.
    s.units.clear();
    s.units.push_back(test::unit(5, UnitType::Square, 1, {100.0f, 100.0f}));
    s.buildings.push_back(test::building(6, BuildingKind::Hematite, 1, {200.0f, 200.0f}));
    s.resources[1] = 345;
    // Sixty items are more than the panel's rows, so the cut-off at its bottom shows.
    for (int i = 0; i < 60; ++i) s.player_buffs[1].collected_items.push_back("Item " + std::to_string(i) + " (Rare)");
    Ui ui;
    ui.width = 1200.0f;
    ui.height = 600.0f;
    const std::vector<std::string> names = {"Ann", "Bob"};
    // Seat 1 within the names, so the label is "Bob".
    draw_player_items_popup(ui, LocalGameView(s), 1, names);

    // 614, the popup's left edge for this width.
    const float x = 1200.0f - 310.0f - 270.0f - 6.0f;
    // The height 600 gives min(530, 520) = 520, so exactly one rect has the panel's full box.
    EXPECT_EQ(testing_ui::shapes_at(ui.dl, ShapeKind::Rect, x, 50.0f, 270.0f, 520.0f).size(), 1u);
    const TextRun* name = find_text(ui.dl, "Bob");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->color, to_color8(PLAYER_COLORS[1]));
    ASSERT_NE(find_text(ui.dl, "Hem: 345  U: 1  B: 1"), nullptr);
    ASSERT_NE(find_text(ui.dl, "Items (60)"), nullptr);
    // Rows from 122, 14 apart, while y + 14 <= 50 + 520 - 8: the last at 122 + 14 * 30 = 542.
    ASSERT_NE(find_text(ui.dl, "Item 30"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "Item 30")->y, 542.0f);
    // Item 31 would sit at 556, and 556 + 14 = 570 passes the 562 limit.
    EXPECT_EQ(find_text(ui.dl, "Item 31"), nullptr);
    const TextRun* hint = find_text(ui.dl, "Click again to close");
    ASSERT_NE(hint, nullptr);
    // The hint's baseline, 50 + 520 - 8.
    EXPECT_EQ(hint->y, 562.0f);
}

// A feed's seat name as long as a service text is cut with "..." inside the popup's 270 px.
TEST(ItemsPopup, ALongNameIsCutToThePopup) {
    // The Ui keeps its default size; popup_right below assumes a width of 1200.
    const RemoteGameView view(test::two_seat_map(), 2);
    Ui ui;
    draw_player_items_popup(ui, view, 0, std::vector<std::string>{std::string(256, 'W')});
    const TextRun* name = testing_ui::find_text_holding(ui.dl, "WWW");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->text.ends_with("...")) << name->text;
    const float popup_right = 1200.0f - 310.0f - 6.0f;
    // The fit allows 236 px from x + 24, ending at 614 + 260 = 874, which is popup_right - 10.
    EXPECT_LE(testing_ui::text_extent(ui, *name).right, popup_right - 10.0f);
}

TEST(ItemsPopup, SeatPastTheNamesAndWithoutItems) {
    const RemoteGameView view(test::two_seat_map(), 2);  // what the spectator reads: no seat 9
    Ui ui;
    draw_player_items_popup(ui, view, 9, std::vector<std::string>{"Ann"});
    const TextRun* name = find_text(ui.dl, "P10");
    ASSERT_NE(name, nullptr);
    // 9 & 7 = 1, so the label takes seat 1's colour.
    EXPECT_EQ(name->color, to_color8(PLAYER_COLORS[1]));
    ASSERT_NE(find_text(ui.dl, "No items collected"), nullptr);
    // Seat 9 is within u8, so the view itself is asked and answers zeros past its two seats.
    EXPECT_NE(find_text(ui.dl, "Hem: 0  U: 0  B: 0"), nullptr);
}

}  // namespace
}  // namespace quill
