// FogMemory: enemy buildings and stars the viewer has seen, drawn as ghosts once fog hides them.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "sim/entity.h"
#include "view/game_view.h"

namespace quill {

struct RememberedBuilding {
    Position pos;
    PlayerId owner = 0;
    BuildingKind kind = BuildingKind::Squarracks;
    friend bool operator==(const RememberedBuilding&, const RememberedBuilding&) = default;
};

struct RememberedStar {
    Position pos;
    StarTier tier = StarTier::Weak;
    friend bool operator==(const RememberedStar&, const RememberedStar&) = default;
};

// Keyed by entity id; an entry lives until its entity no longer exists and is overwritten
// whenever the entity is seen again. No decay.
struct FogMemory {
    std::map<uint32_t, RememberedBuilding> buildings;  // not owned by the viewer
    std::map<uint32_t, RememberedStar> stars;
};

// Records what stands in visible cells now (other seats' buildings, every star), then forgets
// entries whose entity is gone from the view, seen dying or not.
void update_fog_memory(FogMemory& memory, const GameView& view, std::span<const uint8_t> vis, PlayerId viewer);

}  // namespace quill
