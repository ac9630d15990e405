// SETTINGS screen: rebind the 27 actions, restore defaults, read the fixed shortcuts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/ui.h"
#include "ui/key_bindings.h"

namespace quill {

struct AppState;

enum class SettingsTab : uint8_t { Hotkeys = 0, Display = 1 };

struct SettingsState {
    std::optional<std::size_t> pending_rebind;  // index into SETTINGS_ROW_ORDER
    float scroll = 0.0f;                        // pixels the list is scrolled down
    SettingsTab tab = SettingsTab::Hotkeys;
    uint8_t category = 0;                       // 0..4
};

// The rows of the action list, in the order they are shown and indexed.
extern const std::array<KeyAction, KEY_ACTION_COUNT> SETTINGS_ROW_ORDER;

// MainMenu on Back or Escape (when no rebind waits), else stay. Every change of the
// bindings is saved to `config_path` at once; save errors are ignored.
std::optional<AppState> update_settings(SettingsState& s, KeyBindings& bindings, Ui& ui,
                                        const std::filesystem::path& config_path = KeyBindings::config_path());

}  // namespace quill
