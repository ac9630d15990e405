// The update screen: download progress, the failure with a manual download address, or the
// swap of the staged update and the restart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "update/swap_install.h"
#include "update/update_cells.h"

namespace quill {

// "{:.1} / {:.1} MB" (total known), "{:.1} MB downloaded" (only a count), else
// "Downloading update..."; megabytes of 1,048,576 bytes.
std::string update_progress_text(UpdateProgress p);

// What the update screen keeps from frame to frame.
struct UpdateScreenState {
    std::string version;               // the new version's text, as published
    std::vector<std::string> printed;  // swap failure lines already on the standard error stream
    uint32_t swap_attempts = 0;        // attempts whose failure might pass
};

// A swap whose failure might pass (a rename refused) is tried on this many frames at most.
inline constexpr uint32_t MAX_SWAP_ATTEMPTS = 120;

struct UpdateScreenStep {
    std::optional<std::string> staged;  // the update is ready: swap this staged path in
    bool go_on = false;                 // the player leaves a refused repeat of the last update
};

// Draws one frame from the cells (an error wins over ready). When the failure is an update
// the last relaunch installed already, offered again, a "Continue" button lets the player go on.
UpdateScreenStep draw_update_screen(const std::string& version, const UpdateCells& cells, const std::string& web_base,
                                    Ui& ui);

// After an attempt that started nothing: prints each of its lines the first time it comes,
// and once its failure cannot pass (or has not passed in MAX_SWAP_ATTEMPTS attempts) stores it
// in the error cell, which the screen then shows and which ends the attempts.
void note_failed_swap(UpdateScreenState& s, UpdateCells& cells, const SwapAttempt& attempt);

enum class UpdateScreenResult : uint8_t { Stay, GoOn };

// The screen of the update state: when the update is ready it is swapped in, the new program
// started with `args` minus the first (the program path), and the process ends with exit code
// 0; a failed swap or start shows its failure. Left only through the "Continue" button.
UpdateScreenResult update_required_screen(UpdateScreenState& s, const std::vector<std::string>& args, Ui& ui);

}  // namespace quill
