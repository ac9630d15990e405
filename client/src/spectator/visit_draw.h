// What a spectator visit draws: the connecting screen, and a watching frame in its layer order.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui.h"
#include "spectator/end_overlay.h"
#include "spectator/spectator_visit.h"
#include "ui/key_bindings.h"

namespace quill {

// "Connecting to spectator feed..." with the feed address under it.
void draw_connecting_screen(Ui& ui, std::string_view feed_url);

// "Spectator feed ended" where the connecting text was, then why (cut to the window's width),
// the feed address and "Press Escape to go back".
void draw_feed_ended_screen(Ui& ui, std::string_view why, std::string_view feed_url);

// The committed chips of every seat that has not folded, put in at least 1 and has a base on
// the map, under its base in its colour.
void draw_committed_chip_labels(Ui& ui, const SpectatorBettingState& betting, const GameMap& map, const Camera& cam);

// World (everything visible, no fog overlay), top bar, bottom panel, inspected entity, top label,
// the betting overlay in the Betting phase, the bet panel (which may open or close the items
// popup), the items popup and, once it is up, the end box. With `waiting` (the time since the
// last frame, while the feed is open), "Waiting for the feed: no frame for N s" under the top
// label. Sets visit.label; returns the end box's choice (NoChoice while it is not up).
EndOverlayChoice draw_watching_frame(Ui& ui, SpectatorVisit& visit, const KeyBindings& bindings, float alpha,
                                     std::optional<VisitClock::duration> waiting = std::nullopt);

}  // namespace quill
