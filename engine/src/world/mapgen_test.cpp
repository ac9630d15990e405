// Map generation steps on small grids, and whole generated maps checked against their invariants.
#include "world/mapgen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "core/f32.h"
#include "core/sanitized_test_fixture.h"
#include "sim/scenario_preset.h"
#include "world/map.h"
#include "world/test_maps.h"

namespace quill {
namespace {

using test::draw_tiles;
using test::make_tiles;

// '#' set, '.' clear; the first string is row 0.
MaskGrid make_mask(const std::vector<std::string>& art) {
    // The width is taken from the first string; an empty list gives a 0 x 0 mask.
    MaskGrid g = MaskGrid::make(art.empty() ? 0 : art[0].size(), art.size());
    for (uint64_t y = 0; y < g.rows; ++y) {
        for (uint64_t x = 0; x < g.cols; ++x) g.set(x, y, art[y][x] == '#');
    }
    return g;
}

// Inverse of make_mask, so masks can be compared as pictures.
std::vector<std::string> draw_mask(const MaskGrid& g) {
    std::vector<std::string> art;
    for (uint64_t y = 0; y < g.rows; ++y) {
        std::string line;
        for (uint64_t x = 0; x < g.cols; ++x) line += g.at(x, y) ? '#' : '.';
        art.push_back(line);
    }
    return art;
}

// An rng advanced by count draws from [0, range); compared with == against the rng a step used, it
// checks how many draws that step took and of what range.
ChaCha8Rng after_draws(uint64_t seed, uint64_t count, uint32_t range) {
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(seed);
    for (uint64_t i = 0; i < count; ++i) rng.gen_range_u32(0, range);
    return rng;
}

// The automaton written out plainly, to compare the windowed sums against.
MaskGrid smooth_by_hand(const MaskGrid& g, int32_t r, uint32_t born, uint32_t survive) {
    MaskGrid out = g;
    for (int64_t y = 0; y < static_cast<int64_t>(g.rows); ++y) {
        for (int64_t x = 0; x < static_cast<int64_t>(g.cols); ++x) {
            uint32_t n = 0;
            for (int64_t dy = -r; dy <= r; ++dy) {
                for (int64_t dx = -r; dx <= r; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    if (cell_in_grid(x + dx, y + dy, g.cols, g.rows) && g.at(x + dx, y + dy)) n += 1;
                }
            }
            out.set(x, y, n >= born || (g.at(x, y) && n >= survive));
        }
    }
    return out;
}

// 0.55 × 24 = 13.2 gives 13 and 0.45 × 8 = 3.6 gives 4; 1e30 saturates to UINT32_MAX.
TEST(MapgenThreshold, RoundsHalfAwayAndStaysAtLeastOne) {
    const struct { float frac, k; uint32_t want; } cases[] = {
        {0.55f, 24.0f, 13}, {0.45f, 24.0f, 11}, {0.55f, 8.0f, 4}, {0.45f, 8.0f, 4},
        {0.5f, 5.0f, 3},    // 2.5 rounds away from zero
        {0.5f, 3.0f, 2},    // 1.5
        {0.1f, 4.0f, 1},    // 0.4 rounds to 0, raised to 1
        {0.9f, 0.0f, 1},    // kernel radius 0
        {-3.0f, 24.0f, 1},
        {1e30f, 24.0f, UINT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 24.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.frac << " x " << c.k);
        EXPECT_EQ(automaton_threshold(c.frac, c.k), c.want);
    }
}

TEST(MapgenSeed, DrawsOncePerCellWhateverTheScatter) {
    // A scatter of 1000 sets every cell but still takes one draw each.
    for (uint32_t scatter : {0u, 44u, 100u, 1000u}) {
        SCOPED_TRACE(scatter);
        MaskGrid g = MaskGrid::make(7, 5);
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(11);
        seed_mask(g, scatter, rng);
        // 35 draws, one for each cell of the 7 x 5 grid.
        EXPECT_EQ(rng, after_draws(11, 35, 100));
        ChaCha8Rng replay = ChaCha8Rng::seed_from_u64(11);
        for (uint64_t y = 0; y < 5; ++y) {
            // Replays the draws in row-major order to check each cell's value.
            for (uint64_t x = 0; x < 7; ++x) EXPECT_EQ(g.at(x, y), replay.gen_range_u32(0, 100) < scatter);
        }
    }
}

TEST(MapgenSmooth, MatchesTheNeighbourCountRule) {
    // Radius 0 and radius 200, wider than the 23 x 17 grid, test the edge clamping.
    const struct { int32_t r; uint32_t born, survive; } cases[] = {
        {1, 5, 4}, {1, 4, 4}, {2, 13, 11}, {2, 1, 1}, {0, 1, 1}, {3, 20, 30}, {9, 100, 60},
        {200, 500, 400},  // wider than the grid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "r=" << c.r << " born=" << c.born);
        MaskGrid g = MaskGrid::make(23, 17);
        // A different seed per case gives each case its own scatter.
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(static_cast<uint64_t>(c.r) * 7 + c.born);
        seed_mask(g, 45, rng);
        const MaskGrid want = smooth_by_hand(g, c.r, c.born, c.survive);
        smooth_mask(g, c.r, c.born, c.survive);
        EXPECT_EQ(draw_mask(g), draw_mask(want));
    }
}

// A negative radius clears the grid before any sums are built, whatever the thresholds.
TEST(MapgenSmooth, NegativeRadiusClearsTheGrid) {
    MaskGrid g = make_mask({"###", "###"});
    smooth_mask(g, -1, 1, 1);
    EXPECT_EQ(draw_mask(g), (std::vector<std::string>{"...", "..."}));
}

TEST(MapgenBlobs, RemovesFourConnectedGroupsBelowTheMinimum) {
    // Four groups: three cells in the top-left corner, two at column 3, and lone cells at (4, 0)
    // and (0, 3).
    const std::vector<std::string> start = {
        "##..#",
        "#..#.",
        "...#.",
        "#....",
    };
    // Minimum 2 drops the two lone cells, 3 also drops the pair, 4 also drops the three-cell
    // group; 0 and 1 change nothing.
    const struct { uint64_t min; std::vector<std::string> want; } cases[] = {
        {0, start},
        {1, start},
        {2, {"##...", "#..#.", "...#.", "....."}},  // a diagonal touch does not join
        {3, {"##...", "#....", ".....", "....."}},
        {4, {".....", ".....", ".....", "....."}},
        {UINT64_MAX, {".....", ".....", ".....", "....."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.min);
        MaskGrid g = make_mask(start);
        remove_small_blobs(g, c.min);
        EXPECT_EQ(draw_mask(g), c.want);
    }
}

// Three set cells with targets of 3 and 4: both calls return before drawing.
TEST(MapgenTrim, NoDrawsWhenAlreadySmallEnough) {
    MaskGrid g = make_mask({"##.", ".#."});
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(3);
    trim_to_coverage(g, 3, rng);
    trim_to_coverage(g, 4, rng);
    EXPECT_EQ(rng, ChaCha8Rng::seed_from_u64(3));
    EXPECT_EQ(draw_mask(g), (std::vector<std::string>{"##.", ".#."}));
}

TEST(MapgenTrim, TakesCellsWithFewestNeighboursFirst) {
    // The lone cell has 0 neighbours, the tail cell 1; the 3x3 block's cells 3 to 8
    // (the tail touches one corner). Keys are n * 1000 + draw, so counts decide first.
    const std::vector<std::string> start = {
        "###....",
        "###....",
        "###....",
        "...#...",
        "......#",
    };
    // Eleven set cells. Target 10 drops the lone cell, whose key is below 1000; target 9 also
    // drops the tail, whose key lies in [1000, 2000), below every block cell's 3000 or more.
    const struct { uint64_t target; std::vector<std::string> want; } cases[] = {
        {10, {"###....", "###....", "###....", "...#...", "......."}},
        {9, {"###....", "###....", "###....", ".......", "......."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        MaskGrid g = make_mask(start);
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(5);
        trim_to_coverage(g, c.target, rng);
        EXPECT_EQ(draw_mask(g), c.want);
        // Eleven draws, one per set cell, whatever the target.
        EXPECT_EQ(rng, after_draws(5, 11, 1000));  // one draw per set cell
    }
}

TEST(MapgenTrim, LeavesExactlyTheTargetCount) {
    // Target 0 clears everything and 299 clears a single cell.
    for (uint64_t target : {0u, 1u, 150u, 299u}) {
        SCOPED_TRACE(target);
        MaskGrid g = MaskGrid::make(30, 20);
        ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(target);
        seed_mask(g, 70, rng);
        // More than 299 set cells, so every target in the loop trims.
        ASSERT_GT(g.count(), 299u);
        trim_to_coverage(g, target, rng);
        EXPECT_EQ(g.count(), target);
    }
}

TEST(MapgenCoverage, TrimsHalfwayThenToTarget) {
    // 1,000 of 2,500 cells set, 24% gives a target of 600: the first call draws 1,000
    // times and leaves 800, the second draws 800 times and leaves 600.
    MaskGrid g = MaskGrid::make(50, 50);
    for (uint64_t i = 0; i < 1000; ++i) g.cells[i] = 1;
    ChaCha8Rng rng = ChaCha8Rng::seed_from_u64(9);
    limit_coverage(g, 24, rng);
    // 1800 draws: 1000 in the first trim and 800 in the second.
    EXPECT_EQ(rng, after_draws(9, 1800, 1000));
    // Blob removal after the trims can drop a few more cells, so the count is bounded below, not
    // fixed.
    EXPECT_LE(g.count(), 600u);
    EXPECT_GE(g.count(), 500u);

    // 1,000 cells and a target of 999 (90% of 1,110): the halfway target is 999 too, so
    // the first call draws 1,000 times and the second draws nothing.
    MaskGrid h = MaskGrid::make(1110, 1);
    for (uint64_t i = 0; i < 1000; ++i) h.cells[i] = 1;
    ChaCha8Rng rng2 = ChaCha8Rng::seed_from_u64(9);
    limit_coverage(h, 90, rng2);
    EXPECT_EQ(rng2, after_draws(9, 1000, 1000));
    EXPECT_LE(h.count(), 999u);
    EXPECT_GE(h.count(), 990u);

    // An absent percentage leaves the grid alone, small groups included, and draws nothing.
    MaskGrid lone = make_mask({"#.#", "..."});
    ChaCha8Rng rng3 = ChaCha8Rng::seed_from_u64(9);
    limit_coverage(lone, std::nullopt, rng3);
    EXPECT_EQ(draw_mask(lone), (std::vector<std::string>{"#.#", "..."}));
    EXPECT_EQ(rng3, ChaCha8Rng::seed_from_u64(9));
    // A present percentage above 100 never trims but still drops groups under 3 cells.
    limit_coverage(lone, 500, rng3);
    EXPECT_EQ(draw_mask(lone), (std::vector<std::string>{"...", "..."}));
    EXPECT_EQ(rng3, ChaCha8Rng::seed_from_u64(9));
}

TEST(MapgenConnect, CarvesAThreeWideCorridorToAnEnclosedBase) {
    // Row 2 walls off the top rows; the pocket in rows 4 and 5 is reachable only through
    // mountains.
    TerrainGrid tiles = make_tiles({
        "..........",
        "..h.......",
        "MMMMMMMMMM",
        "MMMMMMMMMM",
        "MMMhhMMMMM",
        "MMM..MMMMM",
        "MMMMMMMMMM",
    });
    // Base 0 is in cell (0, 0) in the open rows; base 1 is in cell (3, 5) inside the pocket.
    const std::vector<Position> bases = {{10.0f, 10.0f}, {70.0f, 110.0f}};
    connect_bases(tiles, 10, 7, bases);
    // The sources are row 1 (beside row 2's mountains); the search fans out a row at a
    // time and first meets the pocket at (3, 4) from (3, 3), so the corridor runs down
    // column 3 from the source (3, 1) and flattens the hills it crosses.
    EXPECT_EQ(draw_tiles(tiles), (std::vector<std::string>{
                                     "..........",
                                     "..........",
                                     "MM...MMMMM",
                                     "MM...MMMMM",
                                     "MM...MMMMM",
                                     "MM...MMMMM",
                                     "MMMMMMMMMM",
                                 }));
    // Flood fill from base 0's cell shows the pocket is now reached.
    const CellGrid reach = GameMap::flood_fill(tiles, 10, 7, 0, 0);
    EXPECT_TRUE(reach[5][3]);
}

TEST(MapgenConnect, NeighbourOrderDecidesBetweenEqualPaths) {
    // Base 0 sits in a one-cell pocket, so it is the only source; the region of base 1 is
    // equally far in several directions and the search order picks the corridor.
    const struct {
        const char* name;
        std::vector<std::string> art;
        Position base0;
        std::vector<std::string> want;
    } cases[] = {
        {"right before left",
         {".......", ".MMMMM.", ".MMMMM.", ".MM.MM.", ".MMMMM.", ".MMMMM.", "......."},
         {70.0f, 70.0f},
         {".......", ".MMMMM.", ".M.....", ".M.....", ".M.....", ".MMMMM.", "......."}},
        {"down before up",
         {"...........", ".MMMMMMMMM.", ".MMMMMMMMM.", ".MMMM.MMMM.", ".MMMMMMMMM.",
          ".MMMMMMMMM.", "..........."},
         {110.0f, 70.0f},
         {"...........", ".MMMMMMMMM.", ".MMM...MMM.", ".MMM...MMM.", ".MMM...MMM.",
          ".MMM...MMM.", "..........."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainGrid tiles = make_tiles(c.art);
        // cols and rows come from the picture; base 0 is the pocket, base 1 the corner.
        connect_bases(tiles, c.art[0].size(), c.art.size(), {c.base0, {10.0f, 10.0f}});
        EXPECT_EQ(draw_tiles(tiles), c.want);
    }
}

TEST(MapgenConnect, SkipsConnectedAndMountainBasesAndGoesOn) {
    // The bases lie in cells (0, 0), (0, 2), (4, 0) and (2, 4); cell (4, 0) is a mountain.
    TerrainGrid tiles = make_tiles({
        "....M",
        "MMM.M",
        "....M",
        "MMMMM",
        "MM.MM",
    });
    // Base 1 is reachable around the wall; base 2 sits on a mountain (nothing to reach);
    // base 3 is walled in and still gets its corridor.
    const std::vector<Position> bases = {
        {10.0f, 10.0f}, {10.0f, 50.0f}, {90.0f, 10.0f}, {50.0f, 90.0f}};
    // Base 1 is reached through column 3 and base 2's empty region is skipped, yet base 3 is still
    // connected afterwards.
    connect_bases(tiles, 5, 5, bases);
    // The search meets base 3's cell from (2, 3), reached from the source (2, 2).
    EXPECT_EQ(draw_tiles(tiles), (std::vector<std::string>{
                                     "....M",
                                     "M...M",
                                     "....M",
                                     "M...M",
                                     "M...M",
                                 }));
}

TEST(MapgenRamps, FlatCellsBesideHillsBecomeRamps) {
    // The mountain at (4, 3) touches the hill at (5, 4) but stays Mountain; the flat cells (5, 3)
    // and (4, 4) become ramps through the same hill.
    TerrainGrid tiles = make_tiles({
        "......",
        ".h....",
        "......",
        "....M.",
        ".....h",
    });
    mark_ramps(tiles, 6, 5);
    EXPECT_EQ(draw_tiles(tiles), (std::vector<std::string>{
                                     "rrr...",
                                     "rhr...",
                                     "rrr...",
                                     "....Mr",
                                     "....rh",
                                 }));
}

// FNV-1a 64 over terrain, nodes (richness bits too), star spawns and bases.
uint64_t map_hash(const GameMap& m) {
    // Multi-byte values are hashed low byte first; floats by their bit pattern, so -0.0 and 0.0
    // hash differently; cols and rows are cut to 32 bits.
    uint64_t h = 0xcbf29ce484222325ULL;
    const auto byte = [&](uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ULL;
    };
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) byte(static_cast<uint8_t>(v >> (8 * i)));
    };
    const auto f32 = [&](float v) { u32(std::bit_cast<uint32_t>(v)); };
    u32(static_cast<uint32_t>(m.cols));
    u32(static_cast<uint32_t>(m.rows));
    for (const auto& row : m.tiles) {
        for (Terrain t : row) byte(static_cast<uint8_t>(t));
    }
    u32(static_cast<uint32_t>(m.resource_nodes.size()));
    for (const ResourceNode& n : m.resource_nodes) {
        f32(n.pos.x);
        f32(n.pos.y);
        f32(n.richness);
    }
    u32(static_cast<uint32_t>(m.star_spawns.size()));
    for (const StarSpawn& s : m.star_spawns) {
        f32(s.pos.x);
        f32(s.pos.y);
        byte(static_cast<uint8_t>(s.tier));
    }
    u32(static_cast<uint32_t>(m.bases.size()));
    for (const Position& b : m.bases) {
        f32(b.x);
        f32(b.y);
    }
    return h;
}

// A 2500 x 2500 world, which gives a 125 x 125 grid.
GameMap generate(uint64_t seed, uint64_t players, const TerrainGenConfig& cfg) {
    return GameMap::generate_with_config(seed, players, cfg, 2500.0f, 2500.0f);
}

// Counts the cells of one terrain type.
uint64_t count_terrain(const GameMap& m, Terrain t) {
    uint64_t n = 0;
    for (const auto& row : m.tiles) {
        for (Terrain c : row) n += c == t;
    }
    return n;
}

// What every generated map must satisfy, whatever the preset.
void check_invariants(const GameMap& m, uint64_t np) {
    ASSERT_EQ(m.cols, 125u);
    ASSERT_EQ(m.rows, 125u);
    ASSERT_EQ(m.tiles.size(), 125u);
    for (const auto& row : m.tiles) ASSERT_EQ(row.size(), 125u);
    EXPECT_EQ(m.building_obstacles, std::vector<bool>(125 * 125, false));
    EXPECT_EQ(m.num_players, np);
    EXPECT_EQ(m.bases.size(), np);
    // Compared by bit pattern with the generation cell size of 20.
    EXPECT_EQ(std::bit_cast<uint32_t>(m.cell_size), std::bit_cast<uint32_t>(20.0f));
    for (const ResourceNode& n : m.resource_nodes) {
        // Nodes stay within [80, 2420]: near-base points are clamped to 80 from the edge, and the
        // other draws keep 100 or more away.
        EXPECT_GE(n.pos.x, 80.0f);
        EXPECT_LE(n.pos.x, 2420.0f);
        EXPECT_GE(n.pos.y, 80.0f);
        EXPECT_LE(n.pos.y, 2420.0f);
        EXPECT_GE(n.richness, 0.5f);
        EXPECT_LT(n.richness, 2.0f);
        EXPECT_FALSE(n.controlled_by.has_value());
        // Holds on the finished map because no step after node placement adds mountains: star
        // clearings and corridors only remove them, and ramps replace Flat.
        EXPECT_NE(m.tiles[cell_of(n.pos.y, 20.0f)][cell_of(n.pos.x, 20.0f)], Terrain::Mountain);
    }
    for (const StarSpawn& s : m.star_spawns) {
        // Star draws come from [200, 2300) on this map.
        EXPECT_GE(s.pos.x, 200.0f);
        EXPECT_LE(s.pos.x, 2300.0f);
        EXPECT_GE(s.pos.y, 200.0f);
        EXPECT_LE(s.pos.y, 2300.0f);
        for (const Position& b : m.bases) {
            const float dx = s.pos.x - b.x;
            const float dy = s.pos.y - b.y;
            EXPECT_GE(dx * dx + dy * dy, 160000.0f);
        }
    }
    // Ramps sit exactly on the flat cells that touch a hill.
    for (int64_t y = 0; y < 125; ++y) {
        for (int64_t x = 0; x < 125; ++x) {
            bool by_hill = false;
            for (int64_t dy = -1; dy <= 1; ++dy) {
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    if ((dx != 0 || dy != 0) && cell_in_grid(x + dx, y + dy, 125, 125) &&
                        m.tiles[y + dy][x + dx] == Terrain::HighGround) {
                        by_hill = true;
                    }
                }
            }
            const Terrain t = m.tiles[y][x];
            if (t == Terrain::Ramp) {
                EXPECT_TRUE(by_hill) << x << "," << y;
            }
            if (t == Terrain::Flat) {
                EXPECT_FALSE(by_hill) << x << "," << y;
            }
        }
    }
    // After the repair every base on open ground is reachable from base 0.
    const uint64_t b0x = sat_cast<uint64_t>(m.bases[0].x / 20.0f);
    const uint64_t b0y = sat_cast<uint64_t>(m.bases[0].y / 20.0f);
    const CellGrid reach = GameMap::flood_fill(m.tiles, 125, 125, b0x, b0y);
    for (const Position& b : m.bases) {
        const uint64_t bx = sat_cast<uint64_t>(b.x / 20.0f);
        const uint64_t by = sat_cast<uint64_t>(b.y / 20.0f);
        if (m.tiles[by][bx] != Terrain::Mountain) {
            EXPECT_TRUE(reach[by][bx]) << b.x << "," << b.y;
        }
    }
}

TEST(MapgenGenerate, EveryPresetKeepsTheMapInvariants) {
    for (ScenarioPreset preset : ALL_SCENARIO_PRESETS) {
        for (uint64_t players : {2u, 3u, 5u, 8u}) {
            for (uint64_t seed : {0u, 1u, 77u}) {
                SCOPED_TRACE(::testing::Message() << scenario_display_name(preset) << " p="
                                                  << players << " seed=" << seed);
                const GameMap m = generate(seed, players, terrain_cfg(preset));
                check_invariants(m, players);
                // Generating again with the same inputs must give an equal map.
                EXPECT_EQ(m, generate(seed, players, terrain_cfg(preset)));
            }
        }
    }
}

// Seed 42 with four seats; the default node count is 2 × 4 + 4 = 12, and up to two may run out of
// attempts.
TEST(MapgenGenerate, StandardMapsHaveHillsMountainsAndDefaultCounts) {
    const GameMap m = generate(42, 4, terrain_cfg(ScenarioPreset::Standard));
    const uint64_t hills = count_terrain(m, Terrain::HighGround);
    const uint64_t mountains = count_terrain(m, Terrain::Mountain);
    EXPECT_GT(hills, 0u);
    // Upper bounds of 28% and 11% of the 15,625 cells.
    EXPECT_LE(hills, 28u * 125 * 125 / 100);
    EXPECT_GT(mountains, 0u);
    EXPECT_LE(mountains, 11u * 125 * 125 / 100);
    EXPECT_GT(count_terrain(m, Terrain::Ramp), 0u);
    EXPECT_LE(m.resource_nodes.size(), 12u);
    EXPECT_GE(m.resource_nodes.size(), 10u);
    // Default stars: four Weak, two Medium, one Strong, in that order.
    ASSERT_LE(m.star_spawns.size(), 7u);
    // Tiers never decrease in enum order, which is the order of the default list.
    for (size_t i = 1; i < m.star_spawns.size(); ++i) {
        EXPECT_LE(m.star_spawns[i - 1].tier, m.star_spawns[i].tier);
    }
}

TEST(MapgenGenerate, FlatPresetsHaveNoRaisedGround) {
    const struct { ScenarioPreset preset; uint64_t nodes_max; uint64_t stars_max; } cases[] = {
        {ScenarioPreset::ResourceFarm, 24, 0},
        {ScenarioPreset::StarHunt, 4, 12},
        {ScenarioPreset::MicroCombat, 0, 0},
        {ScenarioPreset::StressTest, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(scenario_display_name(c.preset));
        // Six seats on each flat preset; node counts may fall up to 2 below the maximum when
        // attempts run out.
        const GameMap m = generate(8, 6, terrain_cfg(c.preset));
        EXPECT_EQ(count_terrain(m, Terrain::Flat), 125u * 125u);
        EXPECT_LE(m.resource_nodes.size(), c.nodes_max);
        EXPECT_GE(m.resource_nodes.size() + 2, c.nodes_max);
        EXPECT_LE(m.star_spawns.size(), c.stars_max);
        for (const StarSpawn& s : m.star_spawns) EXPECT_EQ(s.tier, StarTier::Weak);
    }
}

TEST(MapgenGenerate, FlatTerrainDrawsNothingForTerrain) {
    // Flat maps differ from each other only in what the terrain settings steer: the
    // scatter and pass counts of a flat config must not change a single draw.
    TerrainGenConfig a = terrain_cfg(ScenarioPreset::ResourceFarm);
    TerrainGenConfig b = a;
    b.hill_scatter = 90;
    b.mountain_scatter = 90;
    b.hill_passes = 0;
    b.mountain_coverage_pct = 1;
    b.hill_coverage_pct = 1;
    // Three seats keep these maps asymmetric.
    for (uint64_t seed : {1u, 2u, 3u}) EXPECT_EQ(generate(seed, 3, a), generate(seed, 3, b));
}

TEST(MapgenGenerate, TwoSeatBasesKeepTheirDistance) {
    // Two seats start from a spread of 1400, so this holds whenever the first pass succeeds, as it
    // does for these seeds.
    for (uint64_t seed = 0; seed < 20; ++seed) {
        const GameMap m = generate(seed, 2, terrain_cfg(ScenarioPreset::Standard));
        const float dx = m.bases[0].x - m.bases[1].x;
        const float dy = m.bases[0].y - m.bases[1].y;
        EXPECT_GE(dx * dx + dy * dy, 1400.0f * 1400.0f) << seed;
    }
}

TEST(MapgenGenerate, PlayerCountsClampAndSymmetryNeedsTwo) {
    const TerrainGenConfig sym = terrain_cfg(ScenarioPreset::Symmetric);
    const TerrainGenConfig std_cfg = terrain_cfg(ScenarioPreset::Standard);
    // 0 and 1 players clamp to 2 seats and stay symmetric because the raw count is below 3; 9
    // clamps to 8.
    EXPECT_EQ(generate(5, 0, sym), generate(5, 2, sym));
    EXPECT_EQ(generate(5, 1, sym), generate(5, 2, sym));
    EXPECT_EQ(generate(5, 9, std_cfg), generate(5, 8, std_cfg));
    EXPECT_EQ(generate(5, 9, std_cfg).num_players, 8u);
    // With 3 or more players the symmetric flag is ignored, and these two presets then give equal
    // maps.
    EXPECT_EQ(generate(5, 3, sym), generate(5, 3, std_cfg));
    EXPECT_EQ(generate(5, 7, sym), generate(5, 7, std_cfg));
    EXPECT_NE(generate(5, 2, sym), generate(5, 2, std_cfg));
}

TEST(MapgenGenerate, SymmetricMapsMirrorBasesNodesAndTerrain) {
    TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::Symmetric);
    // An empty list replaces the default stars, so no star clears any mountains.
    cfg.star_count_config.emplace();  // star clearings are not mirrored; leave them out
    for (uint64_t seed = 0; seed < 12; ++seed) {
        SCOPED_TRACE(seed);
        const GameMap m = generate(seed, 2, cfg);
        ASSERT_EQ(m.bases.size(), 2u);
        // Exact float equality: base 1 and each second node are computed as size - coordinate.
        EXPECT_EQ(m.bases[1].x, 2500.0f - m.bases[0].x);
        EXPECT_EQ(m.bases[1].y, 2500.0f - m.bases[0].y);
        ASSERT_EQ(m.resource_nodes.size() % 2, 0u);
        EXPECT_GE(m.resource_nodes.size(), 4u);
        for (size_t i = 0; i + 1 < m.resource_nodes.size(); i += 2) {
            const ResourceNode& p = m.resource_nodes[i];
            const ResourceNode& q = m.resource_nodes[i + 1];
            EXPECT_EQ(q.pos.x, 2500.0f - p.pos.x);
            EXPECT_EQ(q.pos.y, 2500.0f - p.pos.y);
            EXPECT_EQ(std::bit_cast<uint32_t>(q.richness), std::bit_cast<uint32_t>(p.richness));
        }
        // The first four nodes lie around base 0: [150, 350) away unless clamped to the edge.
        for (size_t i = 0; i < 4; i += 2) {
            const float dx = m.resource_nodes[i].pos.x - m.bases[0].x;
            const float dy = m.resource_nodes[i].pos.y - m.bases[0].y;
            EXPECT_LT(std::sqrt(dx * dx + dy * dy), 350.5f);
        }
        // Row 62, the middle one, is left as generated, so it and the ramps it causes in
        // rows 61 and 63 need not mirror.
        uint64_t mismatches = 0;
        for (uint64_t y = 0; y < 125; ++y) {
            // Rows 61 to 63 are skipped.
            if (y >= 61 && y <= 63) continue;
            for (uint64_t x = 0; x < 125; ++x) mismatches += m.tiles[y][x] != m.tiles[124 - y][124 - x];
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(MapgenGenerate, SymmetricMapsAlwaysGetTheNearBaseNodes) {
    TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::Symmetric);
    // Wanted 5 gives (5 - 4) / 2 = 0 open pairs, so 4 nodes; 7 gives one pair, 6 nodes; below 4
    // the two near pairs are still placed.
    const struct { uint64_t wanted; size_t want; } cases[] = {
        {0, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 6}, {7, 6}, {10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        cfg.resource_node_count = c.wanted;
        EXPECT_EQ(generate(21, 2, cfg).resource_nodes.size(), c.want);
    }
}

TEST(MapgenGenerate, StarListsDecideTheSpawns) {
    TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::MicroCombat);
    // A tier with a count of 0 places nothing and takes no draws.
    cfg.star_count_config = std::vector<std::pair<StarTier, uint32_t>>{{StarTier::Strong, 0}};
    EXPECT_TRUE(generate(4, 2, cfg).star_spawns.empty());
    cfg.star_count_config = std::vector<std::pair<StarTier, uint32_t>>{
        {StarTier::Medium, 2}, {StarTier::Weak, 1}};
    const GameMap m = generate(4, 2, cfg);
    // Tiers follow the order of the list, not the order of the enum.
    ASSERT_EQ(m.star_spawns.size(), 3u);
    EXPECT_EQ(m.star_spawns[0].tier, StarTier::Medium);
    EXPECT_EQ(m.star_spawns[1].tier, StarTier::Medium);
    EXPECT_EQ(m.star_spawns[2].tier, StarTier::Weak);
    cfg.star_count_config.reset();
    // Resetting the list brings back the default of 4 + 2 + 1 stars.
    EXPECT_EQ(generate(4, 2, cfg).star_spawns.size(), 7u);
}

TEST(MapgenGenerate, ExtremeSettingsStillGiveCompleteMaps) {
    const TerrainGenConfig base = terrain_cfg(ScenarioPreset::Standard);
    // Negative radius clears the masks in smooth_mask, NaN and negative-infinity fractions give
    // thresholds of 1, and huge coverage or blob sizes trim nothing or drop every group.
    const struct { const char* name; void (*edit)(TerrainGenConfig&); } cases[] = {
        {"everything hill", [](TerrainGenConfig& c) { c.hill_scatter = 100; c.hill_coverage_pct.reset(); }},
        {"no passes", [](TerrainGenConfig& c) { c.hill_passes = 0; c.mountain_passes = 0; }},
        {"negative radius", [](TerrainGenConfig& c) { c.kernel_radius = -3; }},
        {"zero radius", [](TerrainGenConfig& c) { c.kernel_radius = 0; }},
        {"wide radius", [](TerrainGenConfig& c) { c.kernel_radius = 100; }},
        {"zero coverage", [](TerrainGenConfig& c) { c.hill_coverage_pct = 0; c.mountain_coverage_pct = 0; }},
        {"huge coverage", [](TerrainGenConfig& c) { c.hill_coverage_pct = UINT32_MAX; }},
        {"huge blobs", [](TerrainGenConfig& c) { c.hill_min_blob = UINT64_MAX; }},
        {"all mountain", [](TerrainGenConfig& c) {
             c.mountain_scatter = 100; c.mountain_coverage_pct.reset(); c.mountain_min_blob = 0; }},
        {"NaN fractions", [](TerrainGenConfig& c) {
             c.hill_born_frac = std::numeric_limits<float>::quiet_NaN();
             c.mountain_survive_frac = -std::numeric_limits<float>::infinity(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TerrainGenConfig cfg = base;
        c.edit(cfg);
        // Four seats, seed 13; only the invariants are checked, not the exact maps.
        check_invariants(generate(13, 4, cfg), 4);
    }
}

TEST(MapgenGenerate, HillSeedingDrawsOncePerCellWhateverTheScatter) {
    // Without a hill coverage limit nothing after the hill seeding depends on the hills
    // except ramps and which cells are HighGround: mountains, nodes and stars come from
    // the same later draws only if the seeding took one draw per cell every time.
    const auto mountains_nodes_stars = [](const GameMap& m) {
        std::vector<std::string> art;
        for (const auto& row : m.tiles) {
            std::string line;
            for (Terrain t : row) line += t == Terrain::Mountain ? 'M' : '.';
            art.push_back(line);
        }
        return std::make_tuple(art, m.resource_nodes, m.star_spawns, m.bases);
    };
    TerrainGenConfig cfg = terrain_cfg(ScenarioPreset::Standard);
    // Without a hill coverage limit, the hill count cannot change the number of trim draws.
    cfg.hill_coverage_pct.reset();
    for (uint64_t seed : {3u, 30u}) {
        SCOPED_TRACE(seed);
        cfg.hill_scatter = 0;
        const GameMap none = generate(seed, 4, cfg);
        // A scatter of 0 leaves no hill cells; 60 leaves some, yet both take the same number of
        // draws.
        EXPECT_EQ(count_terrain(none, Terrain::HighGround), 0u);
        cfg.hill_scatter = 60;
        const GameMap some = generate(seed, 4, cfg);
        EXPECT_GT(count_terrain(some, Terrain::HighGround), 0u);
        EXPECT_EQ(mountains_nodes_stars(none), mountains_nodes_stars(some));
    }
}

// Maps outside the presets' usual paths: corridors through heavy mountains, and small worlds
// where base placement fails passes and shrinks its distance. The hashes were checked against
// a separate implementation written from the same rules.
TEST(MapgenGenerate, CorridorAndCrampedMapsMatchTheirHashes) {
    TerrainGenConfig no_cover = terrain_cfg(ScenarioPreset::Standard);
    no_cover.hill_coverage_pct.reset();
    no_cover.mountain_coverage_pct.reset();
    TerrainGenConfig walls = no_cover;
    // Heavy mountain scatter with blobs of 3 or more kept, so more bases end up cut off and need
    // corridors.
    walls.mountain_scatter = 52;
    walls.mountain_min_blob = 3;
    TerrainGenConfig sym = no_cover;
    sym.symmetric_two_player = true;
    const struct {
        const char* name;
        TerrainGenConfig cfg;
        uint64_t seed, players;
        float size;
        uint64_t want;
    } cases[] = {
        {"walls, 4 seats", walls, 1, 4, 2500.0f, 0xb7854afc40735869ULL},
        {"walls, 8 seats", walls, 2, 8, 2500.0f, 0x6f6cc2ae4bf673a6ULL},
        {"walls, 8 seats again", walls, 4, 8, 2500.0f, 0xb8dfd33ad3b02145ULL},
        {"small world, 8 seats", no_cover, 1, 8, 1000.0f, 0x5b030db0bcc54241ULL},
        {"small world, 8 seats again", no_cover, 2, 8, 1000.0f, 0x59b800921301e9adULL},
        {"small symmetric world", sym, 3, 2, 700.0f, 0xd931c47c7b61ef3dULL},
        {"tiny world: every pass fails, fallback seats 5 to 7", no_cover, 6, 8, 600.0f, 0x6727e747e11bad95ULL},
        {"tiny symmetric world: both bases from the fallback table", sym, 7, 2, 500.0f, 0x35df27f2957e6958ULL},
        {"small flat world", terrain_cfg(ScenarioPreset::ResourceFarm), 5, 8, 900.0f, 0xcfe9f96e2e6eb0e4ULL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GameMap m = GameMap::generate_with_config(c.seed, c.players, c.cfg, c.size, c.size);
        // The hash is printed in hex on failure, in the form the table uses.
        EXPECT_EQ(map_hash(m), c.want) << std::hex << map_hash(m);
    }
}

// The committed hashes of every preset, seeds 0 to 49 and 2 to 8 seats: any change to a
// draw, a bound or an f32 step shows up here. Regenerate only for an intended change, with
// QUILLROW_WRITE_MAP_FIXTURE=1 set while running this test. Under the sanitizers every preset
// and seat count is still checked, with every fifth seed.
TEST(MapgenFixture, EveryPresetSeedAndSeatCountMatchesTheCommittedHashes) {
    // The fixture is read from and written to the source tree, not the build directory.
    const std::string path = std::string(QUILLROW_SOURCE_DIR) + "/engine/src/world/testdata/mapgen_hashes.txt";
    const bool write = std::getenv("QUILLROW_WRITE_MAP_FIXTURE") != nullptr;
    // Write mode always uses every seed so the file stays complete; under the sanitizers only
    // seeds divisible by 5 are generated and compared.
    const uint64_t seed_step = test::sanitized_run() && !write ? 5 : 1;
    std::vector<std::string> lines;
    for (size_t p = 0; p < std::size(ALL_SCENARIO_PRESETS); ++p) {
        const TerrainGenConfig cfg = terrain_cfg(ALL_SCENARIO_PRESETS[p]);
        for (uint64_t seed = 0; seed < 50; seed += seed_step) {
            for (uint64_t players = 2; players <= 8; ++players) {
                char line[64];
                // One line per map: preset index, seed, seats and the hash as 16 hex digits.
                std::snprintf(line, sizeof line, "%zu %llu %llu %016llx", p,
                              static_cast<unsigned long long>(seed),
                              static_cast<unsigned long long>(players),
                              static_cast<unsigned long long>(map_hash(generate(seed, players, cfg))));
                lines.push_back(line);
            }
        }
    }
    if (write) {
        std::ofstream out(path);
        out << "# preset seed players fnv1a64(map)\n";
        for (const std::string& l : lines) out << l << "\n";
        // After writing, the test skips instead of comparing against the file it just wrote.
        GTEST_SKIP() << "wrote " << path;
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing fixture " << path;
    std::vector<std::string> want;
    for (std::string l; std::getline(in, l);) {
        unsigned long long seed = 0;
        if (l.empty() || l[0] == '#') continue;
        // A line that does not parse stays, to show up as a difference.
        if (std::sscanf(l.c_str(), "%*u %llu", &seed) != 1 || seed % seed_step == 0) want.push_back(l);
    }
    // Comparing counts first keeps the line-by-line loop from reading past either list.
    ASSERT_EQ(want.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(lines[i], want[i]) << "first differing map (preset seed players hash)";
    }
}

}  // namespace
}  // namespace quill
