// Test helpers: a small match read through LocalGameView and hand-made frames of input.
#pragma once

#include <cmath>

#include "control/camera.h"
#include "control/player_controller.h"
#include "control/player_input.h"
#include "control/spectator_clicks.h"
#include "platform/ui.h"
#include "sim/state_test_fixture.h"
#include "ui/key_bindings.h"
#include "view/local_view.h"

namespace quill::testing_input {

// At zoom 1 in a 1,200 x 800 window this camera makes world and screen coordinates equal.
inline Camera identity_camera() { return Camera{600.0f, 336.0f, 1.0f, 160.0f}; }

// Seat 0 is the player. Each call to `frame` starts a new frame at a set clock time; keys and
// buttons held before stay held, their edges are dropped.
struct InputRig {
    GameState state = test::empty_state();
    PlayerController pc;
    Camera cam = identity_camera();
    KeyBindings keys = KeyBindings::defaults();
    Ui ui;

    void frame(double t, float x, float y) {
        begin_input_frame(ui.input);
        ui.elapsed = t;
        ui.input.mouse_x = x;
        ui.input.mouse_y = y;
    }
    void run() {
        const LocalGameView view(state);
        handle_player_input(view, pc, cam, keys, ui);
    }
    void run_viewer() {
        const LocalGameView view(state);
        handle_spectator_clicks(view, pc, cam, ui);
    }

    // Keys held through the next frames (no press edge of their own).
    void hold(Key k) { ui.input.keys_down[static_cast<size_t>(k)] = true; }
    void let_go(Key k) { ui.input.keys_down[static_cast<size_t>(k)] = false; }
    Key key_of(KeyAction a) const { return *keys.key_for(a); }

    // One frame in which the key goes down; it is let go before the next frame.
    void tap(double t, Key k) {
        frame(t, ui.input.mouse_x, ui.input.mouse_y);
        press_key(ui.input, k, false);
        run();
        ui.input.keys_down[static_cast<size_t>(k)] = false;
    }
    void tap(double t, KeyAction a) { tap(t, key_of(a)); }

    // Press and release in one frame.
    void click(double t, float x, float y) {
        frame(t, x, y);
        press_button(ui.input, MouseButton::Left);
        release_button(ui.input, MouseButton::Left);
        run();
    }
    void right_click(double t, float x, float y) {
        frame(t, x, y);
        press_button(ui.input, MouseButton::Right);
        run();
        release_button(ui.input, MouseButton::Right);
    }
    // Press at `from` in one frame, release at `to` in the next.
    void drag(double t, ScreenPoint from, ScreenPoint to) {
        frame(t, from.x, from.y);
        press_button(ui.input, MouseButton::Left);
        run();
        frame(t + 0.05, to.x, to.y);
        release_button(ui.input, MouseButton::Left);
        run();
    }

    void add_unit(uint32_t id, UnitType type, PlayerId owner, Position pos) {
        state.units.push_back(test::unit(id, type, owner, pos));
    }
    void add_building(uint32_t id, BuildingKind kind, PlayerId owner, Position pos) {
        state.buildings.push_back(test::building(id, kind, owner, pos));
    }
    void add_star(uint32_t id, Position pos) {
        Star s;
        s.id = id;
        s.pos = pos;
        s.hp = s.max_hp = 1000;
        state.stars.push_back(s);
    }
    // Seat 0 sees every cell.
    void see_everything() { state.fog[0].assign(state.map.cols * state.map.rows, 1); }
};

}  // namespace quill::testing_input
