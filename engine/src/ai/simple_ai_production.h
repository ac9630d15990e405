// The AI's economy steps: which unit types to produce, the healing aura, and upgrades.
#pragma once

#include <cstdint>

#include "ai/simple_ai_call.h"

namespace quill {

// Price of the next level as the AI reckons it (base cost x (level + 1)); the engine charges
// the real price. HealingAura is not priced this way and answers 0.
int64_t ai_upgrade_cost(UpgradeType upgrade, uint32_t level);

// Step 3: settles the preferred and secondary unit types (updating ai.unit_choice after the
// opening) and switches each production building on or off to match the allowed kinds.
void settle_production(AiCall& c, AiState& ai);

// Step 4: the healing aura on the first Hematite once enough units are hurt.
void check_healing_aura(AiCall& c);

// Step 5: upgrades, the rich walk or one row of the build order. The caller skips it while behind.
void buy_upgrades(AiCall& c);

}  // namespace quill
