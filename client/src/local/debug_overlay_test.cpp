/*
 * Draws each debug panel into a fresh Ui and reads back its draw list. The tick-panel tests check
 * the colour limits, bar widths, share labels and the counts line. The fog-panel test checks row
 * order, positions and colours for empty and filled figures. Text is found by its exact string, so
 * any change to number formatting shows up here.
 */
#include "local/debug_overlay.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace quill {
namespace {

using namespace testing_ui;

// Copies of the overlay's own colours, which are private to its file. The expectations compare
// against these copies, so the values must match debug_overlay.cpp.
constexpr Color DEBUG_RED{0.9f, 0.16f, 0.22f, 1.0f};
constexpr Color YELLOW{0.99f, 0.98f, 0.0f, 1.0f};
constexpr Color DEBUG_GREEN{0.0f, 0.89f, 0.19f, 1.0f};
constexpr Color GREY_78{0.78f, 0.78f, 0.78f, 1.0f};

// The second field holds nanoseconds, as the 900'000 → "0.90ms" case shows. The uint32_t product
// wraps above 4294 ms.
TickDuration ms(uint32_t whole_ms) { return TickDuration{0, whole_ms * 1'000'000}; }

// Throws instead of returning null, so a missing label fails the test with the text it was looking
// for.
const TextRun& text(const Ui& ui, std::string_view t) {
    const TextRun* r = find_text(ui.dl, t);
    if (r == nullptr) throw std::runtime_error("no text " + std::string(t));
    return *r;
}

// Traced: the 20 ms total is red. Movement 15 ms gives 15/20 × 200 = 150 px, "75%" at 163 + 150,
// and a red value. Separation 3 ms is yellow and 15 %. Combat 0.9 ms is 4.5 %, so it is grey and
// has no label. Commands took 0 ms, so it gets the 1 px bar.
TEST(TickPanel, HeaderValuesBarsAndShares) {
    TickSnapshot snap;
    snap.total_time = ms(20);
    snap.movement_time = ms(15);           // row 4: 75 %
    snap.combat_time = TickDuration{0, 900'000};  // row 7: 4.5 %, no share shown
    snap.separation_time = ms(3);          // row 5: yellow value, 15 %
    snap.num_players = 2;
    snap.units_per_player = {12, 30};
    snap.total_units = 42;
    snap.buildings_per_player = {8, 7};
    snap.projectile_count = 5;
    snap.star_count = 3;
    snap.item_count = 1;
    snap.flow_field_cache_size = 9;
    snap.flow_fields_computed = 2;
    Ui ui;
    draw_tick_panel(ui, snap);
    EXPECT_EQ(text(ui, "Tick: 20.00ms").color, to_color8(DEBUG_RED));
    const float y4 = 56.0f + 16.0f * 4;
    ASSERT_FALSE(shapes_at(ui.dl, ShapeKind::Rect, 160, y4 + 3, 150, 11).empty());
    EXPECT_EQ(text(ui, "15.00ms").color, to_color8(DEBUG_RED));
    EXPECT_EQ(text(ui, "75%").x, 163.0f + 150.0f);
    EXPECT_EQ(text(ui, "3.00ms").color, to_color8(YELLOW));
    EXPECT_NE(find_text(ui.dl, "15%"), nullptr);
    EXPECT_EQ(text(ui, "0.90ms").color, to_color8(GREY_78));
    EXPECT_EQ(find_text(ui.dl, "4%"), nullptr);
    EXPECT_EQ(find_text(ui.dl, "5%"), nullptr);
    const float y0 = 56.0f;  // Commands took 0 ms: still a bar of 1 px
    EXPECT_FALSE(shapes_at(ui.dl, ShapeKind::Rect, 160, y0 + 3, 1, 11).empty());
    EXPECT_EQ(text(ui, "Units: 42 (P1:12 P2:30)  Proj: 5  Bldgs: P1:8 P2:7  Stars: 3  Items: 1  FF cache: 9 (new: 2)").y,
              216.0f);
}

// These cases sit on both sides of each strict limit: 17 is red, 16 and 9 are yellow, and 8 and 0
// are green. Text 0 is the header.
TEST(TickPanel, HeaderColourByTotal) {
    const struct { uint32_t ms; Color want; } cases[] = {
        {17, DEBUG_RED}, {16, YELLOW}, {9, YELLOW}, {8, DEBUG_GREEN}, {0, DEBUG_GREEN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        TickSnapshot snap;
        snap.total_time = ms(c.ms);
        Ui ui;
        draw_tick_panel(ui, snap);
        ASSERT_FALSE(ui.dl.texts.empty());
        EXPECT_EQ(ui.dl.texts[0].color, to_color8(c.want));
        EXPECT_EQ(find_text(ui.dl, "0%"), nullptr);  // no share of an empty tick
    }
}

// The first case covers an empty command list ("-") and no workers in flight. The other two cases
// reach the FOW compute colours above 0.5 ms and above 2 ms.
TEST(FogPanel, RowsAndColours) {
    const std::vector<uint32_t> cmds = {0, 3};
    const struct { double fow_ms; uint32_t bots; std::span<const uint32_t> cmds; Color fow, bot; const char* list; } cases[] = {
        {0.0, 0, {}, DEBUG_GREEN, DEBUG_GREEN, "-"},
        {0.6, 1, cmds, YELLOW, YELLOW, "P1:0 P2:3"},
        {2.5, 0, cmds, DEBUG_RED, DEBUG_GREEN, "P1:0 P2:3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fow_ms);
        Ui ui;
        // The aggregate follows FogPanelFigures' field order, so reordering those fields changes
        // what these values mean.
        draw_fog_panel(ui, FogPanelFigures{c.fow_ms, 1200, 15625, 44, 3, 2, c.bots, c.cmds});
        // Text 0 is the "FOW" title, then each row adds its label and then its value, so text 2 is
        // the compute value.
        EXPECT_EQ(ui.dl.texts[1].text, "FOW compute");
        EXPECT_EQ(ui.dl.texts[2].color, to_color8(c.fow));
        // Visible cells is row 1 at 270 + 16 = 286. The command list is row 6 at 270 + 6 × 16 =
        // 366.
        EXPECT_EQ(text(ui, "1200/15625").y, 286.0f);
        EXPECT_EQ(text(ui, "44").x, 100.0f);
        EXPECT_EQ(text(ui, std::to_string(c.bots) + " in-flight").color, to_color8(c.bot));
        EXPECT_EQ(text(ui, c.list).y, 366.0f);
    }
}

}  // namespace
}  // namespace quill
