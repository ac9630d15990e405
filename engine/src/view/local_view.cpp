// The one rule of LocalGameView that is more than a field read.
#include "view/local_view.h"

namespace quill {

bool LocalGameView::is_player_defeated(PlayerId seat) const {
    for (const Building& b : state_.buildings)
        if (b.owner == seat && is_production_building(b.kind)) return false;
    return true;
}

}  // namespace quill
