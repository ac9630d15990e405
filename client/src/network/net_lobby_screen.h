// The network lobby while seats fill: one row per seat and the count of connected humans.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui.h"

namespace quill {

// Rows for max(computer flags, 2) seats; a computer flag wins over "you". The network client
// passes host 0.
void draw_network_lobby(Ui& ui, uint8_t my_id, uint8_t host, std::span<const uint8_t> connected,
                        const std::vector<bool>& ai_slots, uint8_t needed);

// The line under the lobby: "Starting game..." once enough seats are connected, else
// "Waiting for players... (n/needed)".
void draw_lobby_status(Ui& ui, size_t connected, uint8_t needed);

}  // namespace quill
