// The blank full-size map (2,500 x 2,500, 125 x 125 cells) the view benchmarks apply their
// snapshots and frames to.
#pragma once

#include "world/map.h"

namespace quill {

inline GameMap blank_bench_map() {
    GameMap m;
    m.cols = 125;
    m.rows = 125;
    m.width = 2500.0f;
    m.height = 2500.0f;
    return m;
}

}  // namespace quill
