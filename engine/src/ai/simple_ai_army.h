// The AI's army control: recruiting free units, retreat, the attack squad and the raid, home
// defence and the rally of idle units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ai/simple_ai_call.h"

namespace quill {

// Takes the n free units (taken[i] == 0) nearest to `point`, or all of them when fewer are
// free: marks them taken and returns their own-unit indices nearest first, equal squared
// distances in own-unit order. `scratch` is working storage.
std::vector<uint32_t> recruit_nearest(std::span<const Unit* const> own, std::vector<uint8_t>& taken, size_t n,
                                      Position point, std::vector<std::pair<uint32_t, float>>& scratch);

// recruit_nearest with 250,000 added to the squared distance of every unit not of the
// preferred type, so that type is taken first unless it is far away.
std::vector<uint32_t> recruit_type_prefer(std::span<const Unit* const> own, std::vector<uint8_t>& taken,
                                          size_t n, Position point,
                                          std::vector<std::pair<uint32_t, float>>& scratch,
                                          UnitType preferred);

// Where a Circle at `point` steps to get away from the nearest enemy Square or Triangle within
// 35 (boundary included; first of equals): 60 units straight away from it. None without one.
std::optional<Position> kite_pos(std::span<const Unit* const> enemies, Position point);

// Step 7: badly wounded units near an enemy retreat home; units fighting while attack-moving
// are left alone.
void retreat_wounded(AiCall& c, AiState& ai);
// Step 8: drops dead members, disbands both squads under a heavy threat at home, expires them.
void upkeep_squads(AiCall& c, AiState& ai);
// Step 9: the target a squad formed in this call would get (c.attack_target).
void choose_attack_target(AiCall& c);
// Step 10: orders of the attack squad's members, then of the raiders.
void order_squads(AiCall& c, AiState& ai);
// Step 11: free units near the base meet visible threats; too few are topped up by recruits.
void defend_home(AiCall& c, AiState& ai);
// Step 18: a new attack squad from the free units when there are enough of them.
void form_attack_squad(AiCall& c, AiState& ai);
// Step 19: a raid of six on the least defended visible enemy production building.
void form_raid(AiCall& c, AiState& ai);
// Step 20: free Circles kite, the others far from home walk back.
void rally_idle(AiCall& c, AiState& ai);

}  // namespace quill
