// The network mulligan: five starting-item cards, up to two marked for a reroll, and the button.
#pragma once

#include <cstdint>

#include "network/net_states.h"
#include "network/orders.h"
#include "platform/ui.h"
#include "world/map.h"

namespace quill {

// Draws one frame and handles its clicks: a card toggles (a third stays unmarked), the button
// sends MulliganReroll with the marked positions in ascending order, or, with none marked,
// submits and sends MulliganKeep; either way the marks are cleared. `map` may be null.
void draw_mulligan_screen(Ui& ui, NetMulliganState& mulligan, Outbox& out, const GameMap* map, uint8_t my_id);

}  // namespace quill
