// The update screen: download progress, the failure with a manual download address, or the
// swap of the staged update and the restart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "update/update_cells.h"

namespace quill {

// "{:.1} / {:.1} MB" (total known), "{:.1} MB downloaded" (only a count), else
// "Downloading update..."; megabytes of 1,048,576 bytes.
std::string update_progress_text(UpdateProgress p);

// Draws one frame from the cells (an error wins over ready). Returns the staged path when the
// update is ready to be swapped in.
std::optional<std::string> draw_update_screen(const std::string& version, const UpdateCells& cells,
                                              const std::string& web_base, Ui& ui);

// The screen of the update state, never left: when the update is ready it is swapped in, the
// new program started with `args` minus the first (the program path), and the process ends
// with exit code 0; a failed swap prints its line and is tried again next frame.
void update_required_screen(const std::string& version, const std::vector<std::string>& args, Ui& ui);

}  // namespace quill
