// Seat labels "P1", "P2", ... as the screens show them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quill {

// "P{i + 1}" for every seat index i from `first` up to, not including, `end`.
std::vector<std::string> collect_player_labels(std::size_t first, std::size_t end);

}  // namespace quill
