// Orders a seat gives to a match, and their JSON form inside replay files.
//
// Commands are plain values: nothing is checked when one is built, copied, written or read.
// Whether ids exist or belong to the seat is decided by the tick's Commands phase alone; it also
// drops commands whose seat is above 7 (the reader accepts any byte so that one bad command
// cannot make a whole replay unreadable).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/result.h"
#include "sim/entity.h"

namespace quill {

// The alternatives of a Command, in tag order; use them as Command::MoveUnit and so on.
namespace cmd {

struct MoveUnit {
    uint32_t unit_id = 0;
    Position target;
    friend bool operator==(const MoveUnit&, const MoveUnit&) = default;
};
struct AttackMove {
    uint32_t unit_id = 0;
    Position target;
    friend bool operator==(const AttackMove&, const AttackMove&) = default;
};
struct AttackUnit {
    uint32_t unit_id = 0;
    uint32_t target_id = 0;
    friend bool operator==(const AttackUnit&, const AttackUnit&) = default;
};
struct HaltUnit {
    uint32_t unit_id = 0;
    friend bool operator==(const HaltUnit&, const HaltUnit&) = default;
};
struct ToggleSpawn {
    uint32_t building_id = 0;
    bool on = false;
    friend bool operator==(const ToggleSpawn&, const ToggleSpawn&) = default;
};
struct Upgrade {
    uint32_t building_id = 0;
    UpgradeType upgrade = UpgradeType::SpawnRate;
    friend bool operator==(const Upgrade&, const Upgrade&) = default;
};
struct Patrol {
    uint32_t unit_id = 0;
    Position target;
    friend bool operator==(const Patrol&, const Patrol&) = default;
};
struct AttackMoveGroup {
    std::vector<uint32_t> unit_ids;  // may be empty and may repeat ids
    Position target;
    friend bool operator==(const AttackMoveGroup&, const AttackMoveGroup&) = default;
};
struct MoveGroup {
    std::vector<uint32_t> unit_ids;
    Position target;
    friend bool operator==(const MoveGroup&, const MoveGroup&) = default;
};
struct HaltGroup {
    std::vector<uint32_t> unit_ids;
    friend bool operator==(const HaltGroup&, const HaltGroup&) = default;
};
struct SetStance {
    uint32_t unit_id = 0;
    UnitStance stance = UnitStance::Attack;
    friend bool operator==(const SetStance&, const SetStance&) = default;
};
struct SetSpacing {
    uint32_t unit_id = 0;
    UnitSpacing spacing = UnitSpacing::Normal;
    friend bool operator==(const SetSpacing&, const SetSpacing&) = default;
};
struct EliminatePlayer {
    PlayerId player = 0;
    friend bool operator==(const EliminatePlayer&, const EliminatePlayer&) = default;
};
struct AttackGround {
    std::vector<uint32_t> unit_ids;
    Position target;
    friend bool operator==(const AttackGround&, const AttackGround&) = default;
};
struct SetSpawnType {
    uint32_t building_id = 0;
    std::optional<UnitType> unit_type;  // absent: the building's own type
    friend bool operator==(const SetSpawnType&, const SetSpawnType&) = default;
};

}  // namespace cmd

// One order. The alternatives are in tag order (0 to 14); the tag is never written anywhere,
// the JSON form uses the variant's name.
struct Command {
    using MoveUnit = cmd::MoveUnit;
    using AttackMove = cmd::AttackMove;
    using AttackUnit = cmd::AttackUnit;
    using HaltUnit = cmd::HaltUnit;
    using ToggleSpawn = cmd::ToggleSpawn;
    using Upgrade = cmd::Upgrade;
    using Patrol = cmd::Patrol;
    using AttackMoveGroup = cmd::AttackMoveGroup;
    using MoveGroup = cmd::MoveGroup;
    using HaltGroup = cmd::HaltGroup;
    using SetStance = cmd::SetStance;
    using SetSpacing = cmd::SetSpacing;
    using EliminatePlayer = cmd::EliminatePlayer;
    using AttackGround = cmd::AttackGround;
    using SetSpawnType = cmd::SetSpawnType;

    using Variant = std::variant<MoveUnit, AttackMove, AttackUnit, HaltUnit, ToggleSpawn, Upgrade, Patrol,
                                 AttackMoveGroup, MoveGroup, HaltGroup, SetStance, SetSpacing, EliminatePlayer,
                                 AttackGround, SetSpawnType>;

    Variant variant;

    Command() = default;
    // Any alternative converts: Command c = Command::HaltUnit{5};
    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, Command>)
    Command(T&& alternative) : variant(std::forward<T>(alternative)) {}

    // The tag, 0 to 14.
    size_t index() const { return variant.index(); }
    template <typename T>
    const T* get_if() const { return std::get_if<T>(&variant); }
    template <typename T>
    T* get_if() { return std::get_if<T>(&variant); }

    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr size_t COMMAND_VARIANT_COUNT = 15;

// The most unit ids one order may list, far more units than a match ever fields. Replay and
// commands files with a longer list are refused, and bots' lists are cut well below it.
inline constexpr size_t MAX_ORDER_UNIT_IDS = 65'536;

// The variant's name as the JSON form spells it ("MoveUnit", ..., "SetSpawnType").
std::string_view command_name(const Command& c);

// A command together with the seat that issued it.
struct PlayerCommand {
    PlayerId player = 0;
    Command command;
    friend bool operator==(const PlayerCommand&, const PlayerCommand&) = default;
};

// Seats run from 0 to 7; a command naming a larger seat is outside the match and is dropped by
// the Commands phase.
constexpr bool has_valid_seat(const PlayerCommand& c) { return c.player < MAX_PLAYERS; }

// False when the command's target point has an infinite or NaN coordinate. JSON cannot carry
// such a number, so a recorded match holding one could not be saved and loaded again: orders
// from outside (bot replies, the network, the window) are checked with this where they enter
// the match and dropped when it fails. Commands without a point are always finite.
bool has_finite_target(const Command& c);

// The unit ids a group order lists; null for an order of one unit or none.
std::vector<uint32_t>* unit_ids_of(Command& c);
const std::vector<uint32_t>* unit_ids_of(const Command& c);

// JSON form: {"player":1,"command":{"MoveGroup":{"unit_ids":[41,42],"target":{"x":1200.0,"y":830.5}}}}.
// Reading accepts a record as an object (keys in any order, unknown keys skipped, repeated keys
// rejected, the first missing field named; a missing unit_type of SetSpawnType reads as absent)
// or as an array of its fields; u32 fields take integers only; "player" takes 0 to 255; an id
// list holds at most MAX_ORDER_UNIT_IDS ids.
// A list of commands is written with write_json(w, std::vector<PlayerCommand>) or to_json.
void write_json(JsonWriter& w, const Command& c);
Status read_json(JsonValue v, Command& out);
void write_json(JsonWriter& w, const PlayerCommand& c);
Status read_json(JsonValue v, PlayerCommand& out);

// One submitted batch as replay frames and commands files hold it:
// {"tick":T,"commands":[...]}, also read from [T, [...]] ("struct ReplayFrame").
void write_command_batch(JsonWriter& w, uint32_t tick, const std::vector<PlayerCommand>& commands);
Status read_command_batch(JsonValue v, uint32_t& tick, std::vector<PlayerCommand>& commands);

}  // namespace quill
