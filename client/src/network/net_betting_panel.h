// The server-driven betting panel, before the match and over it: seats, log and the local actions.
#pragma once

#include <cstdint>
#include <vector>

#include "network/net_states.h"
#include "network/orders.h"
#include "platform/ui.h"

namespace quill {

// Draws one frame of the round and, on the local seat's turn, handles its buttons and keys:
// Fold (F), Check or Call (C), a raise box of up to six digits (100 when empty) with its Raise
// button, All-In (A); the letter keys act only while the raise box does not have the keyboard.
// Each action appends its own log line and its message to `out`; the turn moves only when the
// server says so. `items` (may be null) draws the starting-items column beside the minimap.
// An empty seat list draws no seats.
void draw_net_betting_panel(Ui& ui, NetBettingState& round, Outbox& out, uint8_t my_id,
                            const std::vector<StartingItem>* items, bool pregame);

// The raise amount the box stands for: its digits as an unsigned 32-bit number, 100 when empty
// or unreadable.
uint32_t raise_amount(const std::string& text);

}  // namespace quill
