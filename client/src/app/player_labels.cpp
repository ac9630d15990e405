// Seat labels "P1", "P2", ... as the screens show them.
#include "app/player_labels.h"

namespace quill {

std::vector<std::string> collect_player_labels(std::size_t first, std::size_t end) {
    std::vector<std::string> labels;
    for (std::size_t i = first; i < end; ++i) labels.push_back("P" + std::to_string(i + 1));
    return labels;
}

}  // namespace quill
