// Matchmaking queue screen.
#include "screens/matchmaking.h"

#include "screens/placeholder.h"

namespace quill {

MatchmakingResult update_matchmaking(MatchmakingState&, Ui& ui) {
    if (draw_placeholder_screen(ui, "MATCHMAKING")) return MatchmakingResult::Back{};
    return MatchmakingResult::Stay{};
}

}  // namespace quill
