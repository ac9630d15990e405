// The records the server's control messages build: starting items, the mulligan, a betting round.
#include "network/net_states.h"

#include <utility>

namespace quill {

StartingItem starting_item_from_wire(const StartingItemWire& w) {
    StartingItem s;
    const ItemKindId id = w.kind_id < ITEM_KIND_COUNT ? static_cast<ItemKindId>(w.kind_id) : ItemKindId::ExtraProjectile;
    s.kind.id = id;
    // Only the kinds that name a unit type keep one; the others leave it at Square, unused.
    if (item_has_unit_type(id)) {
        s.kind.unit_type = w.unit_type == 1 ? UnitType::Circle : w.unit_type == 2 ? UnitType::Triangle : UnitType::Square;
    }
    if (item_has_float_value(id)) s.kind.value_f = w.value_f;
    if (item_has_int_value(id)) s.kind.value_i = w.value_i;
    s.rarity = w.rarity < ITEM_RARITY_COUNT ? static_cast<ItemRarity>(w.rarity) : ItemRarity::Common;
    return s;
}

std::vector<StartingItem> starting_items_from_wire(const std::vector<StartingItemWire>& items) {
    std::vector<StartingItem> out;
    out.reserve(items.size());
    for (const StartingItemWire& w : items) out.push_back(starting_item_from_wire(w));
    return out;
}

void append_bet_log(NetBettingState& round, std::string line) {
    if (round.log.size() >= BETTING_LOG_MAX_LINES) round.log.erase(round.log.begin());
    round.log.push_back(std::move(line));
}

std::string seat_label(uint8_t seat) { return "P" + std::to_string(int{seat} + 1); }

}  // namespace quill
