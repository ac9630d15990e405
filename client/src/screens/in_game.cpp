// The local match screen.
#include "screens/in_game.h"

#include "local/match_end.h"
#include "local/match_frame.h"
#include "screens/app_state.h"

namespace quill {

std::optional<AppState> update_in_game(InGameState& s, const KeyBindings& bindings,
                                       std::optional<SessionBankrolls>& bankrolls, Ui& ui,
                                       const MonotonicClock& now_ns) {
    // Only a MainMenu outcome leaves the screen; any other outcome of run_match_frame returns
    // nullopt, so the caller keeps this screen and calls again next frame.
    if (run_match_frame(s, bindings, bankrolls, ui, now_ns) == MatchFrameOutcome::MainMenu)
        return AppState::MainMenu{};
    return std::nullopt;
}

// Delegates entirely to settle_left_match, which receives the bankrolls by reference.
void close_in_game(InGameState& s, std::optional<SessionBankrolls>& bankrolls) { settle_left_match(s, bankrolls); }

}  // namespace quill
