// Hematite in and out: node income, production paid step by step, and upgrade purchases.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/entity.h"

namespace quill {

struct GameState;

// Base production time of one unit, before SpawnRate levels and items.
inline constexpr uint32_t SPAWN_TICKS = 48;
inline constexpr uint32_t CATAPULT_SPAWN_TICKS = 288;
inline constexpr uint32_t MIN_SPAWN_TICKS = 30;
inline constexpr int32_t HEALING_AURA_PRICE = 500;

// Adds a signed amount to a seat's stock, clamped to the i32 range: cost multipliers, buffs
// and incomes may come from replay files, where a 32-bit sum could overflow.
int32_t add_resources(int32_t stock, int64_t delta);

// ceil(cost_mult x 3) in f32, saturated: paid on every odd production step, refunded per
// two steps when production is switched off.
int32_t production_step_price(float cost_mult);

// What a production building makes: its spawn_type when set, else its own kind's unit.
// Only meaningful for Squarracks, Circhery and Triables.
UnitType produced_unit_type(const Building& building);

// Progress a building needs for its next unit: max(30, spawn_interval / spawn_rate_mult).
uint32_t spawn_threshold(const Building& building, const PlayerBuffs& owner_buffs);

// Income of one seat this income tick (0 without a production building); 64-bit so that
// file-provided base incomes and multipliers cannot overflow.
int64_t seat_income(const GameState& state, PlayerId seat);
// Income phase; the tick calls it on even ticks only.
void pay_income(GameState& state);
// Spawning phase: production steps, payments and new units appended in building order.
void run_spawning(GameState& state);

// What each level of an upgrade adds to its price: level n costs (n + 1) times this. 0 for
// HealingAura, which has the one flat HEALING_AURA_PRICE.
int64_t upgrade_price_per_level(UpgradeType upgrade);
// Price of the next level before the seat's multiplier, or nothing when the building kind
// does not offer that upgrade (or a second HealingAura).
std::optional<int32_t> upgrade_base_price(BuildingKind kind, UpgradeType upgrade, uint32_t level);
// Buys one level at the seat's own building when allowed and affordable; false otherwise
// (nothing changes then).
bool buy_upgrade(GameState& state, PlayerId seat, uint32_t building_id, UpgradeType upgrade);

}  // namespace quill
