// RemoteGameView: the client's mirror of a server's match, filled from its snapshots.
#pragma once

#include <array>
#include <vector>

#include "io/net.h"
#include "view/id_index.h"
#include "view/game_view.h"

namespace quill {

// Bounds on what a server can make the mirror hold, far above what an honest match sends.
// Units, buildings and projectiles together: four times the Stress Test's 12,000 units with room
// for their buildings and shots (about 10 MB); new entities past it are dropped.
inline constexpr size_t MAX_MIRROR_ENTITIES = 50000;
// Events kept: a match shows a few item pickups at a time; the ones received first go first.
inline constexpr size_t MAX_MIRROR_EVENTS = 1000;
// An event's text is cut to this many bytes, at a character boundary (a pickup line is ~40).
inline constexpr size_t MAX_EVENT_TEXT_BYTES = 256;

class RemoteGameView final : public GameView {
public:
    // Keeps the regenerated map; every list empty, num_players zeros and defaults, fog all 0.
    RemoteGameView(GameMap map, size_t num_players);

    // Applies one snapshot: tick, resources, fog, nodes, stars, events, entities, items, buffs.
    // Events dated after the snapshot count as dated at it. Returns how many new entities were
    // dropped because the mirror already held MAX_MIRROR_ENTITIES.
    size_t apply(GameStateMessage msg);
    // Appends one unit, building or projectile made from its wire record.
    void ingest_entity(const EntityState& e);

    const GameMap& map() const override { return map_; }
    std::span<const Unit> units() const override { return units_; }
    std::span<const Building> buildings() const override { return buildings_; }
    std::span<const Projectile> projectiles() const override { return projectiles_; }
    std::span<const Star> stars() const override { return stars_; }
    std::span<const DroppedItem> dropped_items() const override { return dropped_items_; }
    std::span<const GameEvent> events() const override { return events_; }
    uint32_t tick() const override { return tick_; }
    size_t num_players() const override { return num_players_; }
    int32_t player_resources(PlayerId seat) const override;
    const PlayerBuffs& player_buffs(PlayerId seat) const override;
    bool is_player_defeated(PlayerId seat) const override;
    bool is_game_over() const override { return game_result_ != 0; }
    std::pair<uint8_t, uint8_t> game_result() const override { return {game_result_, winner_}; }
    // The view holds only the receiving seat's visibility: the same grid for every seat.
    std::span<const uint8_t> vis_for_player(PlayerId) const override { return fog_; }
    // Found when the seat's buffs arrive: a frame reads at most MAX_RESOURCE_ITEM_LINES entries.
    std::vector<std::string_view> resource_items(PlayerId seat) const override;
    // Counted at the end of each snapshot.
    size_t units_owned(PlayerId seat) const override { return units_owned_[seat]; }
    size_t buildings_owned(PlayerId seat) const override { return buildings_owned_[seat]; }

    // Written by the owner, never by apply: elimination, game over, smoothed positions.
    std::vector<Unit>& units_mut() { return units_; }
    std::vector<bool>& defeated() { return defeated_; }
    void set_game_result(uint8_t result, uint8_t winner) {
        game_result_ = result;
        winner_ = winner;
    }

private:
    GameMap map_;
    std::vector<Unit> units_;
    std::vector<Building> buildings_;
    std::vector<Projectile> projectiles_;
    std::vector<Star> stars_;
    std::vector<DroppedItem> dropped_items_;
    std::vector<GameEvent> events_;
    std::vector<int32_t> resources_;
    std::vector<bool> defeated_;
    std::vector<PlayerBuffs> player_buffs_;
    std::vector<std::vector<uint32_t>> resource_item_at_;  // per seat: resource_item_positions
    std::array<size_t, 256> units_owned_{};                 // per owner byte
    std::array<size_t, 256> buildings_owned_{};
    std::vector<uint8_t> fog_;
    size_t num_players_ = 0;
    uint32_t tick_ = 0;
    uint8_t game_result_ = 0;
    uint8_t winner_ = 0;
    // Scratch of apply: id -> first index, and the ids a message lists; reused between messages.
    IdIndex unit_index_;
    IdIndex building_index_;
    IdIndex listed_ids_;
};

// Wire-to-record conversions, mapping out-of-range values as the client must.
uint32_t spawn_progress_from_wire(float facing);
DroppedItem dropped_item_from_wire(const DroppedItemState& s);
// Takes the item texts over.
PlayerBuffs player_buffs_from_wire(PlayerBuffsState&& s);

}  // namespace quill
