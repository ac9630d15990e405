// The four cells through which the version thread reports to the window thread.
#include "update/update_cells.h"

namespace quill {
namespace {

// Never destroyed: the detached version thread may still write while the process ends.
UpdateCells* const UPDATE_CELLS = new UpdateCells();

}  // namespace

UpdateCells& update_cells() { return *UPDATE_CELLS; }

bool publish_update_notice(UpdateNotice notice) { return UPDATE_CELLS->notice.set(std::move(notice)); }

const UpdateNotice* update_notice() { return UPDATE_CELLS->notice.get(); }

}  // namespace quill
