// The box over a finished match: winner, the winner's in-game pot result, the user's bets on the
// match with their outcomes and net, and the two ways out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/ui.h"
#include "spectator/bet_panel_state.h"
#include "view/game_view.h"

namespace quill {

enum class EndOverlayChoice : uint8_t { WatchAnother = 0, BackToMenu = 1, NoChoice = 2 };

inline constexpr int32_t STARTING_BANKROLL = 10000;
inline constexpr size_t END_BOX_BET_ROWS = 6;

// The one seat below the view's seat count that still has a living production building, or none.
std::optional<size_t> match_winner(const GameView& view);

// The winner's bankroll minus the starting 10,000 when the list has an entry for it; 0 otherwise.
// Taken in 64 bits, so no wire value overflows.
int64_t winner_pot_result(std::optional<size_t> winner, std::span<const int32_t> bankrolls);

// The box's height: 180 (224 with a pot line), plus min(bets, 6) * 22 + 68 with bets, plus 56.
float end_box_height(bool pot_line, size_t bet_count);

// Draws one frame of the overlay and returns the choice a left click made this frame. With a
// `feed_end` reason the feed was cut before the match's end: the box says "FEED ENDED" and the
// reason (cut to the box) in place of the result and the pot line.
EndOverlayChoice draw_end_overlay(Ui& ui, const GameView& view, const BettingPanelState& panel,
                                  std::span<const std::string> names, std::span<const int32_t> bankrolls,
                                  std::string_view feed_end = {});

}  // namespace quill
