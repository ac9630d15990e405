// Test helper: windows drawn off screen, so tests can feed input and read frames back.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/window.h"

namespace quill::testing_ui {

// Opens cfg headless, unpaced, and with closing left to the test; a failure to open is
// reported with SDL's reason and gives nullptr.
inline std::unique_ptr<Window> open_test_window(WindowConfig cfg = {}) {
    cfg.headless = true;
    cfg.exit_on_close = false;
    cfg.min_frame_ns = 0;
    std::string error;
    auto win = open_window(cfg, error);
    EXPECT_NE(win, nullptr) << error;
    return win;
}

}  // namespace quill::testing_ui
