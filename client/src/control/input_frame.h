// What the steps of handle_player_input share within one frame.
#pragma once

#include "control/camera.h"
#include "control/player_controller.h"
#include "platform/ui.h"
#include "ui/key_bindings.h"
#include "view/game_view.h"

namespace quill {

struct InputFrame {
    const GameView& view;
    PlayerController& pc;
    Camera& cam;
    const KeyBindings& bindings;
    const Ui& ui;
    bool ctrl = false;  // read once at the start of the frame
    double now = 0.0;   // the window clock, read once

    PlayerId player() const { return pc.controlled_player; }
    ScreenPoint mouse() const { return {ui.input.mouse_x, ui.input.mouse_y}; }
    Position to_world(ScreenPoint s) const { return screen_to_world(cam, s, ui.width, ui.height); }
    ScreenPoint to_screen(Position w) const { return world_to_screen(cam, w, ui.width, ui.height); }
    bool pressed(KeyAction a) const { return action_pressed(ui, bindings, a); }
    bool held(KeyAction a) const { return action_down(ui, bindings, a); }
};

// The seat's building with this id, or null.
const Building* find_own_building(const GameView& view, PlayerId player, uint32_t id);

}  // namespace quill
