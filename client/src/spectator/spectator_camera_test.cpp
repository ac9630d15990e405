// The spectator's camera and mouse.
#include "spectator/spectator_camera.h"

#include <gtest/gtest.h>

#include <bit>

#include "sim/state_test_fixture.h"
#include "ui/ui_test_support.h"
#include "view/local_view.h"

namespace quill {
namespace {

using testing_ui::hover;

// The defaults put the cursor inside the press band and outside every edge zone: x < 8, x > 882, y
// < 8, y > 792.
Ui resting_frame(float w = 1200.0f, float h = 800.0f) {
    Ui ui;
    ui.width = w;
    ui.height = h;
    ui.input.mouse_x = 600.0f;  // resting in the middle: no edge scrolling
    ui.input.mouse_y = 300.0f;
    return ui;
}

TEST(SpectatorFitZoom, FitsTheMapBesideThePanels) {
    // The bit-exact comparison pins the height-bound result (800 - 192) / 2500, not the width's
    // 890 / 2500.
    EXPECT_EQ(std::bit_cast<uint32_t>(spectator_fit_zoom(1200.0f, 800.0f)), std::bit_cast<uint32_t>(608.0f / 2500.0f));
    EXPECT_FLOAT_EQ(spectator_fit_zoom(1200.0f, 800.0f), 0.2432f);
    EXPECT_FLOAT_EQ(spectator_fit_zoom(800.0f, 2000.0f), 490.0f / 2500.0f);  // width-bound
    EXPECT_FLOAT_EQ(spectator_fit_zoom(NAN, 800.0f), 0.2432f);               // a NaN operand is ignored
    // A width of 300 gives (300 - 310) / 2500, which is negative, so the floor is returned.
    EXPECT_EQ(spectator_fit_zoom(300.0f, 800.0f), FIT_ZOOM_FLOOR);          // narrower than the panel
}

TEST(SpectatorCamera, ZoomStaysBetweenFitAndOne) {
    const KeyBindings kb = KeyBindings::defaults();
    Ui ui = resting_frame();
    Camera cam{1250.0f, 1250.0f, spectator_fit_zoom(1200.0f, 800.0f), 160.0f};
    // With dt 0 there is no pan. Zooming out while already at the fit zoom stays there; later 0.95
    // * 1.1 = 1.045 is capped to exactly 1.0.
    ui.input.wheel_y = -1.0f;
    update_spectator_camera(cam, ui, kb, 0.0f);
    EXPECT_FLOAT_EQ(cam.zoom, 0.2432f);
    cam.zoom = 0.95f;
    ui.input.wheel_y = 1.0f;
    update_spectator_camera(cam, ui, kb, 0.0f);
    EXPECT_EQ(cam.zoom, 1.0f);
}

TEST(SpectatorCamera, PansByKeysArrowsAndEdges) {
    const KeyBindings kb = KeyBindings::defaults();
    const Key up_key = *kb.key_for(KeyAction::CameraUp);
    // These cases pin the strict thresholds: y < 8, y > 792, x < 8, and x > 1200 - 310 - 8 = 882.
    const struct {
        const char* name;
        float mx, my;
        std::optional<Key> key;
        float want_dx, want_dy;
    } cases[] = {
        {"bound key", 600, 300, up_key, 0, -1},
        {"arrow", 600, 300, Key::Left, -1, 0},
        {"top edge", 600, 7.9f, std::nullopt, 0, -1},
        {"top edge is strict", 600, 8, std::nullopt, 0, 0},
        {"bottom edge", 600, 792.1f, std::nullopt, 0, 1},
        {"left edge", 7, 300, std::nullopt, -1, 0},
        {"panel's left 8 px", 885, 300, std::nullopt, 1, 0},
        {"deep in the panel", 1150, 300, std::nullopt, 1, 0},
        {"right edge is strict", 882, 300, std::nullopt, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ui ui = resting_frame();
        ui.input.mouse_x = c.mx;
        ui.input.mouse_y = c.my;
        if (c.key) press_key(ui.input, *c.key, false);
        Camera cam{1250.0f, 1250.0f, 0.5f, 160.0f};
        update_spectator_camera(cam, ui, kb, 0.1f);
        const float v = 0.1f * 500.0f / 0.5f;  // 100 world units
        EXPECT_EQ(cam.x, 1250.0f + c.want_dx * v);
        EXPECT_EQ(cam.y, 1250.0f + c.want_dy * v);
    }
}

TEST(SpectatorCamera, StaysOnTheMap) {
    const KeyBindings kb = KeyBindings::defaults();
    Ui ui = resting_frame();
    press_key(ui.input, Key::Right, false);
    press_key(ui.input, Key::Up, false);
    // At zoom 0.05 the step is 0.1 * 500 / 0.05 = 1000 units. That would reach (3490, -995), but
    // the clamp holds the camera at the map's corner.
    Camera cam{2490.0f, 5.0f, 0.05f, 160.0f};
    update_spectator_camera(cam, ui, kb, 0.1f);
    EXPECT_EQ(cam.x, 2500.0f);
    EXPECT_EQ(cam.y, 0.0f);
}

struct MouseFixture {
    GameState state = test::empty_state(3);
    Camera cam{600.0f, 336.0f, 1.0f, 160.0f};  // world (x, y) on screen at (x, y): 1 px per unit
    PlayerController pc;
    Ui ui = resting_frame();

    // empty_state(3) comes with entities of its own, so they are cleared and each test places its
    // own.
    MouseFixture() { state.units.clear(); state.buildings.clear(); state.stars.clear(); }
    // Each press and each release is one call with a fresh view, as in one display frame.
    void press(float x, float y) {
        hover(ui, x, y);
        press_button(ui.input, MouseButton::Left);
        handle_spectator_mouse(pc, cam, LocalGameView(state), ui);
    }
    void release(float x, float y) {
        hover(ui, x, y);
        release_button(ui.input, MouseButton::Left);
        handle_spectator_mouse(pc, cam, LocalGameView(state), ui);
    }
};

TEST(SpectatorMouse, PressAreaExcludesThePanels) {
    const struct {
        float x, y;
        bool starts;
    } cases[] = {{600, 300, true}, {889.9f, 300, true}, {890, 300, false}, {1000, 300, false},
                 {600, 32, false}, {600, 32.5f, true}, {600, 639.5f, true}, {600, 640, false}};
    for (const auto& c : cases) {
        MouseFixture f;
        f.press(c.x, c.y);
        EXPECT_EQ(f.pc.drag_start.has_value(), c.starts) << c.x << "," << c.y;
    }
}

TEST(SpectatorMouse, ClickPrefersUnitsOnTiesAndEmptyGroundClears) {
    MouseFixture f;
    f.state.units.push_back(test::unit(11, UnitType::Square, 1, {300.0f, 300.0f}));
    f.state.buildings.push_back(test::building(12, BuildingKind::Squarracks, 2, {320.0f, 300.0f}));
    const uint32_t unit_id = f.state.units[0].id;
    // Both the unit and the building are 10 units away, inside radii of 10 and 25. The unit,
    // offered first, wins.
    f.press(310.0f, 300.0f);  // 10 units from both
    f.release(310.0f, 300.0f);
    EXPECT_EQ(f.pc.inspected, unit_id);

    f.pc.selected_units = {unit_id};
    // This 2 px drag is a click on empty ground, which clears the earlier selection as well.
    f.press(700.0f, 500.0f);
    f.release(702.0f, 500.0f);
    EXPECT_FALSE(f.pc.inspected.has_value());
    EXPECT_TRUE(f.pc.selected_units.empty());
}

TEST(SpectatorMouse, BoxSelectsEveryOwnerAndMayEndOverThePanel) {
    MouseFixture f;
    for (uint8_t owner = 0; owner < 3; ++owner) {
        f.state.units.push_back(test::unit(20u + owner, UnitType::Circle, owner, {100.0f + 50.0f * owner, 200.0f}));
    }
    f.state.units.push_back(test::unit(30, UnitType::Circle, 1, {100.0f, 500.0f}));  // outside the box
    Unit dead = test::unit(31, UnitType::Circle, 2, {150.0f, 210.0f});
    dead.hp = 0;
    f.state.units.push_back(dead);
    f.press(50.0f, 150.0f);
    // x 1000 is past the band's edge at 890, yet the box still closes. It spans 50..1000 by
    // 150..250, taking the three units at y 200 and leaving the unit at y 500 and the dead one
    // out.
    f.release(1000.0f, 250.0f);  // over the bet panel
    EXPECT_EQ(f.pc.selected_units.size(), 3u);
    EXPECT_FALSE(f.pc.selected_units.contains(f.state.units[3].id));
    EXPECT_FALSE(f.pc.inspected.has_value());
}

TEST(SpectatorMouse, ReleaseWithoutAPressInTheViewDoesNothing) {
    MouseFixture f;
    f.pc.inspected = 7;
    // A press over the panel starts no drag, so the release returns before anything is cleared.
    f.press(1000.0f, 300.0f);
    f.release(1000.0f, 300.0f);
    EXPECT_EQ(f.pc.inspected, 7u);
}

}  // namespace
}  // namespace quill
