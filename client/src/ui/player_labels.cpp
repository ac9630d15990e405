// Seat labels "P1", "P2", ... as the screens show them.
#include "ui/player_labels.h"

namespace quill {

std::vector<std::string> collect_player_labels(std::size_t first, std::size_t end) {
    std::vector<std::string> labels;
    for (std::size_t i = first; i < end; ++i) {
        std::string label = "P";
        label += std::to_string(i + 1);
        labels.push_back(std::move(label));
    }
    return labels;
}

}  // namespace quill
