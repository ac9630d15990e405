// Each spectator feed record described once, for the decoder and for any writer that names the
// fields (the frame's JSON text).
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "io/spectator_frame.h"

namespace quill {

// Each record: its field names in wire order, how short its array form may be, which fields its
// map form must give (a bit per field, in wire order), and fields(record), its fields as a tuple
// of references in the same order (const ones for a const record). Records holding lists indexed
// by seat also name those fields in seat_lists (a bit per field), so the decoder caps them.
template <typename T>
struct SpectatorRecord;

template <>
struct SpectatorRecord<EntityState> {
    static constexpr std::string_view names[] = {"id", "owner", "kind", "x", "y", "hp", "max_hp",
                                                 "facing", "spawn_active", "upgrade_levels", "flags"};
    static constexpr uint32_t array_min = 11;
    static constexpr uint32_t required = 0x7ff;
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.id, r.owner, r.kind, r.x, r.y, r.hp, r.max_hp, r.facing, r.spawn_active,
                        r.upgrade_levels, r.flags);
    }
};

template <>
struct SpectatorRecord<EventMsg> {
    static constexpr std::string_view names[] = {"kind", "message", "x", "y", "player", "tick"};
    static constexpr uint32_t array_min = 6;
    static constexpr uint32_t required = 0x3f;
    template <typename R>
    static auto fields(R& r) { return std::tie(r.kind, r.message, r.x, r.y, r.player, r.tick); }
};

template <>
struct SpectatorRecord<StarState> {
    static constexpr std::string_view names[] = {"id", "x", "y", "hp", "max_hp", "tier",
                                                 "facing", "charge_ticks", "last_damage_tick"};
    static constexpr uint32_t array_min = 6;
    static constexpr uint32_t required = 0x3f;
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.id, r.x, r.y, r.hp, r.max_hp, r.tier, r.facing, r.charge_ticks, r.last_damage_tick);
    }
};

template <>
struct SpectatorRecord<PlayerMeta> {
    static constexpr std::string_view names[] = {"player_id", "team_id", "display_name", "player_type"};
    static constexpr uint32_t array_min = 2;
    static constexpr uint32_t required = 0x3;
    template <typename R>
    static auto fields(R& r) { return std::tie(r.player_id, r.team_id, r.display_name, r.player_type); }
};

template <>
struct SpectatorRecord<PlayerBuffsState> {
    static constexpr std::string_view names[] = {
        "extra_projectiles", "ballistics", "damage_mult", "speed_mult", "armor",
        "spawn_rate_mult", "hp_mult", "collected_items", "circle_range_mult", "circle_fire_speed_mult",
        "splash_damage", "cleave", "resource_rate_mult", "health_regen", "vision_mult"};
    static constexpr uint32_t array_min = 15;
    static constexpr uint32_t required = 0x7fff;
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.extra_projectiles, r.ballistics, r.damage_mult, r.speed_mult, r.armor,
                        r.spawn_rate_mult, r.hp_mult, r.collected_items, r.circle_range_mult,
                        r.circle_fire_speed_mult, r.splash_damage, r.cleave, r.resource_rate_mult,
                        r.health_regen, r.vision_mult);
    }
};

// controlled_by has no default in the array form (all 4 elements, nil for none), only in maps.
template <>
struct SpectatorRecord<ResourceNodeState> {
    static constexpr std::string_view names[] = {"x", "y", "richness", "controlled_by"};
    static constexpr uint32_t array_min = 4;
    static constexpr uint32_t required = 0x7;
    template <typename R>
    static auto fields(R& r) { return std::tie(r.x, r.y, r.richness, r.controlled_by); }
};

template <>
struct SpectatorRecord<DroppedItemState> {
    static constexpr std::string_view names[] = {"id", "x", "y", "kind_id", "unit_type", "value_f", "value_i", "rarity"};
    static constexpr uint32_t array_min = 8;
    static constexpr uint32_t required = 0xff;
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.id, r.x, r.y, r.kind_id, r.unit_type, r.value_f, r.value_i, r.rarity);
    }
};

template <>
struct SpectatorRecord<PlayerResources> {
    static constexpr std::string_view names[] = {"hematite"};
    static constexpr uint32_t array_min = 1;
    static constexpr uint32_t required = 0x1;
    template <typename R>
    static auto fields(R& r) { return std::tie(r.hematite); }
};

template <>
struct SpectatorRecord<SpectatorBettingPlayer> {
    static constexpr std::string_view names[] = {"bankroll", "committed", "status"};
    static constexpr uint32_t array_min = 3;
    static constexpr uint32_t required = 0x7;
    template <typename R>
    static auto fields(R& r) { return std::tie(r.bankroll, r.committed, r.status); }
};

template <>
struct SpectatorRecord<SpectatorBettingState> {
    static constexpr std::string_view names[] = {"round", "pot", "current_bet", "action_index", "players"};
    static constexpr uint32_t array_min = 5;
    static constexpr uint32_t required = 0x1f;
    static constexpr uint32_t seat_lists = 1u << 4;
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.round, r.pot, r.current_bet, r.action_index, r.players);
    }
};

template <>
struct SpectatorRecord<SpectatorFrame> {
    static constexpr std::string_view names[] = {
        "tick", "entities", "resources", "events", "map_seed", "num_players", "stars", "player_buffs",
        "resource_nodes", "dropped_items", "phase", "betting", "player_meta", "player_bankrolls",
    };
    static constexpr uint32_t array_min = 6;
    static constexpr uint32_t required = 0x3f;
    // resources, player_buffs, player_meta, player_bankrolls
    static constexpr uint32_t seat_lists = (1u << 2) | (1u << 7) | (1u << 12) | (1u << 13);
    template <typename R>
    static auto fields(R& r) {
        return std::tie(r.tick, r.entities, r.resources, r.events, r.map_seed, r.num_players, r.stars,
                        r.player_buffs, r.resource_nodes, r.dropped_items, r.phase, r.betting,
                        r.player_meta, r.player_bankrolls);
    }
};

}  // namespace quill
