/*
 * Tests the bot target markers. Only a seat with a target gets a dot, drawn at the target in its
 * own colour, and its label shows only above the minimum zoom.
 */
#include "local/bot_markers.h"

#include <gtest/gtest.h>

#include "render/player_colors.h"
#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill {
namespace {

using namespace testing_ui;

TEST(BotMarkers, OnlySeatsWithATargetInTheirOwnColour) {
    GameState s = GameState::new_from_map(test::two_seat_map(), 3);
    s.tick_count = 0;  // pulse = 0.8
    // Seat 0 has no target. Seat 1's target is the camera centre.
    const std::vector<std::optional<Position>> targets = {std::nullopt, Position{1250.0f, 1250.0f}};
    const std::vector<std::string> names = {"P1 - Human"};
    // A zoom of exactly 0.12 is not above LABEL_MIN_ZOOM, so no label is drawn.
    const struct { float zoom; bool label; } cases[] = {{0.5f, true}, {0.12f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zoom);
        Ui ui;
        const Camera cam{1250.0f, 1250.0f, c.zoom};
        draw_bot_target_markers(ui, LocalGameView(s), cam, targets, names);
        const ScreenPoint sp = world_to_screen(cam, {1250.0f, 1250.0f}, ui.width, ui.height);
        Color want = PLAYER_COLORS[1];
        want.a = 0.8f;
        size_t dots = 0;
        for (const Shape& sh : ui.dl.shapes) {
            // A radius of 3 picks out the dot. The ring's radius is 14 × zoom, which is 7 or 1.68
            // here.
            if (sh.kind == ShapeKind::Circle && sh.p[2] == 3.0f) {
                dots += 1;
                EXPECT_EQ(sh.p[0], sp.x);
                EXPECT_EQ(sh.color, to_color8(want));
            }
        }
        EXPECT_EQ(dots, 1u);
        const TextRun* label = find_text(ui.dl, "\u25b6 AI");  // seat 1 is beyond the names
        EXPECT_EQ(label != nullptr, c.label);
        if (label != nullptr) {
            // r = 20 × zoom × pulse. At zoom 0.5 that is 8, so the label starts at sp.x + 12.
            EXPECT_FLOAT_EQ(label->x, sp.x + 20.0f * c.zoom * 0.8f + 4.0f);
        }
    }
}

}  // namespace
}  // namespace quill
