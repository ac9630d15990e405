// The 27 rebindable actions, their keys, and the bindings file beside the executable.
#include "ui/key_bindings.h"

#include <cstdio>
#include <iterator>
#include <map>
#include <system_error>

#include "core/json.h"
#include "io/executable_dir.h"
#include "io/file_read.h"
#include "io/file_write.h"
#include "platform/ui.h"

namespace quill {
namespace {

constexpr std::array<KeyActionInfo, KEY_ACTION_COUNT> ACTIONS = {{
    {"CameraUp", "Camera Up", "Camera", Key::W},
    {"CameraDown", "Camera Down", "Camera", Key::S},
    {"CameraLeft", "Camera Left", "Camera", Key::A},
    {"CameraRight", "Camera Right", "Camera", Key::D},
    {"AttackMove", "Attack Move", "Unit Commands", Key::Z},
    {"CancelAttackMove", "Cancel Attack Move", "Unit Commands", Key::M},
    {"Halt", "Halt", "Unit Commands", Key::H},
    {"Pause", "Pause", "Game / System", Key::Space},
    {"SpeedUp", "Speed Up", "Game / System", Key::Equal},
    {"SpeedDown", "Speed Down", "Game / System", Key::Minus},
    {"Restart", "Restart", "Game / System", Key::R},
    {"ToggleDebug", "Toggle Debug Overlay", "Game / System", Key::GraveAccent},
    {"Patrol", "Patrol", "Unit Commands", Key::P},
    {"AttackStance", "Attack Stance", "Unit Commands", Key::Q},
    {"DefensiveStance", "Defensive Stance", "Unit Commands", Key::E},
    {"TacticalSpacing", "Tactical Spacing", "Unit Commands", Key::F},
    {"ToggleSpawn", "Toggle Spawn", "Building Commands", Key::T},
    {"Upgrade0", "Upgrade Slot 1", "Building Commands", Key::X},
    {"Upgrade1", "Upgrade Slot 2", "Building Commands", Key::C},
    {"Upgrade2", "Upgrade Slot 3", "Building Commands", Key::V},
    {"Upgrade3", "Upgrade Slot 4", "Building Commands", Key::B},
    {"AttackGround", "Attack Ground", "Unit Commands", Key::G},
    {"ToggleCatapultSpawn", "Toggle Catapult Mode", "Building Commands", Key::Y},
    {"JumpToOwnBase", "Jump to Own Base", "Camera", Key::Home},
    {"ZoomIn", "Zoom In", "Camera", Key::PageUp},
    {"ZoomOut", "Zoom Out", "Camera", Key::PageDown},
    {"ResetZoom", "Reset Zoom", "Camera", Key::End},
}};

constexpr const char* CONFIG_FILE_NAME = "quillrow_config.json";
constexpr std::size_t MAX_CONFIG_BYTES = 1024 * 1024;

}  // namespace

const KeyActionInfo& key_action_info(KeyAction a) { return ACTIONS[static_cast<std::size_t>(a)]; }

std::optional<KeyAction> key_action_from_file_name(std::string_view name) {
    for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) {
        if (ACTIONS[i].file_name == name) return static_cast<KeyAction>(i);
    }
    return std::nullopt;
}

std::string key_code_to_string(Key key) { return std::string(key_name(key)); }

KeyBindings KeyBindings::defaults() {
    KeyBindings kb;
    for (std::size_t i = 0; i < KEY_ACTION_COUNT; ++i) kb.keys[static_cast<KeyAction>(i)] = ACTIONS[i].default_key;
    return kb;
}

std::filesystem::path KeyBindings::config_path() {
    const std::optional<std::filesystem::path> dir = executable_dir();
    if (!dir) return std::filesystem::path(".") / CONFIG_FILE_NAME;
    return *dir / CONFIG_FILE_NAME;
}

KeyBindings KeyBindings::load() { return load_key_bindings(config_path()); }

void KeyBindings::save() const { save_key_bindings(*this, config_path()); }

std::optional<Key> KeyBindings::key_for(KeyAction a) const {
    const auto it = keys.find(a);
    if (it == keys.end()) return std::nullopt;
    return it->second;
}

std::string KeyBindings::key_label(KeyAction a) const {
    const std::optional<Key> k = key_for(a);
    return k ? key_code_to_string(*k) : std::string("???");
}

KeyBindings parse_key_bindings(std::string_view text) {
    KeyBindings kb = KeyBindings::defaults();
    // Invalid UTF-8, comments, a NUL byte and any text after the object fail the parse.
    // A hand-edited file may open with the byte-order mark some editors write: passed over.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const Result<JsonDocument> doc = parse_json(text);
    if (!doc || !doc->root().is_object()) return kb;
    // Every value must be a string, one hidden by a later repeat of its key too, before any
    // pair applies: a broken file gives the defaults for every action.
    for (const JsonMember m : doc->root().members()) {
        if (!m.value.is_string()) return kb;
    }
    // In text order, so a repeated key ends on its last value.
    for (const JsonMember m : doc->root().members()) {
        const std::optional<KeyAction> a = key_action_from_file_name(m.key);
        const std::optional<Key> k = parse_key_name(m.value.string_value());
        if (a && k) kb.keys[*a] = *k;
    }
    return kb;
}

std::string serialize_key_bindings(const KeyBindings& kb) {
    JsonWriter w(true);
    w.begin_object();
    for (const auto& [action, key] : kb.keys) w.field(key_action_info(action).file_name, key_code_to_string(key));
    w.end_object();
    return w.take();
}

KeyBindings load_key_bindings(const std::filesystem::path& path) {
    // A real file is under a kilobyte; a larger one, a FIFO or a device gives the defaults.
    const Result<std::string> text = read_regular_file_at_most(path.string(), MAX_CONFIG_BYTES);
    if (!text) return KeyBindings::defaults();
    return parse_key_bindings(*text);
}

bool save_key_bindings(const KeyBindings& kb, const std::filesystem::path& path) {
    return write_file_whole(path.string(), serialize_key_bindings(kb)).ok();
}

bool action_pressed(const Ui& ui, const KeyBindings& kb, KeyAction a) {
    const std::optional<Key> k = kb.key_for(a);
    return k && key_pressed(ui.input, *k);
}

bool action_down(const Ui& ui, const KeyBindings& kb, KeyAction a) {
    const std::optional<Key> k = kb.key_for(a);
    return k && key_down(ui.input, *k);
}

}  // namespace quill
