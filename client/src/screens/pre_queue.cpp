// Join-game screen: play in person or through a bot, before queueing.
#include "screens/pre_queue.h"

#include "screens/placeholder.h"

namespace quill {

PreQueueResult update_pre_queue(PreQueueState&, Ui& ui) {
    if (draw_placeholder_screen(ui, "JOIN GAME")) return PreQueueResult::Back{};
    return PreQueueResult::Stay{};
}

}  // namespace quill
