// The 27 rebindable actions, their keys, and the bindings file beside the executable.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/keys.h"

namespace quill {

struct Ui;

enum class KeyAction : uint8_t {
    CameraUp, CameraDown, CameraLeft, CameraRight,
    AttackMove, CancelAttackMove, Halt,
    Pause, SpeedUp, SpeedDown, Restart, ToggleDebug,
    Patrol, AttackStance, DefensiveStance, TacticalSpacing,
    ToggleSpawn, Upgrade0, Upgrade1, Upgrade2, Upgrade3,
    AttackGround, ToggleCatapultSpawn,
    JumpToOwnBase, ZoomIn, ZoomOut, ResetZoom,
};

inline constexpr std::size_t KEY_ACTION_COUNT = 27;

struct KeyActionInfo {
    std::string_view file_name;     // key in the bindings file ("CameraUp")
    std::string_view display_name;  // settings screen row ("Camera Up")
    std::string_view section;       // settings screen category ("Camera")
    Key default_key;
};

// Indexed by the action's value.
const KeyActionInfo& key_action_info(KeyAction a);
std::optional<KeyAction> key_action_from_file_name(std::string_view name);

// The key's name in the file and on screen; fallback names for keys outside the table.
std::string key_code_to_string(Key key);

// Map from action to key. Loading starts from the defaults, so every action has a key;
// several actions may share one.
struct KeyBindings {
    std::unordered_map<KeyAction, Key> keys;

    static KeyBindings defaults();
    // "quillrow_config.json" in the executable's folder, or in "." when that is unknown.
    static std::filesystem::path config_path();
    // Never fails: a missing or broken file gives the defaults.
    static KeyBindings load();
    // Errors are ignored; the folder is not created.
    void save() const;

    std::optional<Key> key_for(KeyAction a) const;
    // The bound key's name, or "???" when the action has none.
    std::string key_label(KeyAction a) const;
};

// The file's content: defaults overwritten by every good pair; any JSON that is not an
// object of strings gives the defaults for all actions.
KeyBindings parse_key_bindings(std::string_view text);
// Pretty JSON, two-space indent, one pair per line, no final newline.
std::string serialize_key_bindings(const KeyBindings& kb);
// A missing, unreadable or oversized (past 1 MiB) file gives the defaults.
KeyBindings load_key_bindings(const std::filesystem::path& path);
// Writes a temporary file beside the target and renames it over the target, so a crash
// mid-write never leaves a truncated file. Returns false on any error.
bool save_key_bindings(const KeyBindings& kb, const std::filesystem::path& path);

// An action fires on the frame its key goes down, and is held while its key is down;
// an action without a key never fires.
bool action_pressed(const Ui& ui, const KeyBindings& kb, KeyAction a);
bool action_down(const Ui& ui, const KeyBindings& kb, KeyAction a);

}  // namespace quill
