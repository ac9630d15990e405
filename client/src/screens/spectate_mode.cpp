// A spectator visit of a live match (runs its own frames).
#include "screens/spectate_mode.h"

#include <cstdio>

namespace quill {

bool run_spectate_mode(std::string, std::string, std::optional<std::string>, KeyBindings, Window&) {
    std::fputs("[spectate] spectating is not available in this build\n", stderr);
    return false;
}

}  // namespace quill
