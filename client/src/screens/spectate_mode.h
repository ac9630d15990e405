// A spectator visit of a live match (runs its own frames).
#pragma once

#include <optional>
#include <string>

#include "platform/window.h"
#include "ui/key_bindings.h"

namespace quill {

// True when the viewer wants another live match, false for the main menu.
bool run_spectate_mode(std::string ws_url, std::string match_id, std::optional<std::string> bearer_token,
                       KeyBindings bindings, Window& win);

}  // namespace quill
