// Seat colours, taken through the seat map so a player keeps its lobby seat's colour.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/color.h"
#include "sim/entity.h"

namespace quill {

inline constexpr std::array<Color, 8> PLAYER_COLORS{{
    {0.235f, 0.549f, 1.0f, 1.0f},   // blue
    {1.0f, 0.275f, 0.275f, 1.0f},   // red
    {0.2f, 0.8f, 0.2f, 1.0f},       // green
    {1.0f, 0.9f, 0.2f, 1.0f},       // yellow
    {0.7f, 0.3f, 0.9f, 1.0f},       // purple
    {1.0f, 0.55f, 0.1f, 1.0f},      // orange
    {0.2f, 0.85f, 0.85f, 1.0f},     // cyan
    {0.6f, 0.6f, 0.6f, 1.0f},       // grey
}};

// Darker shades for the Hematite building body, same order.
inline constexpr std::array<Color, 8> PLAYER_COLORS_DARK{{
    {0.157f, 0.314f, 0.627f, 1.0f},
    {0.627f, 0.157f, 0.157f, 1.0f},
    {0.12f, 0.45f, 0.12f, 1.0f},
    {0.55f, 0.5f, 0.12f, 1.0f},
    {0.4f, 0.17f, 0.5f, 1.0f},
    {0.55f, 0.3f, 0.06f, 1.0f},
    {0.12f, 0.45f, 0.45f, 1.0f},
    {0.35f, 0.35f, 0.35f, 1.0f},
}};

// Match player id -> lobby seat (`player_session_indices`); absent after a quick start.
using SeatMap = std::optional<std::vector<uint64_t>>;

// The colour index of a player: its lobby seat where the seat map covers it, else the id
// itself; any value folds into the table by & 7.
constexpr size_t seat_color_index(uint32_t player, const SeatMap& seat_map) {
    const uint64_t seat = (seat_map && player < seat_map->size()) ? (*seat_map)[player] : player;
    return static_cast<size_t>(seat & 7u);
}
constexpr Color player_color(uint32_t player, const SeatMap& seat_map) {
    return PLAYER_COLORS[seat_color_index(player, seat_map)];
}
constexpr Color player_color_dark(uint32_t player, const SeatMap& seat_map) {
    return PLAYER_COLORS_DARK[seat_color_index(player, seat_map)];
}

}  // namespace quill
