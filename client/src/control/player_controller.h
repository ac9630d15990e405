// PlayerController: what the player's mouse and keyboard set up between frames.
//
// It stores entity ids only and finds the entities again through the GameView each frame, so
// it holds no references into a match and can outlive any one snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "sim/command.h"
#include "sim/entity.h"
#include "view/game_view.h"

namespace quill {

inline constexpr float CLICK_MARKER_SECONDS = 0.5f;
inline constexpr float FOCUS_FIRE_SECONDS = 2.0f;
inline constexpr float UPGRADE_FLASH_SECONDS = 0.3f;

struct GroupRecall {
    uint8_t group = 0;  // 0-9
    double time = 0.0;  // window clock, seconds
};

struct ClickMarker {
    Position pos;
    float seconds_left = CLICK_MARKER_SECONDS;
    bool attack = false;  // red for attack orders, yellow for moves, attack-moves and patrols
};

struct FocusFire {
    uint32_t target_id = 0;
    float seconds_left = FOCUS_FIRE_SECONDS;
};

struct PlayerController {
    // Orders issued since the owning screen last drained the list, in issue order. Input and
    // the HUD's buttons both push here.
    std::vector<PlayerCommand> pending;
    // Ordered by id, so per-unit orders always come out in the same order.
    std::set<uint32_t> selected_units;
    std::array<std::set<uint32_t>, 10> control_groups;
    std::array<bool, 10> group_is_building{};
    std::optional<GroupRecall> last_group_recall;
    // While set, the unit selection is empty.
    std::optional<uint32_t> selected_building;
    // Enemy unit, enemy building or star in the inspection panel (any entity for a viewer).
    std::optional<uint32_t> inspected;
    std::array<bool, MAX_PLAYERS> local_humans{};
    std::optional<ClickMarker> click_marker;
    std::optional<FocusFire> focus_fire;
    std::array<float, 4> upgrade_flash{};
    // Screen point where the left button went down inside the view band.
    std::optional<std::pair<float, float>> drag_start;
    double last_click_time = 0.0;  // last left click that hit an own unit
    std::optional<UnitType> last_click_type;  // none after clicks on buildings or ground
    // false: the selection is every living own unit, re-derived each frame; true: the player
    // chose it and it is only pruned.
    bool manual_selection = false;
    bool attack_move_armed = false;
    bool patrol_armed = false;
    bool attack_ground_armed = false;
    // The cursor is over a visible enemy unit, enemy building or star (recomputed each frame).
    bool hover_enemy = false;
    PlayerId controlled_player = 0;
};

// At least one seat is flagged as a local human.
bool any_local_human(const PlayerController& pc);

// Keeps the ids of `ids` that are also in `keep`.
void retain_existing_ids(std::set<uint32_t>& ids, const std::set<uint32_t>& keep);

// Per-frame upkeep: a selected building is kept while it exists and is ours; a manual selection
// is only pruned to living own units; otherwise the selection is every own unit.
void update_selection_view(PlayerController& pc, const GameView& view);

// Nothing selected, inspected or armed (attack-ground keeps its own state).
void clear_selection(PlayerController& pc);

// Counts the feedback timers down by the frame time; expired markers are cleared.
void tick_controller_timers(PlayerController& pc, float frame_time);

}  // namespace quill
