// The JSON text of a decoded spectator frame, for checking the feed decoder from outside.
#include "spectator_frame_json.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace quill {

namespace {

// Local names, so the list and option helpers below find these through ordinary lookup (the
// wire records get no JSON form of their own elsewhere).
void emit(JsonWriter& w, EntityKind k);
void emit(JsonWriter& w, PlayerType t);
void emit(JsonWriter& w, const EntityState& e);
void emit(JsonWriter& w, const PlayerResources& r);
void emit(JsonWriter& w, const EventMsg& e);
void emit(JsonWriter& w, const StarState& s);
void emit(JsonWriter& w, const PlayerBuffsState& b);
void emit(JsonWriter& w, const ResourceNodeState& n);
void emit(JsonWriter& w, const DroppedItemState& d);
void emit(JsonWriter& w, const SpectatorBettingPlayer& p);
void emit(JsonWriter& w, const SpectatorBettingState& b);
void emit(JsonWriter& w, const PlayerMeta& m);

template <typename T>
void emit(JsonWriter& w, const T& v) {
    write_json(w, v);  // numbers, booleans, text
}
template <typename T>
void emit(JsonWriter& w, const std::optional<T>& v) {
    if (v) emit(w, *v);
    else w.write_null();
}
template <typename T>
void emit(JsonWriter& w, const std::vector<T>& v) {
    w.begin_array();
    for (const T& e : v) emit(w, e);
    w.end_array();
}
template <typename T, size_t N>
void emit(JsonWriter& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const T& e : v) emit(w, e);
    w.end_array();
}

template <typename T>
void field(JsonWriter& w, std::string_view name, const T& v) {
    w.key(name);
    emit(w, v);
}

void emit(JsonWriter& w, EntityKind k) { w.write_string(entity_kind_name(k)); }
void emit(JsonWriter& w, PlayerType t) { w.write_string(player_type_name(t)); }

void emit(JsonWriter& w, const EntityState& e) {
    w.begin_object();
    field(w, "id", e.id);
    field(w, "owner", e.owner);
    field(w, "kind", e.kind);
    field(w, "x", e.x);
    field(w, "y", e.y);
    field(w, "hp", e.hp);
    field(w, "max_hp", e.max_hp);
    field(w, "facing", e.facing);
    field(w, "spawn_active", e.spawn_active);
    field(w, "upgrade_levels", e.upgrade_levels);
    field(w, "flags", e.flags);
    w.end_object();
}

void emit(JsonWriter& w, const PlayerResources& r) {
    w.begin_object();
    field(w, "hematite", r.hematite);
    w.end_object();
}

void emit(JsonWriter& w, const EventMsg& e) {
    w.begin_object();
    field(w, "kind", e.kind);
    field(w, "message", e.message);
    field(w, "x", e.x);
    field(w, "y", e.y);
    field(w, "player", e.player);
    field(w, "tick", e.tick);
    w.end_object();
}

void emit(JsonWriter& w, const StarState& s) {
    w.begin_object();
    field(w, "id", s.id);
    field(w, "x", s.x);
    field(w, "y", s.y);
    field(w, "hp", s.hp);
    field(w, "max_hp", s.max_hp);
    field(w, "tier", s.tier);
    field(w, "facing", s.facing);
    field(w, "charge_ticks", s.charge_ticks);
    field(w, "last_damage_tick", s.last_damage_tick);
    w.end_object();
}

void emit(JsonWriter& w, const PlayerBuffsState& b) {
    w.begin_object();
    field(w, "extra_projectiles", b.extra_projectiles);
    field(w, "ballistics", b.ballistics);
    field(w, "damage_mult", b.damage_mult);
    field(w, "speed_mult", b.speed_mult);
    field(w, "armor", b.armor);
    field(w, "spawn_rate_mult", b.spawn_rate_mult);
    field(w, "hp_mult", b.hp_mult);
    field(w, "collected_items", b.collected_items);
    field(w, "circle_range_mult", b.circle_range_mult);
    field(w, "circle_fire_speed_mult", b.circle_fire_speed_mult);
    field(w, "splash_damage", b.splash_damage);
    field(w, "cleave", b.cleave);
    field(w, "resource_rate_mult", b.resource_rate_mult);
    field(w, "health_regen", b.health_regen);
    field(w, "vision_mult", b.vision_mult);
    w.end_object();
}

void emit(JsonWriter& w, const ResourceNodeState& n) {
    w.begin_object();
    field(w, "x", n.x);
    field(w, "y", n.y);
    field(w, "richness", n.richness);
    field(w, "controlled_by", n.controlled_by);
    w.end_object();
}

void emit(JsonWriter& w, const DroppedItemState& d) {
    w.begin_object();
    field(w, "id", d.id);
    field(w, "x", d.x);
    field(w, "y", d.y);
    field(w, "kind_id", d.kind_id);
    field(w, "unit_type", d.unit_type);
    field(w, "value_f", d.value_f);
    field(w, "value_i", d.value_i);
    field(w, "rarity", d.rarity);
    w.end_object();
}

void emit(JsonWriter& w, const SpectatorBettingPlayer& p) {
    w.begin_object();
    field(w, "bankroll", p.bankroll);
    field(w, "committed", p.committed);
    field(w, "status", p.status);
    w.end_object();
}

void emit(JsonWriter& w, const SpectatorBettingState& b) {
    w.begin_object();
    field(w, "round", b.round);
    field(w, "pot", b.pot);
    field(w, "current_bet", b.current_bet);
    field(w, "action_index", b.action_index);
    field(w, "players", b.players);
    w.end_object();
}

void emit(JsonWriter& w, const PlayerMeta& m) {
    w.begin_object();
    field(w, "player_id", m.player_id);
    field(w, "team_id", m.team_id);
    field(w, "display_name", m.display_name);
    field(w, "player_type", m.player_type);
    w.end_object();
}

}  // namespace

std::string spectator_frame_json(const SpectatorFrame& f) {
    JsonWriter w;
    w.begin_object();
    field(w, "tick", f.tick);
    field(w, "entities", f.entities);
    field(w, "resources", f.resources);
    field(w, "events", f.events);
    field(w, "map_seed", f.map_seed);
    field(w, "num_players", f.num_players);
    field(w, "stars", f.stars);
    field(w, "player_buffs", f.player_buffs);
    field(w, "resource_nodes", f.resource_nodes);
    field(w, "dropped_items", f.dropped_items);
    field(w, "phase", f.phase);
    field(w, "betting", f.betting);
    field(w, "player_meta", f.player_meta);
    field(w, "player_bankrolls", f.player_bankrolls);
    w.end_object();
    return w.take();
}

}  // namespace quill
