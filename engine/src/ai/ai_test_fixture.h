// Small hand-built matches for the built-in AI's tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <initializer_list>
#include <span>
#include <vector>

#include "ai/simple_ai.h"
#include "ai/simple_ai_call.h"
#include "sim/command.h"
#include "sim/game.h"
#include "sim/state_test_fixture.h"

namespace quill::ai_test {

using test::bits;

// Seat 0's and seat 1's bases in the tests' matches.
inline constexpr Position BASE0{400.0f, 400.0f};
inline constexpr Position BASE1{2100.0f, 2100.0f};

// A flat 2,500 x 2,500 match with these bases (one seat each) and nothing on it: no
// buildings, units, stars, items or nodes; 200 Hematite per seat.
inline GameState bare_state(std::initializer_list<Position> bases, uint32_t tick = 400) {
    GameState s = test::make_state(test::flat_map(bases));
    s.buildings.clear();
    s.units.clear();
    s.stars.clear();
    s.dropped_items.clear();
    s.num_players = static_cast<uint32_t>(s.map.bases.size());
    s.tick_count = tick;
    s.buildings_dirty = true;
    s.next_entity_id = 1000;
    return s;
}

// Seat 0 at (400, 400), seat 1 at (2100, 2100).
inline GameState two_seats(uint32_t tick = 400) { return bare_state({{400.0f, 400.0f}, {2100.0f, 2100.0f}}, tick); }

// Adds a unit with full base hp (or the given hp) and returns its id.
inline uint32_t add_unit(GameState& s, UnitType type, PlayerId owner, Position pos, int32_t hp = -1) {
    const uint32_t id = s.next_entity_id++;
    s.units.push_back(make_unit(id, type, owner, pos, hp < 0 ? unit_stats(type).max_hp : hp, 0.0f));
    return id;
}

inline void add_units(GameState& s, uint32_t n, UnitType type, PlayerId owner, Position pos) {
    for (uint32_t i = 0; i < n; ++i) add_unit(s, type, owner, pos);
}

inline uint32_t add_building(GameState& s, BuildingKind kind, PlayerId owner, Position pos, bool spawning = false) {
    Building b;
    b.pos = pos;
    b.id = s.next_entity_id++;
    b.hp = building_max_hp(kind);
    b.owner = owner;
    b.kind = kind;
    b.spawn_active = spawning;
    s.buildings.push_back(b);
    s.buildings_dirty = true;
    return b.id;
}

inline uint32_t add_star(GameState& s, StarTier tier, Position pos) {
    const uint32_t id = s.next_entity_id++;
    s.stars.push_back(make_star(id, pos, tier));
    return id;
}

inline Unit& unit_by_id(GameState& s, uint32_t id) {
    for (Unit& u : s.units)
        if (u.id == id) return u;
    return s.units.front();
}

// A fog grid of the map's size, all visible or all hidden.
inline std::vector<uint8_t> fog_grid(const GameState& s, uint8_t value) {
    return std::vector<uint8_t>(static_cast<size_t>(s.map.cols * s.map.rows), value);
}

// An acting call over the given grid with the taken flags cleared (steps 2 and 6).
inline AiCall begin_call(const GameState& s, PlayerId seat, std::span<const uint8_t> fog, AiState& ai) {
    AiCall c = make_ai_call(s, seat, fog, ai);
    ai.taken.assign(c.own_units.size(), 0);
    return c;
}

// Commands built tersely for the expectations.
inline PlayerCommand move(PlayerId seat, uint32_t id, Position p) { return {seat, Command::MoveUnit{id, p}}; }
inline PlayerCommand attack_move(PlayerId seat, uint32_t id, Position p) { return {seat, Command::AttackMove{id, p}}; }
inline PlayerCommand attack_unit(PlayerId seat, uint32_t id, uint32_t target) {
    return {seat, Command::AttackUnit{id, target}};
}
inline PlayerCommand toggle(PlayerId seat, uint32_t id, bool on) { return {seat, Command::ToggleSpawn{id, on}}; }
inline PlayerCommand upgrade(PlayerId seat, uint32_t id, UpgradeType u) { return {seat, Command::Upgrade{id, u}}; }

// Ids of the units in own-unit order at the given indices.
inline std::vector<uint32_t> ids_at(const AiCall& c, const std::vector<uint32_t>& indices) {
    std::vector<uint32_t> out;
    for (const uint32_t i : indices) out.push_back(c.own_units[i]->id);
    return out;
}

// One line per command, floats with nine significant digits (exact for f32), so that a
// failing comparison shows which order differs.
inline std::string text(const PlayerCommand& pc) {
    char buf[128];
    const Command& c = pc.command;
    if (const auto* m = c.get_if<Command::MoveUnit>())
        std::snprintf(buf, sizeof buf, "p%u Move %u (%.9g, %.9g)", pc.player, m->unit_id, m->target.x, m->target.y);
    else if (const auto* a = c.get_if<Command::AttackMove>())
        std::snprintf(buf, sizeof buf, "p%u AttackMove %u (%.9g, %.9g)", pc.player, a->unit_id, a->target.x,
                      a->target.y);
    else if (const auto* u = c.get_if<Command::AttackUnit>())
        std::snprintf(buf, sizeof buf, "p%u AttackUnit %u -> %u", pc.player, u->unit_id, u->target_id);
    else if (const auto* t = c.get_if<Command::ToggleSpawn>())
        std::snprintf(buf, sizeof buf, "p%u ToggleSpawn %u %s", pc.player, t->building_id, t->on ? "on" : "off");
    else if (const auto* g = c.get_if<Command::Upgrade>())
        std::snprintf(buf, sizeof buf, "p%u Upgrade %u %s", pc.player, g->building_id,
                      std::string(upgrade_type_name(g->upgrade)).c_str());
    else
        std::snprintf(buf, sizeof buf, "p%u %s", pc.player, std::string(command_name(c)).c_str());
    return buf;
}

inline std::vector<std::string> texts(const std::vector<PlayerCommand>& cmds) {
    std::vector<std::string> out;
    for (const PlayerCommand& pc : cmds) out.push_back(text(pc));
    return out;
}

inline uint32_t taken_count(const AiState& ai) {
    uint32_t n = 0;
    for (const uint8_t t : ai.taken) n += t != 0 ? 1 : 0;
    return n;
}

}  // namespace quill::ai_test
