// GameView: the one read-only interface through which everything outside the simulation reads a match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/entity.h"
#include "world/map.h"

namespace quill {

// The Hematite panel lists at most this many of a seat's collected items that concern its
// income, in list order.
inline constexpr size_t MAX_RESOURCE_ITEM_LINES = 4;

// True for a collected item's text that concerns resource income.
bool is_resource_item(std::string_view item);

// Positions in `items` of its first MAX_RESOURCE_ITEM_LINES resource items, in order.
std::vector<uint32_t> resource_item_positions(const std::vector<std::string>& items);

class GameView {
public:
    virtual ~GameView() = default;

    virtual const GameMap& map() const = 0;
    // Stored sequences, in their stored order, without copying.
    virtual std::span<const Unit> units() const = 0;
    virtual std::span<const Building> buildings() const = 0;
    virtual std::span<const Projectile> projectiles() const = 0;
    virtual std::span<const Star> stars() const = 0;
    virtual std::span<const DroppedItem> dropped_items() const = 0;
    virtual std::span<const GameEvent> events() const = 0;
    virtual uint32_t tick() const = 0;
    virtual size_t num_players() const = 0;
    virtual int32_t player_resources(PlayerId seat) const = 0;
    virtual const PlayerBuffs& player_buffs(PlayerId seat) const = 0;
    virtual bool is_player_defeated(PlayerId seat) const = 0;
    // True exactly when game_result().first is not 0.
    virtual bool is_game_over() const = 0;
    // (0 running | 1 won | 2 draw, winner); the winner byte counts only when the result is 1.
    virtual std::pair<uint8_t, uint8_t> game_result() const = 0;
    // One byte per map cell, 1 visible; empty means no visibility information yet.
    virtual std::span<const uint8_t> vis_for_player(PlayerId seat) const = 0;
    // The seat's first MAX_RESOURCE_ITEM_LINES resource items, in list order. By default the
    // seat's list is walked until they are found (a local match's list grows one item per
    // pick-up); a view fed by a peer finds them once per snapshot, so that a frame never walks
    // a list whose length the peer chose.
    virtual std::vector<std::string_view> resource_items(PlayerId seat) const;
    // How many units and buildings the seat owns. By default counted through the lists; a view
    // fed by a peer counts them once per snapshot, so that a frame showing the figures of every
    // seat does not walk a list whose length the peer chose once per seat.
    virtual size_t units_owned(PlayerId seat) const;
    virtual size_t buildings_owned(PlayerId seat) const;

    // Shared defaults, written only in terms of the operations above; not overridden.
    std::vector<const Unit*> units_for_player(PlayerId seat) const;
    std::vector<const Building*> buildings_for_player(PlayerId seat) const;
    // The first unit with this id, or none; a search through the list.
    const Unit* find_unit(uint32_t id) const;
    // Mean of the seat's building positions, summed in f32 from -0 in list order; none without buildings.
    std::optional<Position> base_centroid(PlayerId seat) const;
};

}  // namespace quill
