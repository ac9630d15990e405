// Small hand-drawn maps for the world tests: one character per cell, one string per row.
#pragma once

#include <cstdint>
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

// A bare terrain grid: '.' Flat, 'h' HighGround, 'M' Mountain, 'r' Ramp; the first string is row 0.
// The letters differ from ascii_map's so the map and mapgen tables stay readable as written.
inline TerrainGrid make_tiles(const std::vector<std::string>& art) {
    TerrainGrid tiles;
    for (const std::string& line : art) {
        std::vector<Terrain> row;
        for (char c : line) {
            row.push_back(c == 'h'   ? Terrain::HighGround
                          : c == 'M' ? Terrain::Mountain
                          : c == 'r' ? Terrain::Ramp
                                     : Terrain::Flat);
        }
        tiles.push_back(row);
    }
    return tiles;
}

// The inverse of make_tiles, so a test can compare a whole grid as art.
inline std::vector<std::string> draw_tiles(const TerrainGrid& tiles) {
    std::vector<std::string> art;
    for (const auto& row : tiles) {
        std::string line;
        for (Terrain t : row) {
            line += t == Terrain::HighGround ? 'h'
                    : t == Terrain::Mountain ? 'M'
                    : t == Terrain::Ramp     ? 'r'
                                             : '.';
        }
        art.push_back(line);
    }
    return art;
}

// An open map of cols x rows Flat cells.
inline GameMap open_map(size_t cols, size_t rows) {
    return ascii_map(std::vector<std::string>(rows, std::string(cols, '.')));
}

// A small deterministic generator for randomised map tests (not the match's ChaCha8).
struct TestRng {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }
    // In [0, 1), on a 2^-24 lattice.
    float unit() { return static_cast<float>(next() & 0xffffffu) / 16777216.0f; }
};

// cols x rows cells: Mountains with the given percentage, a few HighGround cells, and building
// obstacles (on any terrain) with their own percentage.
inline GameMap random_map(TestRng& rng, size_t cols, size_t rows, uint32_t mountain_pct, uint32_t obstacle_pct) {
    GameMap map = open_map(cols, rows);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < cols; ++x) {
            const uint32_t d = rng.below(100);
            if (d < mountain_pct) map.tiles[y][x] = Terrain::Mountain;
            else if (d < mountain_pct + 5) map.tiles[y][x] = Terrain::HighGround;
            if (rng.below(100) < obstacle_pct) map.building_obstacles[y * cols + x] = true;
        }
    return map;
}

}  // namespace quill::test
