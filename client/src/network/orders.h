// The local seat's orders as client messages: one command's translation and the frame's flush.
#pragma once

#include <optional>
#include <vector>

#include "io/net.h"
#include "sim/command.h"

namespace quill {

// Client messages waiting to be queued on the order channel, in send order. Screens and the
// frame fill it; the connection hands it to the transport.
using Outbox = std::vector<ClientMessage>;

// The message one engine command becomes, or none (EliminatePlayer, SetSpawnType). A single
// unit's MoveUnit goes out as MoveUnits with its one id and attack false, so a bot's moves arrive.
std::optional<ClientMessage> player_cmd_to_client_msg(const Command& command);

// Takes every command from `pending` (left empty) and appends the frame's messages to `out`:
// other commands translated at once in order, then the stance groups (Attack, Defensive), the
// spacing groups (Normal, Tactical), each only when not empty, then one Patrol per distinct
// target (x and y compared bit for bit) in the order the targets first appeared.
void flush_orders(std::vector<PlayerCommand>& pending, Outbox& out);

}  // namespace quill
