// The AI's map work: the scout's patrol, item pick-up, holding, mining and capturing resource
// nodes, and star hunts.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ai/simple_ai_call.h"

namespace quill {

// The four patrol waypoints: east, south, west and north of the map centre, 0.35 of the map away.
std::array<Position, 4> patrol_waypoints(const AiCall& c);

// One resource node as the seat ranks it for mining and capturing.
struct RankedNode {
    uint32_t node = 0;      // index into the map's resource nodes
    float distance = 0.0f;  // from the base
    uint32_t staff = 0;     // own units within 96, taken or not
    uint32_t desired = 2;   // 4 when another seat controls it
};

// Every node of the map, nearest to the base first (stable).
std::vector<RankedNode> rank_nodes(const AiCall& c);

// Step 12: keeps the scout walking its waypoints, or picks a new one when there are units to spare.
void patrol_scout(AiCall& c, AiState& ai);
// Step 13: sends the nearest free unit to each safe item near home, three at most.
void fetch_items(AiCall& c, AiState& ai);
// Step 14: units on a node, or walking to one, are left alone.
void hold_nodes(AiCall& c, AiState& ai);
// Step 15: tops up node staff within the miner budget, best nodes first.
void staff_miners(AiCall& c, AiState& ai, std::vector<RankedNode>& ranking);
// Step 16: one free unit each to nodes the seat does not hold and has nobody near, four at most.
void capture_nodes(AiCall& c, AiState& ai, const std::vector<RankedNode>& ranking);
// Step 17: squads for the stars near home, sized by tier and by how many units are spare.
void hunt_stars(AiCall& c, AiState& ai);

}  // namespace quill
