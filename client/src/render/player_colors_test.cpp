/*
 * Checks that seat_color_index maps a player through the seat map when the map covers that id,
 * falls back to the id itself without a map or past its end, and folds any value into eight
 * colours with & 7.
 */
#include "render/player_colors.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(PlayerColors, IndexGoesThroughSeatMapAndFolds) {
    const SeatMap folded = std::vector<uint64_t>{1, 2};
    const struct { uint32_t player; SeatMap map; size_t want; } cases[] = {
        {0, std::nullopt, 0}, {5, std::nullopt, 5}, {9, std::nullopt, 1}, {255, std::nullopt, 7},
        {0, folded, 1}, {1, folded, 2}, {2, folded, 2},  // past the map: the id itself
        {0, SeatMap{std::vector<uint64_t>{12}}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "player " << c.player);
        EXPECT_EQ(seat_color_index(c.player, c.map), c.want);
    }
    EXPECT_EQ(player_color(0, folded).r, PLAYER_COLORS[1].r);
}

}  // namespace
}  // namespace quill
