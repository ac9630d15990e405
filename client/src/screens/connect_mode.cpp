// A network match: connect with a token and play until it ends (runs its own frames).
#include "screens/connect_mode.h"

#include <cstdio>

namespace quill {

void run_connect_mode(std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                      KeyBindings, Window&) {
    std::fputs("[connect] network play is not available in this build\n", stderr);
}

}  // namespace quill
