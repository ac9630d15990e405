// Which submitted commands a recording keeps.
#include "sim/recorded_commands.h"

#include <algorithm>
#include <type_traits>

#include "sim/economy.h"
#include "sim/game.h"

namespace quill {

namespace {

// The match's units by id, built once per batch: submissions come between ticks, when
// GameState::unit_index may be stale.
struct UnitsById {
    // Maps a unit id to its position in the vector `units` points at, so it must be rebuilt from
    // that same vector before any lookup or `find` returns the wrong unit.
    UnitIndex index;
    const std::vector<Unit>* units = nullptr;

    // An id missing from the index gives null, so callers treat an unknown id the same way as a
    // unit that cannot be acted on.
    const Unit* find(uint32_t id) const {
        const std::optional<size_t> i = index.find(id);
        return i ? &(*units)[*i] : nullptr;
    }
    // A unit that does not exist and a unit of another seat both give false, so a command naming
    // either is dropped.
    bool owns(PlayerId seat, uint32_t id) const {
        const Unit* u = find(id);
        return u != nullptr && u->owner == seat;
    }
};

// Scans every building and returns the first one with this id that the seat owns; an id held by
// another seat gives null, as an unknown id does.
const Building* own_building(const GameState& s, uint32_t id, PlayerId seat) {
    for (const Building& b : s.buildings)
        if (b.id == id && b.owner == seat) return &b;
    return nullptr;
}

// What the Commands phase looks for before it changes anything (apply_command).
bool names_something_to_act_on(const GameState& s, const UnitsById& units, const PlayerCommand& pc) {
    const PlayerId seat = pc.player;
    return std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            // AttackUnit comes before the generic `unit_id` branch because it also has a
            // `unit_id`, and its target needs its own checks: the attacker must be the seat's own,
            // and the target may be a foreign unit, a foreign building or any star.
            if constexpr (std::is_same_v<T, cmd::AttackUnit>) {
                if (!units.owns(seat, c.unit_id)) return false;
                if (const Unit* t = units.find(c.target_id); t != nullptr && t->owner != seat) return true;
                for (const Building& b : s.buildings)
                    if (b.id == c.target_id && b.owner != seat) return true;
                // Stars are matched by id alone, with no owner check, so any star is a valid
                // target.
                return std::any_of(s.stars.begin(), s.stars.end(), [&](const Star& st) { return st.id == c.target_id; });
            } else if constexpr (std::is_same_v<T, cmd::AttackGround>) {
                // AttackGround also has `unit_ids`, so it must precede the group branch; it is
                // kept only if at least one listed unit is the seat's Catapult, e.g. {100, 104}
                // passes because of 104.
                return std::any_of(c.unit_ids.begin(), c.unit_ids.end(), [&](uint32_t id) {
                    const Unit* u = units.find(id);
                    return u != nullptr && u->owner == seat && u->unit_type == UnitType::Catapult;
                });
            } else if constexpr (requires { c.unit_ids; }) {
                // Any other group command needs one own unit among its ids; `any_of` on an empty
                // list is false, so an empty group is dropped.
                return std::any_of(c.unit_ids.begin(), c.unit_ids.end(), [&](uint32_t id) { return units.owns(seat, id); });
            } else if constexpr (requires { c.unit_id; }) {
                return units.owns(seat, c.unit_id);
            } else if constexpr (std::is_same_v<T, cmd::ToggleSpawn>) {
                const Building* b = own_building(s, c.building_id, seat);
                return b != nullptr && is_production_building(b->kind);
            } else if constexpr (std::is_same_v<T, cmd::Upgrade>) {
                const Building* b = own_building(s, c.building_id, seat);
                // Kept only when `upgrade_base_price` gives a price for this building kind and
                // upgrade at level 0.
                return b != nullptr && upgrade_base_price(b->kind, c.upgrade, 0).has_value();
            } else if constexpr (std::is_same_v<T, cmd::SetSpawnType>) {
                const Building* b = own_building(s, c.building_id, seat);
                return b != nullptr && b->kind == BuildingKind::Squarracks;
            } else if constexpr (std::is_same_v<T, cmd::EliminatePlayer>) {
                return c.player == seat;
            } else {
                // The condition depends on T, so it fails only for a variant that no branch above
                // matched; adding a command type breaks the build until it gets a branch here.
                static_assert(!sizeof(T), "every command variant says what it acts on");
            }
        },
        pc.command.variant);
}

}  // namespace

std::vector<PlayerCommand> commands_worth_recording(const GameState& state, const std::vector<PlayerCommand>& batch,
                                                    RecordedOrderCount& count) {
    // A new tick starts every seat's count at zero, while later batches of the same tick add to
    // the counts already there.
    if (count.tick != state.tick_count) count = RecordedOrderCount{state.tick_count, {}};
    UnitsById units;
    // Rebuilt on each call from the current units, because the state's own index may be stale
    // between ticks.
    units.index.rebuild(state.units);
    units.units = &state.units;
    std::vector<PlayerCommand> kept;
    kept.reserve(batch.size());
    for (const PlayerCommand& c : batch) {
        // A seat outside the match is skipped before any counting, so it uses up no budget.
        if (!has_valid_seat(c)) continue;
        // Commands that are not orders draw on no budget and go straight to the target check.
        if (is_order_command(c.command)) {
            // Counted before the check, as the Commands phase counts.
            if (count.orders[c.player] >= ORDER_BUDGET_PER_TICK) continue;
            count.orders[c.player] += 1;
        }
        // Kept commands stay in submission order, which the replay needs to meet the same budget
        // counts.
        if (names_something_to_act_on(state, units, c)) kept.push_back(c);
    }
    return kept;
}

}  // namespace quill
