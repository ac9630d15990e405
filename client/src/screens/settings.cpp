// SETTINGS screen: rebind the 27 actions, restore defaults, read the fixed shortcuts.
#include "screens/settings.h"

#include <algorithm>
#include <string_view>

#include "screens/app_state.h"
#include "ui/palette.h"
#include "ui/widgets.h"

namespace quill {

// Rows are listed in this order within each category, and a waiting rebind is stored as an index
// into this array rather than as a KeyAction, so reordering it changes which action that index
// refers to.
const std::array<KeyAction, KEY_ACTION_COUNT> SETTINGS_ROW_ORDER = {
    KeyAction::CameraUp,        KeyAction::CameraDown,      KeyAction::CameraLeft,
    KeyAction::CameraRight,     KeyAction::JumpToOwnBase,   KeyAction::ZoomIn,
    KeyAction::ZoomOut,         KeyAction::ResetZoom,       KeyAction::AttackMove,
    KeyAction::CancelAttackMove, KeyAction::Halt,           KeyAction::Patrol,
    KeyAction::AttackStance,    KeyAction::DefensiveStance, KeyAction::TacticalSpacing,
    KeyAction::AttackGround,    KeyAction::Pause,           KeyAction::SpeedUp,
    KeyAction::SpeedDown,       KeyAction::Restart,         KeyAction::ToggleDebug,
    KeyAction::ToggleSpawn,     KeyAction::ToggleCatapultSpawn, KeyAction::Upgrade0,
    KeyAction::Upgrade1,        KeyAction::Upgrade2,        KeyAction::Upgrade3,
};

namespace {

constexpr Color LIST_PANEL{0.1f, 0.1f, 0.12f, 0.8f};
constexpr Color ROW_STRIPE{0.08f, 0.08f, 0.1f, 0.5f};
constexpr Color HEADING{1.0f, 1.0f, 0.3f, 1.0f};

// Rows start 8 below BINDING_LIST_TOP (at 146), and that same 8 is added to the list height when
// the scroll limit is worked out.
constexpr float BINDING_ROW_H = 32.0f;
constexpr float BINDING_LIST_TOP = 138.0f;

// The label is what the tab shows; section is compared with key_action_info(...).section to pick
// the rows, and an empty section shows FIXED_SHORTCUTS instead of rows.
struct Category {
    std::string_view label;
    std::string_view section;  // empty: the fixed-shortcut help
};

// s.category indexes this array. Index 0 also gets the arrow-key note under the list.
constexpr std::array<Category, 5> CATEGORIES = {{
    {"Camera", "Camera"},
    {"Unit Commands", "Unit Commands"},
    {"Building Cmds", "Building Commands"},
    {"Group Cmds", ""},
    {"Game / System", "Game / System"},
}};

// y is an absolute baseline, so the help page never scrolls. The colour picks both the colour and
// the face: only Light lines use the monospaced face.
struct HelpLine {
    float y;
    std::string_view text;
    enum { Dim, Heading, Light } colour;
};

// The runs of spaces line up the descriptions, in the monospaced face.
constexpr std::array<HelpLine, 13> FIXED_SHORTCUTS = {{
    {154, "These shortcuts are fixed and cannot be rebound.", HelpLine::Dim},
    {182, "Control Groups", HelpLine::Heading},
    {204, "Ctrl + 0-9      Assign selection to control group", HelpLine::Light},
    {226, "0-9             Recall control group (double-tap to jump camera)", HelpLine::Light},
    {256, "Building Shortcuts", HelpLine::Heading},
    {278, "Shift + 1       Select & jump to Hematite Refinery", HelpLine::Light},
    {300, "Shift + 2       Select & jump to Squarracks", HelpLine::Light},
    {322, "Shift + 3       Select & jump to Triables", HelpLine::Light},
    {344, "Shift + 4       Select & jump to Circhery", HelpLine::Light},
    {374, "Selection Modifiers", HelpLine::Heading},
    {396, "Shift + click   Add/remove unit from selection", HelpLine::Light},
    {418, "Ctrl + click    Remove unit from selection (game world or HUD icons)", HelpLine::Light},
    {440, "Double-click    Select all visible units of same type", HelpLine::Light},
}};

// Tab look: selected, else hovered, else plain.
void draw_tab(Ui& ui, std::string_view label, bool selected, float x, float y, float w, float h, float outline,
              float label_size, float baseline) {
    // The tab only draws itself, with its label centred across w and placed on the caller's
    // baseline; callers test the click with button_clicked over the same rectangle.
    const bool over = mouse_in_rect(ui, x, y, w, h);
    const Color fill = selected ? BUTTON_FILL_ACTIVE : over ? BUTTON_FILL_HOVER : BUTTON_FILL;
    const Color edge = selected || over ? BUTTON_OUTLINE_HIGHLIGHT : BUTTON_OUTLINE;
    fill_rect(ui.dl, x, y, w, h, fill);
    stroke_rect(ui.dl, x, y, w, h, outline, edge);
    const TextDimensions d = measure_text(ui, label, label_size);
    draw_text(ui, label, x + (w - d.width) / 2.0f, baseline, label_size, TEXT_LIGHT);
}

void save(const KeyBindings& kb, const std::filesystem::path& path) { save_key_bindings(kb, path); }

}  // namespace

std::optional<AppState> update_settings(SettingsState& s, KeyBindings& bindings, Ui& ui,
                                        const std::filesystem::path& config_path) {
    const float w = ui.width;
    const float h = ui.height;
    // This is read before any of this frame's input is handled. A rebind started by a click later
    // in the frame is therefore not completed by a key pressed in that same frame.
    const bool pending_at_start = s.pending_rebind.has_value();

    clear_background(ui, MENU_BACKGROUND);
    const TextDimensions title = measure_text(ui, "SETTINGS", 28.0f);
    draw_text(ui, "SETTINGS", w / 2.0f - title.width / 2.0f, 40.0f, 28.0f, TEXT_LIGHT);

    // Main tabs; Hotkeys first, so Display already shows a choice made this frame.
    const struct { SettingsTab tab; std::string_view label; float x; } tabs[] = {
        {SettingsTab::Hotkeys, "Hotkeys", w / 2.0f - 123.0f},
        {SettingsTab::Display, "Display", w / 2.0f + 3.0f},
    };
    for (const auto& t : tabs) {
        draw_tab(ui, t.label, s.tab == t.tab, t.x, 56.0f, 120.0f, 34.0f, 1.5f, 15.0f, 78.0f);
        // While a rebind is waiting, the main tabs ignore clicks. Switching tabs returns the
        // scroll to the top.
        if (!pending_at_start && button_clicked(ui, t.x, 56.0f, 120.0f, 34.0f)) {
            s.tab = t.tab;
            s.scroll = 0.0f;
        }
    }

    if (draw_menu_button(ui, "Reset to Defaults", w / 2.0f - 208.0f, h - 50.0f, 200.0f, 38.0f)) {
        // s.pending_rebind is left as it is, so the next key pressed binds that row on top of the
        // defaults, which are saved at once.
        bindings = KeyBindings::defaults();  // a waiting rebind keeps waiting
        save(bindings, config_path);
    }
    // Back leaves even while a rebind is waiting.
    if (draw_menu_button(ui, "Back", w / 2.0f + 8.0f, h - 50.0f, 200.0f, 38.0f)) return AppState::MainMenu{};

    bool pending = pending_at_start;
    // While a rebind is waiting, Escape cancels it instead of leaving the screen. Because Escape
    // is checked first, it can never become a binding. Any other key is bound and saved
    // immediately.
    if (pending) {
        if (key_pressed(ui, Key::Escape)) {
            s.pending_rebind.reset();
            pending = false;
        } else if (ui.input.last_key_pressed) {
            bindings.keys[SETTINGS_ROW_ORDER[*s.pending_rebind]] = *ui.input.last_key_pressed;
            save(bindings, config_path);
            s.pending_rebind.reset();
            pending = false;
        }
    } else if (key_pressed(ui, Key::Escape)) {
        return AppState::MainMenu{};
    }

    if (s.tab == SettingsTab::Display) {
        fill_rect(ui.dl, w / 2.0f - 123.0f, 98.0f, std::max(w - 40.0f, 246.0f), h - 154.0f, LIST_PANEL);
        draw_text(ui, "Display settings coming soon.", w / 2.0f - 103.0f, 138.0f, 16.0f, TEXT_DIM);
        return std::nullopt;
    }

    // Category tabs.
    const float t = std::min((w - 40.0f) / 5.0f - 4.0f, 130.0f);
    const float tabs_left = w / 2.0f - (5.0f * (t + 4.0f) - 4.0f) / 2.0f;
    for (uint8_t i = 0; i < CATEGORIES.size(); ++i) {
        const float x = tabs_left + static_cast<float>(i) * (t + 4.0f);
        draw_tab(ui, CATEGORIES[i].label, s.category == i, x, 102.0f, t, 28.0f, 1.0f, 13.0f, 120.5f);
        // This uses pending rather than pending_at_start, so a rebind cancelled by Escape this
        // frame already lets the category tabs take clicks in the same frame.
        if (!pending && button_clicked(ui, x, 102.0f, t, 28.0f)) {
            s.category = i;
            s.scroll = 0.0f;
        }
    }

    const float bottom = h - 60.0f;
    const float list_w = std::min(w - 40.0f, 500.0f);
    const float list_x = w / 2.0f - list_w / 2.0f;
    // An s.category past the end falls back to the last category instead of reading outside the
    // array.
    const Category& cat = CATEGORIES[std::min<std::size_t>(s.category, CATEGORIES.size() - 1)];

    if (cat.section.empty()) {
        fill_rect(ui.dl, list_x - 8.0f, BINDING_LIST_TOP, list_w + 16.0f, bottom - BINDING_LIST_TOP, LIST_PANEL);
        for (const HelpLine& line : FIXED_SHORTCUTS) {
            const bool heading = line.colour == HelpLine::Heading;
            const Color c = heading ? HEADING : line.colour == HelpLine::Dim ? TEXT_DIM : TEXT_LIGHT;
            const FontFace face = line.colour == HelpLine::Light ? FontFace::Mono : FontFace::Sans;
            draw_text(ui, line.text, list_x + 12.0f, line.y, heading ? 16.0f : 14.0f, c, face);
        }
        return std::nullopt;
    }

    std::vector<std::size_t> rows;  // indices into the row order
    for (std::size_t i = 0; i < SETTINGS_ROW_ORDER.size(); ++i) {
        if (key_action_info(SETTINGS_ROW_ORDER[i]).section == cat.section) rows.push_back(i);
    }
    // Each wheel step moves 30 pixels, and the wheel does nothing while a rebind waits. The value
    // is clamped to [0, max_scroll] on the next lines.
    if (!pending) s.scroll -= 30.0f * ui.input.wheel_y;  // wheel up moves toward the first row
    // For h = 800 the panel is 740 - 138 = 602 high. Ten rows need 320 + 8 = 328, so max_scroll is
    // 0; nineteen rows need 616, so max_scroll is 14.
    const float max_scroll =
        std::max(0.0f, static_cast<float>(rows.size()) * BINDING_ROW_H + 8.0f - (bottom - BINDING_LIST_TOP));
    s.scroll = std::min(max_scroll, std::max(0.0f, s.scroll));

    fill_rect(ui.dl, list_x - 8.0f, BINDING_LIST_TOP, list_w + 16.0f, bottom - BINDING_LIST_TOP, LIST_PANEL);
    const float my = ui.input.mouse_y;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const float y = 146.0f - s.scroll + BINDING_ROW_H * static_cast<float>(k);
        // Rows entirely outside the panel are skipped. A row that is only partly inside is still
        // drawn.
        if (!(y < bottom && y + BINDING_ROW_H > BINDING_LIST_TOP)) continue;
        // The pointer must also lie within the panel's height, so the clipped part of an edge row,
        // outside the panel, neither highlights nor takes clicks.
        const bool over = mouse_in_rect(ui, list_x, y, list_w, BINDING_ROW_H) && my >= BINDING_LIST_TOP && my <= bottom;
        if (over) {
            fill_rect(ui.dl, list_x, y, list_w, BINDING_ROW_H, BUTTON_FILL_HOVER);
        } else if (k % 2 == 0) {
            fill_rect(ui.dl, list_x, y, list_w, BINDING_ROW_H, ROW_STRIPE);
        }
        if (over && !pending && mouse_pressed(ui, MouseButton::Left)) {
            s.pending_rebind = rows[k];
            // Key input for this frame has already been handled above, so the new rebind waits for
            // a later frame's key.
            pending = true;  // rows further down can no longer start one
        }
        const KeyAction action = SETTINGS_ROW_ORDER[rows[k]];
        draw_text(ui, key_action_info(action).display_name, list_x + 12.0f, y + 22.0f, 15.0f, TEXT_LIGHT);
        // Because the comparison is with the stored row index, the clicked row shows "Press any
        // key..." in the same frame as the click.
        const bool waiting = s.pending_rebind == rows[k];
        const std::string right = waiting ? std::string("Press any key...") : bindings.key_label(action);
        const TextDimensions d = measure_text(ui, right, 15.0f);
        draw_text(ui, right, list_x + list_w - d.width - 12.0f, y + 22.0f, 15.0f, waiting ? HEADING : TEXT_LIGHT);
    }

    if (s.category == 0) {
        draw_text(ui, "Arrow keys always active as secondary pan  |  Mouse scroll always active as secondary zoom",
                  list_x + 4.0f, bottom - 24.0f, 15.0f, TEXT_DIM);
    }
    return std::nullopt;
}

}  // namespace quill
