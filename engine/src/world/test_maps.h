// Small hand-drawn maps for the world tests: one character per cell, one string per row.
#pragma once

#include <string>
#include <vector>

#include "world/map.h"

namespace quill::test {

// '.' Flat, 'H' HighGround, 'R' Ramp, '#' Mountain, 'b' Flat blocked by a building.
inline GameMap ascii_map(const std::vector<std::string>& rows) {
    GameMap map;
    map.rows = rows.size();
    map.cols = rows.empty() ? 0 : rows[0].size();
    map.cell_size = 20.0f;
    map.width = static_cast<float>(map.cols) * 20.0f;
    map.height = static_cast<float>(map.rows) * 20.0f;
    map.building_obstacles.assign(map.cols * map.rows, false);
    for (size_t y = 0; y < map.rows; ++y) {
        std::vector<Terrain> row;
        for (size_t x = 0; x < map.cols; ++x) {
            const char c = rows[y][x];
            row.push_back(c == '#' ? Terrain::Mountain
                          : c == 'H' ? Terrain::HighGround
                          : c == 'R' ? Terrain::Ramp
                                     : Terrain::Flat);
            if (c == 'b') map.building_obstacles[y * map.cols + x] = true;
        }
        map.tiles.push_back(row);
    }
    return map;
}

// An open map of cols x rows Flat cells.
inline GameMap open_map(size_t cols, size_t rows) {
    return ascii_map(std::vector<std::string>(rows, std::string(cols, '.')));
}

}  // namespace quill::test
