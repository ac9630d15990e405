// The version thread: once per run, asks for the published version and fetches a newer one.
#pragma once

#include <string>
#include <string_view>

#include "update/download_update.h"
#include "update/update_cells.h"

namespace quill {

// Once per run before the first screen (never with --connect): takes the program's path and
// the version a relaunch installed (UPDATED_TO_VARIABLE), removes a previous bundle copy left
// by the last update, and starts the version thread (core/background_threads.h) on
// VERSION_CHECK_URL or `api` + "/version". Returns at once.
void spawn_version_check(std::string_view api);

// The thread's body: any failure of the version request, a missing or unreadable version, one
// that is not newer than the built-in version or a missing download address ends it silently;
// the version this run was relaunched after installing (`setup.updated_to`) is announced with
// its failure and not fetched again; otherwise the notice is published and the update
// downloaded and unpacked.
void run_version_check(const std::string& address, UpdateCells& cells, const UpdateSetup& setup);

}  // namespace quill
