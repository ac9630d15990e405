// LocalGameView: a non-owning read-only view of a locally simulated GameState.
#pragma once

#include "sim/game.h"
#include "view/game_view.h"

namespace quill {

// Holds one reference and nothing else; made where a frame is drawn, dropped at its end,
// and never used while the state is being ticked.
class LocalGameView final : public GameView {
public:
    explicit LocalGameView(const GameState& state) : state_(state) {}

    const GameMap& map() const override { return state_.map; }
    std::span<const Unit> units() const override { return state_.units; }
    std::span<const Building> buildings() const override { return state_.buildings; }
    std::span<const Projectile> projectiles() const override { return state_.projectiles; }
    std::span<const Star> stars() const override { return state_.stars; }
    std::span<const DroppedItem> dropped_items() const override { return state_.dropped_items; }
    std::span<const GameEvent> events() const override { return state_.events; }
    uint32_t tick() const override { return state_.tick_count; }
    size_t num_players() const override { return state_.num_players; }
    // Seats must be 0 to 7 (every caller passes one); a larger seat reads seat & 7.
    int32_t player_resources(PlayerId seat) const override { return state_.resources[seat & 7]; }
    const PlayerBuffs& player_buffs(PlayerId seat) const override { return state_.player_buffs[seat & 7]; }
    // Defeated when the seat owns no production building, whatever its hit points.
    bool is_player_defeated(PlayerId seat) const override;
    bool is_game_over() const override { return state_.game_result != 0; }
    std::pair<uint8_t, uint8_t> game_result() const override { return {state_.game_result, state_.winner}; }
    // Empty until the seat's fog has been computed once.
    std::span<const uint8_t> vis_for_player(PlayerId seat) const override { return state_.fog[seat & 7]; }

private:
    const GameState& state_;
};

}  // namespace quill
