// The local seat's orders as client messages: one command's translation and the frame's flush.
#include "network/orders.h"

#include <bit>
#include <unordered_map>
#include <utility>

namespace quill {
namespace {

// Wraps a single id in a vector so single-unit commands can reuse the group message types.
std::vector<uint32_t> one(uint32_t id) { return {id}; }

// One patrol target and the units sent there, in the order their commands came.
struct PatrolGroup {
    Position target;
    std::vector<uint32_t> ids;
};

// Targets compared bit for bit: -0 and 0 are two targets, a NaN matches its own bits.
uint64_t target_key(Position p) {
    // x's bits go in the high half and y's in the low half, so (1, 2) and (2, 1) get different
    // keys.
    return uint64_t{std::bit_cast<uint32_t>(p.x)} << 32 | std::bit_cast<uint32_t>(p.y);
}

}  // namespace

// std::visit selects the branch at compile time from the command's alternative. Each command
// becomes at most one message, and single-unit commands carry a one-id list.
std::optional<ClientMessage> player_cmd_to_client_msg(const Command& command) {
    return std::visit(
        [](const auto& c) -> std::optional<ClientMessage> {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::MoveUnit>) {
                return cmsg::MoveUnits{one(c.unit_id), c.target.x, c.target.y, false};
            } else if constexpr (std::is_same_v<T, cmd::AttackMove>) {
                return cmsg::MoveUnits{one(c.unit_id), c.target.x, c.target.y, true};
            } else if constexpr (std::is_same_v<T, cmd::AttackUnit>) {
                return cmsg::AttackTarget{one(c.unit_id), c.target_id};
            } else if constexpr (std::is_same_v<T, cmd::HaltUnit>) {
                return cmsg::HaltUnits{one(c.unit_id)};
            } else if constexpr (std::is_same_v<T, cmd::ToggleSpawn>) {
                return cmsg::ToggleSpawn{c.building_id, c.on};
            } else if constexpr (std::is_same_v<T, cmd::Upgrade>) {
                // The wire carries the enum's value as a byte; the test expects MiningRate to
                // arrive as 4.
                return cmsg::Upgrade{c.building_id, static_cast<uint8_t>(c.upgrade)};
            } else if constexpr (std::is_same_v<T, cmd::Patrol>) {
                return cmsg::Patrol{one(c.unit_id), c.target.x, c.target.y};
            } else if constexpr (std::is_same_v<T, cmd::AttackMoveGroup>) {
                return cmsg::MoveUnits{c.unit_ids, c.target.x, c.target.y, true};
            } else if constexpr (std::is_same_v<T, cmd::MoveGroup>) {
                return cmsg::MoveUnits{c.unit_ids, c.target.x, c.target.y, false};
            } else if constexpr (std::is_same_v<T, cmd::HaltGroup>) {
                return cmsg::HaltUnits{c.unit_ids};
            } else if constexpr (std::is_same_v<T, cmd::SetStance>) {
                // The stance goes out as its byte value; the test expects Defensive as 1, which is
                // the same code that flush_orders writes.
                return cmsg::SetStance{one(c.unit_id), static_cast<uint8_t>(c.stance)};
            } else if constexpr (std::is_same_v<T, cmd::SetSpacing>) {
                return cmsg::SetSpacing{one(c.unit_id), static_cast<uint8_t>(c.spacing)};
            } else if constexpr (std::is_same_v<T, cmd::AttackGround>) {
                // The server has no ground attack: an attack-move of the same units to the point.
                return cmsg::MoveUnits{c.unit_ids, c.target.x, c.target.y, true};
            } else {
                return std::nullopt;  // EliminatePlayer, SetSpawnType
            }
        },
        command.variant);
}

void flush_orders(std::vector<PlayerCommand>& pending, Outbox& out) {
    // std::exchange moves the list out and leaves pending empty before any work, so commands added
    // later are not lost or sent twice.
    std::vector<PlayerCommand> commands = std::exchange(pending, {});
    // Every stance other than Attack goes into defensive_stance, and every spacing other than
    // Normal goes into tactical_spacing.
    std::vector<uint32_t> attack_stance, defensive_stance, normal_spacing, tactical_spacing;
    std::vector<PatrolGroup> patrols;  // in the order their targets first appear
    // Maps a target's bit key to that target's index in patrols, which keeps the groups in
    // first-seen order while lookups stay by key.
    std::unordered_map<uint64_t, size_t> patrol_index;
    for (const PlayerCommand& pc : commands) {
        const Command& c = pc.command;
        if (const auto* p = c.get_if<cmd::Patrol>()) {
            // try_emplace inserts only for a new key, using the next index. For targets A, A, B, A
            // the groups become A:{1,2,4}, B:{3}.
            const auto [it, fresh] = patrol_index.try_emplace(target_key(p->target), patrols.size());
            if (fresh) patrols.push_back(PatrolGroup{p->target, {}});
            patrols[it->second].ids.push_back(p->unit_id);
        } else if (const auto* s = c.get_if<cmd::SetStance>()) {
            (s->stance == UnitStance::Attack ? attack_stance : defensive_stance).push_back(s->unit_id);
        } else if (const auto* s = c.get_if<cmd::SetSpacing>()) {
            (s->spacing == UnitSpacing::Normal ? normal_spacing : tactical_spacing).push_back(s->unit_id);
        } else if (std::optional<ClientMessage> m = player_cmd_to_client_msg(c)) {
            out.push_back(std::move(*m));
        }
    }
    // The codes 0 and 1 written here match what player_cmd_to_client_msg writes for
    // Attack/Defensive and Normal/Tactical.
    if (!attack_stance.empty()) out.push_back(cmsg::SetStance{std::move(attack_stance), 0});
    if (!defensive_stance.empty()) out.push_back(cmsg::SetStance{std::move(defensive_stance), 1});
    if (!normal_spacing.empty()) out.push_back(cmsg::SetSpacing{std::move(normal_spacing), 0});
    if (!tactical_spacing.empty()) out.push_back(cmsg::SetSpacing{std::move(tactical_spacing), 1});
    for (PatrolGroup& g : patrols) out.push_back(cmsg::Patrol{std::move(g.ids), g.target.x, g.target.y});
}

}  // namespace quill
