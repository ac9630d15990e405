// The frame order of the controlled seat's input.
#include "control/player_input.h"

#include "control/input_frame.h"
#include "control/order_input.h"
#include "control/selection_input.h"

namespace quill {

const Building* find_own_building(const GameView& view, PlayerId player, uint32_t id) {
    for (const Building& b : view.buildings())
        if (b.id == id && b.owner == player) return &b;
    return nullptr;
}

// Every step sees what the steps before it changed, so the order is part of the behaviour.
void handle_player_input(const GameView& view, PlayerController& pc, Camera& cam, const KeyBindings& bindings,
                         const Ui& ui) {
    InputFrame f{view, pc, cam, bindings, ui, ctrl_down(ui.input), ui.elapsed};
    handle_control_groups(f);
    handle_building_shortcuts(f);
    handle_building_keys(f);
    handle_arming_keys(f);
    handle_unit_order_keys(f);
    handle_left_button(f);
    handle_right_button(f);
    update_hover_flag(f);
    handle_jump_to_base(f);
}

}  // namespace quill
