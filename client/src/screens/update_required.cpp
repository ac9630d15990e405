// Version check, the set-once update notice and the update screen.
#include "screens/update_required.h"

#include <atomic>

#include "screens/palette.h"

namespace quill {
namespace {

std::atomic<const UpdateNotice*> UPDATE_NOTICE{nullptr};

}  // namespace

bool publish_update_notice(UpdateNotice notice) {
    const auto* fresh = new UpdateNotice(std::move(notice));  // lives for the rest of the process
    const UpdateNotice* expected = nullptr;
    if (UPDATE_NOTICE.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
    delete fresh;
    return false;
}

const UpdateNotice* update_notice() { return UPDATE_NOTICE.load(std::memory_order_acquire); }

void spawn_version_check() {}

void update_required_screen(const std::string& version, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const std::string line = "Updating to v" + version + "...";
    const TextDimensions d = measure_text(ui, line, 28);
    draw_text(ui, line, ui.width / 2.0f - d.width / 2.0f, ui.height / 2.0f, 28, TEXT_LIGHT);
}

}  // namespace quill
