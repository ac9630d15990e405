// Per-tick damage accumulators and firing lists shared by the Projectiles and Combat phases.
#include "sim/combat_scratch.h"

namespace quill {

void CombatScratch::prepare(size_t unit_count, size_t building_count, size_t star_count) {
    // assign() reuses capacity: no allocation once the lists have grown to the match's size.
    unit_damage.assign(unit_count, 0);
    melee_struck.assign(unit_count, 0);
    melee_targets.assign(unit_count, MeleeTarget{});
    building_damage.assign(building_count, 0);
    star_damage.assign(star_count, 0);
    star_last_attacker.assign(star_count, std::nullopt);
    cleave_swings.clear();
    circle_shots.clear();
    catapult_shots.clear();
    tower_shots.clear();
    any_focus_target = false;
}

}  // namespace quill
