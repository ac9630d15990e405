// The update screen: download progress, the failure with a manual download address, or the
// swap of the staged update and the restart.
#include "screens/update_required.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/diagnostics.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/service_urls.h"
#include "ui/widgets.h"
#include "update/semver.h"
#include "update/update_paths.h"
#include "core/background_threads.h"

namespace quill {
namespace {

constexpr Color FAILURE_RED{255.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f};
constexpr Color LINK_BLUE{100.0f / 255.0f, 180.0f / 255.0f, 255.0f / 255.0f, 1.0f};
constexpr Color RESTART_GREEN{100.0f / 255.0f, 255.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr Color BAR_BACK{30.0f / 255.0f, 30.0f / 255.0f, 40.0f / 255.0f, 1.0f};
constexpr Color BAR_FILL{80.0f / 255.0f, 160.0f / 255.0f, 255.0f / 255.0f, 1.0f};
constexpr float PROGRESS_BAR_WIDTH = 300.0f;
constexpr float BAR_HEIGHT = 16.0f;
constexpr double MIB = 1048576.0;
constexpr float CONTINUE_WIDTH = 300.0f;

std::string mib_one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// A retried swap may fail the same way on every frame: each line goes out once.
void print_new_lines(UpdateScreenState& s, const SwapAttempt& attempt) {
    for (const std::string& line : attempt.lines) {
        if (std::find(s.printed.begin(), s.printed.end(), line) != s.printed.end()) continue;
        diag_text(line);
        s.printed.push_back(line);
    }
}

}  // namespace

std::string update_progress_text(UpdateProgress p) {
    if (p.total > 0) {
        return mib_one_decimal(static_cast<double>(p.done) / MIB) + " / " + mib_one_decimal(static_cast<double>(p.total) / MIB) +
               " MB";
    }
    if (p.done > 0) return mib_one_decimal(static_cast<double>(p.done) / MIB) + " MB downloaded";
    return "Downloading update...";
}

UpdateScreenStep draw_update_screen(const std::string& version, const UpdateCells& cells, const std::string& web_base,
                                    Ui& ui) {
    const float cx = ui.width / 2.0f;
    const float cy = ui.height / 2.0f;
    clear_background(ui, MENU_BACKGROUND);
    draw_centred_text(ui, "Updating...", cy - 60.0f, 28.0f, TEXT_WHITE);
    draw_centred_text(ui, "v" + std::string(BUILT_IN_VERSION) + " \u2192 v" + version, cy - 30.0f, 16.0f, TEXT_DIM);

    UpdateScreenStep step;
    if (const std::string* error = cells.error.get()) {
        draw_centred_text(ui, "Update failed: " + *error, cy + 5.0f, 15.0f, FAILURE_RED);
        draw_centred_text(ui, "Please download manually at " + web_base + "/play", cy + 28.0f, 14.0f, LINK_BLUE);
        const UpdateNotice* notice = cells.notice.get();
        if (notice != nullptr && notice->installed_already) {
            step.go_on = draw_menu_button(ui, "Continue", cx - CONTINUE_WIDTH / 2.0f, cy + 60.0f, CONTINUE_WIDTH, 50.0f);
        }
        return step;
    }
    if (const std::string* staged = cells.ready.get()) {
        draw_centred_text(ui, "Restarting...", cy + 5.0f, 16.0f, RESTART_GREEN);
        step.staged = *staged;
        return step;
    }
    const UpdateProgress p = cells.progress();
    const double fraction = p.total > 0 ? std::min(static_cast<double>(p.done) / static_cast<double>(p.total), 1.0) : 0.0;
    fill_rect(ui.dl, cx - PROGRESS_BAR_WIDTH / 2.0f, cy, PROGRESS_BAR_WIDTH, BAR_HEIGHT, BAR_BACK);
    fill_rect(ui.dl, cx - PROGRESS_BAR_WIDTH / 2.0f, cy, PROGRESS_BAR_WIDTH * static_cast<float>(fraction), BAR_HEIGHT,
              BAR_FILL);
    draw_centred_text(ui, update_progress_text(p), cy + 34.0f, 13.0f, TEXT_DIM);
    return step;
}

void note_failed_swap(UpdateScreenState& s, UpdateCells& cells, const SwapAttempt& attempt) {
    print_new_lines(s, attempt);
    s.swap_attempts += 1;
    if (!attempt.may_pass || s.swap_attempts >= MAX_SWAP_ATTEMPTS) cells.error.set(attempt.failure);
}

UpdateScreenResult update_required_screen(UpdateScreenState& s, const std::vector<std::string>& args, Ui& ui) {
    const UpdateScreenStep step = draw_update_screen(s.version, update_cells(), web_url(), ui);
    if (step.go_on) return UpdateScreenResult::GoOn;
    if (!step.staged) return UpdateScreenResult::Stay;
    const Result<std::filesystem::path>& exe = startup_executable_path();
    if (!exe) {
        diag_text("can't locate exe\n");
        std::exit(end_threads_before_exit(1));
    }
    const Result<UpdatePaths> paths = update_paths(*exe);
    if (!paths) {
        diag_text("can't find install dir\n");
        std::exit(end_threads_before_exit(1));
    }
    // The swap ends this program: a replay still being written at game over is finished first.
    (void)end_background_threads();
    Relaunch relaunch;
    relaunch.args.assign(args.empty() ? args.begin() : args.begin() + 1, args.end());
    relaunch.installed_version = s.version;
    // As every way out: a leave or a bet still on its way reaches its service, and every other
    // thread and child process ends, before the new program starts beside this one.
    (void)end_threads_and_children();
    const SwapAttempt attempt = install_update(*paths, *step.staged, relaunch);
    if (!attempt.started) {
        note_failed_swap(s, update_cells(), attempt);
        return UpdateScreenResult::Stay;
    }
    print_new_lines(s, attempt);
    end_output_streams();
    // Straight out, without the destructors of process-wide state: everything else has ended, and
    // the new program, a child of this one, must live on.
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace quill
