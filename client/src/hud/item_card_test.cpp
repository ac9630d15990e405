/*
 * Tests the item card with recorded draw lists rather than pixels. It checks how every item kind's
 * description wraps and how hand-picked edge strings wrap. It also checks where the card's
 * rectangles, texts and cross land, the fallback for rarity bytes past the table, and which mouse
 * positions count as a click. Each case builds a fresh Ui and sets the mouse with hover or click
 * before drawing.
 */
#include "hud/item_card.h"

#include <gtest/gtest.h>

#include "hud/hud_test_support.h"

namespace quill {
namespace {

using namespace hud_test;

// The unit type, float and integer arguments feed the description text, such as the percentage or
// the flat amount.
ItemKind item(ItemKindId id, UnitType t = UnitType::Square, float f = 0.0f, int32_t i = 0) {
    return ItemKind{id, t, f, i};
}

// Copies each view into an owned string before the description temporary it points into is
// destroyed at the end of the caller's full expression.
std::vector<std::string> wrapped(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view l : wrap_item_description(text)) out.emplace_back(l);
    return out;
}

TEST(ItemCardWrap, EveryItemDescriptionBreaksAtItsLastSpace) {
    using V = std::vector<std::string>;
    const struct { ItemKind item; V want; } cases[] = {
        {item(ItemKindId::ExtraProjectile), V{"+1 Circle", "projectile"}},
        {item(ItemKindId::Ballistics), V{"Ballistics"}},
        {item(ItemKindId::DamageMult, UnitType::Triangle, 0.15f), V{"+15%", "Triangle", "damage"}},
        {item(ItemKindId::SpeedMult, UnitType::Square, 0.1f), V{"+10% Square", "speed"}},
        {item(ItemKindId::Armor, UnitType::Circle, 0.0f, 2), V{"+2 Circle", "armor"}},
        {item(ItemKindId::SpawnRateMult, UnitType::Catapult, 0.2f), V{"+20%", "Catapult", "spawn rate"}},
        {item(ItemKindId::HpMult, UnitType::Square, 0.25f), V{"+25% Square", "HP"}},
        {item(ItemKindId::CircleRangeMult, UnitType::Square, 0.15f), V{"+15% Circle", "attack range"}},
        {item(ItemKindId::CircleFireSpeedMult, UnitType::Square, 0.2f), V{"+20% Circle", "attack speed"}},
        {item(ItemKindId::SplashDamage), V{"Circles", "deal splash", "damage on", "impact"}},
        {item(ItemKindId::Cleave, UnitType::Triangle), V{"Triangle", "cleave", "(cone", "attack on", "every hit)"}},
        {item(ItemKindId::ResourceRateMult, UnitType::Square, 0.3f), V{"+30%", "resource", "income rate"}},
        {item(ItemKindId::BonusHematite, UnitType::Square, 0.0f, 150), V{"+150", "Hematite"}},
        {item(ItemKindId::HealthRegen, UnitType::Square, 0.0f, 2), V{"Units", "regenerate", "2 HP every", "30 ticks"}},
        {item(ItemKindId::VisionMult, UnitType::Square, 0.2f), V{"+20% unit", "vision range"}},
    };
    // Adding an item kind without a case here fails to compile.
    static_assert(std::size(cases) == ITEM_KIND_COUNT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.description());
        EXPECT_EQ(wrapped(c.item.description()), c.want);
    }
}

TEST(ItemCardWrap, EdgeCases) {
    using V = std::vector<std::string>;
    // Trace for twelve spaces: "abc" plus 12 spaces plus "def" is 18 bytes. The last space in the
    // first 12 bytes is at index 11, so line one is "abc" with 8 spaces. One space is skipped,
    // leaving 3 spaces and "def". For 94 bytes, seven lines of 12 use 84 bytes and the last 10 are
    // dropped.
    const struct { std::string_view text; V want; } cases[] = {
        {"", V{}},
        {"exactly12byt", V{"exactly12byt"}},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", V{"ABCDEFGHIJKL", "MNOPQRSTUVWX", "YZ"}},   // no space: hard cuts
        {"abcdefghijkl mno", V{"abcdefghijkl", "mno"}},                            // cut right before a space
        {"abcdefg  hijklmn", V{"abcdefg ", "hijklmn"}},                            // only one space is skipped
        {"abc            def", V{"abc        ", "   def"}},                        // twelve spaces in a row
        {" lead", V{" lead"}},                                                     // the first line keeps its own
        {std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
         V(7, "aaaaaaaaaaaa")},                                                     // 94 bytes: seven lines only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrapped(c.text), c.want);
    }
}

// The card sits at (100, 200) and the mouse at the origin stays off it. SplashDamage wraps to four
// lines at y 220, 235, 250 and 265. Rarity 3 is "Legendary", on baseline 200 + 130 - 6 = 324 and
// right-aligned to 190 - width - 4.
TEST(ItemCard, DrawsCentredLinesRarityAndCross) {
    Ui ui;
    hover(ui, 0, 0);
    EXPECT_FALSE(draw_item_card(ui, item(ItemKindId::SplashDamage), 3, true, 100, 200));
    // The card's fill must be the only filled rectangle of exactly 90 x 130 at its corner.
    EXPECT_EQ(rects_at(ui.dl, 100, 200, 90, 130), 1u);
    const auto outline = testing_ui::shapes_at(ui.dl, ShapeKind::RectOutline, 100, 200, 90, 130);
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0]->p[4], 3.0f);
    EXPECT_EQ(outline[0]->color, to_color8(Color{1.0f, 0.85f, 0.2f, 1.0f}));
    ASSERT_EQ(ui.dl.texts.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
        const TextRun& t = ui.dl.texts[i];
        SCOPED_TRACE(t.text);
        EXPECT_EQ(t.y, 220.0f + 15.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(t.x, 100.0f + (90.0f - measure_text(ui, t.text, 13).width) / 2.0f);
    }
    const TextRun& rarity = ui.dl.texts[4];
    EXPECT_EQ(rarity.text, "Legendary");
    EXPECT_FLOAT_EQ(rarity.x, 190.0f - measure_text(ui, "Legendary", 12).width - 4.0f);
    EXPECT_EQ(rarity.y, 324.0f);
    EXPECT_EQ(shapes_of_kind(ui.dl, ShapeKind::Quad), 2u);  // the cross
}

// Bytes 4, 200 and 255 all lie past the four-entry tables and get the grey fallback colour and
// label.
TEST(ItemCard, RarityBeyondTheTableFallsBackToNeutral) {
    for (const uint8_t rarity : {uint8_t{4}, uint8_t{200}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(rarity));
        Ui ui;
        hover(ui, 0, 0);
        draw_item_card(ui, item(ItemKindId::Ballistics), rarity, false, 0, 0);
        ASSERT_NE(find_text(ui.dl, "Unknown"), nullptr);
        EXPECT_EQ(find_text(ui.dl, "Unknown")->color, to_color8(Color{0.5f, 0.5f, 0.5f, 1.0f}));
    }
    EXPECT_EQ(item_rarity_label(0), "Common");
    EXPECT_EQ(item_rarity_label(2), "Rare");
}

TEST(ItemCard, ClickCountsOnTheBorder) {
    // The card spans x 100..190 and y 200..330 with edges included, so (190, 200) counts while
    // half a pixel outside does not.
    const struct { float x, y; bool want; } cases[] = {
        {100, 200, true}, {190, 330, true}, {145, 265, true}, {190, 200, true},
        {99.5f, 250, false}, {190.5f, 250, false}, {150, 330.5f, false}, {150, 199, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
        Ui ui;
        click(ui, c.x, c.y);
        EXPECT_EQ(draw_item_card(ui, item(ItemKindId::Ballistics), 1, false, 100, 200), c.want);
        hover(ui, c.x, c.y);  // held, not pressed: no click
        EXPECT_FALSE(draw_item_card(ui, item(ItemKindId::Ballistics), 1, false, 100, 200));
    }
}

}  // namespace
}  // namespace quill
