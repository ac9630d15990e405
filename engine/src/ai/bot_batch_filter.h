// What of a bot's answer becomes its seat's batch: only commands the next tick can act on, so
// that a bot answering at its cap every step adds to the match and its replay nothing that a
// tick throws away.
#pragma once

#include <vector>

#include "sim/command.h"

namespace quill {

struct GameState;

// The commands of the seat's batch that the tick applying it may act on, in order, judged
// against the state at submission (with the commands already queued for that tick). Left out
// are only the seat's commands certain to change nothing: a move or attack order past the
// seat's ORDER_BUDGET_PER_TICK in the tick (counted as the Commands phase counts, queued ones
// first, failing ones too), and a command naming no unit or building the seat owns (a unit or
// building command whose id is not the seat's, a group order listing none of its units, an
// elimination of another seat). A group order with an empty list is kept: a bot may send one,
// and it draws on the budget as before. Commands naming another seat are kept as they are.
// Nothing between submission and the Commands phase gives a seat a unit or building, so while
// the seat submits nothing more for that tick the match plays the same with the filtered batch
// as with the whole one.
std::vector<PlayerCommand> bot_batch_for_tick(const GameState& state, PlayerId seat, std::vector<PlayerCommand> batch);

}  // namespace quill
