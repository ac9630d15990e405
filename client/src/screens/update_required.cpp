// The update screen: download progress, the failure with a manual download address, or the
// swap of the staged update and the restart.
#include "screens/update_required.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/palette.h"
#include "ui/service_urls.h"
#include "update/semver.h"
#include "update/swap_install.h"
#include "update/update_paths.h"

namespace quill {
namespace {

constexpr Color WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color FAILURE_RED{255.0f / 255.0f, 80.0f / 255.0f, 80.0f / 255.0f, 1.0f};
constexpr Color LINK_BLUE{100.0f / 255.0f, 180.0f / 255.0f, 255.0f / 255.0f, 1.0f};
constexpr Color RESTART_GREEN{100.0f / 255.0f, 255.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr Color BAR_BACK{30.0f / 255.0f, 30.0f / 255.0f, 40.0f / 255.0f, 1.0f};
constexpr Color BAR_FILL{80.0f / 255.0f, 160.0f / 255.0f, 255.0f / 255.0f, 1.0f};
constexpr float BAR_WIDTH = 300.0f;
constexpr float BAR_HEIGHT = 16.0f;
constexpr double MIB = 1048576.0;

void centred(Ui& ui, const std::string& text, float cx, float y, float size, Color c) {
    const TextDimensions d = measure_text(ui, text, size);
    draw_text(ui, text, cx - d.width / 2.0f, y, size, c);
}

std::string one_decimal(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

}  // namespace

std::string update_progress_text(UpdateProgress p) {
    if (p.total > 0) {
        return one_decimal(static_cast<double>(p.done) / MIB) + " / " + one_decimal(static_cast<double>(p.total) / MIB) +
               " MB";
    }
    if (p.done > 0) return one_decimal(static_cast<double>(p.done) / MIB) + " MB downloaded";
    return "Downloading update...";
}

std::optional<std::string> draw_update_screen(const std::string& version, const UpdateCells& cells,
                                              const std::string& web_base, Ui& ui) {
    const float cx = ui.width / 2.0f;
    const float cy = ui.height / 2.0f;
    clear_background(ui, MENU_BACKGROUND);
    centred(ui, "Updating...", cx, cy - 60.0f, 28.0f, WHITE);
    centred(ui, "v" + std::string(BUILT_IN_VERSION) + " \u2192 v" + version, cx, cy - 30.0f, 16.0f, TEXT_DIM);

    if (const std::string* error = cells.error.get()) {
        centred(ui, "Update failed: " + *error, cx, cy + 5.0f, 15.0f, FAILURE_RED);
        centred(ui, "Please download manually at " + web_base + "/play", cx, cy + 28.0f, 14.0f, LINK_BLUE);
        return std::nullopt;
    }
    if (const std::string* staged = cells.ready.get()) {
        centred(ui, "Restarting...", cx, cy + 5.0f, 16.0f, RESTART_GREEN);
        return *staged;
    }
    const UpdateProgress p = cells.progress();
    const double fraction = p.total > 0 ? std::min(static_cast<double>(p.done) / static_cast<double>(p.total), 1.0) : 0.0;
    fill_rect(ui.dl, cx - BAR_WIDTH / 2.0f, cy, BAR_WIDTH, BAR_HEIGHT, BAR_BACK);
    fill_rect(ui.dl, cx - BAR_WIDTH / 2.0f, cy, BAR_WIDTH * static_cast<float>(fraction), BAR_HEIGHT, BAR_FILL);
    centred(ui, update_progress_text(p), cx, cy + 34.0f, 13.0f, TEXT_DIM);
    return std::nullopt;
}

void update_required_screen(const std::string& version, const std::vector<std::string>& args, Ui& ui) {
    const std::optional<std::string> staged = draw_update_screen(version, update_cells(), web_url(), ui);
    if (!staged) return;
    const Result<std::filesystem::path>& exe = startup_executable_path();
    if (!exe) {
        std::fputs("can't locate exe\n", stderr);
        std::exit(1);
    }
    const Result<UpdatePaths> paths = update_paths(*exe);
    if (!paths) {
        std::fputs("can't find install dir\n", stderr);
        std::exit(1);
    }
    const SwapAttempt attempt = swap_update(*paths, *staged);
    for (const std::string& line : attempt.lines) std::fputs(line.c_str(), stderr);
    if (!attempt.relaunch) return;  // tried again next frame
    const std::vector<std::string> rest(args.empty() ? args.begin() : args.begin() + 1, args.end());
    (void)start_program(*attempt.relaunch, rest);  // a failed start is not reported
    std::fflush(stdout);
    std::fflush(stderr);
    // Straight out: detached threads may still run, so no destructors of process-wide state.
    ::_exit(0);
}

}  // namespace quill
