// Version check, the set-once update notice and the update screen.
#pragma once

#include <string>

#include "platform/ui.h"

namespace quill {

struct UpdateNotice {
    std::string version;
    std::string download_url;
};

// UPDATE_NOTICE: set at most once (by the version-check thread), never cleared.
// Returns false when it was already set.
bool publish_update_notice(UpdateNotice notice);
// The notice once published, else null; safe from any thread.
const UpdateNotice* update_notice();

// Once per run, before the first screen; never blocks on the network.
void spawn_version_check();

// The update screen; the state that shows it is never left.
void update_required_screen(const std::string& version, Ui& ui);

}  // namespace quill
