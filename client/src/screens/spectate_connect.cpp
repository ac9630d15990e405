// Live matches list: pick a match to spectate.
#include "screens/spectate_connect.h"

#include "screens/placeholder.h"

namespace quill {

SpectateConnectResult update_spectate_connect(SpectateConnectState&, Ui& ui) {
    if (draw_placeholder_screen(ui, "LIVE MATCHES")) return SpectateConnectResult::Back{};
    return SpectateConnectResult::Stay{};
}

}  // namespace quill
