/*
 * Seat labels count from one, over any half-open range of seat indices.
 */
#include "ui/player_labels.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(PlayerLabels, NumbersFromOne) {
    using V = std::vector<std::string>;
    EXPECT_EQ(collect_player_labels(0, 3), (V{"P1", "P2", "P3"}));
    EXPECT_EQ(collect_player_labels(0, 0), V{});
    EXPECT_EQ(collect_player_labels(2, 4), (V{"P3", "P4"}));
    // When first is not below end the loop never runs, so the result is empty.
    EXPECT_EQ(collect_player_labels(5, 2), V{});
    EXPECT_EQ(collect_player_labels(0, 8).back(), "P8");
}

}  // namespace
}  // namespace quill
