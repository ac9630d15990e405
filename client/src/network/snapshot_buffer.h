// The last few server snapshots' entity positions, and units drawn two ticks behind the newest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "io/net.h"
#include "view/id_hash.h"
#include "view/remote_view.h"

namespace quill {

// Where one entity stood in one snapshot.
struct EntityPose {
    float x = 0.0f;
    float y = 0.0f;
    float facing = 0.0f;
    friend bool operator==(const EntityPose&, const EntityPose&) = default;
};

// One snapshot's poses by entity id (units, buildings and projectiles alike). An open-addressing
// table: a 12,000-entity snapshot is built and looked up without a node allocation per entity.
// Slots come from IdSlots: ids picked to pile into one run of Fibonacci hashing's slots move the
// table to the process's secret hash, and no lookup reads more slots than the longest insert took.
class EntitySnapshot {
public:
    uint64_t tick = 0;

    // Refills from a message; a repeated id keeps its last entry. Keeps the storage it had.
    void assign(const GameStateMessage& msg);
    const EntityPose* find(uint32_t id) const;
    size_t size() const { return count_; }
    // Bytes held by the table, for the memory bound.
    size_t capacity_bytes() const;
    // Slots find() reads for this id (for tests of the probe bound).
    size_t probes(uint32_t id) const;

private:
    static constexpr uint32_t EMPTY = UINT32_MAX;  // no entry: a slot's entry never holds it
    struct Slot {  // side by side, so a probe reads one cache line
        uint32_t id = 0;
        uint32_t entry = EMPTY;  // index into poses_
    };
    // False, with the table partly built, as soon as probing costs more than honest ids could.
    bool fill(const GameStateMessage& msg);

    IdSlots hash_;  // keyed from the first snapshot that needed it on
    std::vector<Slot> slots_;
    std::vector<EntityPose> poses_;
    size_t mask_ = 0;
    size_t longest_ = 0;  // probes of the longest insert
    size_t count_ = 0;
};

// Late or repeated snapshots never enter, so the kept ticks strictly increase.
class SnapshotBuffer {
public:
    explicit SnapshotBuffer(size_t max_len) : max_len_(max_len) {}

    // Records a received snapshot, before it is applied to the mirror. Ignored when its tick is
    // not above the newest kept one; the oldest is dropped beyond max_len.
    void push(const GameStateMessage& msg);

    // Writes positions and facings interpolated at render tick newest - 2 + alpha into the view's
    // units found in both bracketing snapshots; alpha is a fraction of one server tick in [0, 1].
    // Never extrapolates; fewer than two snapshots, or no bracketing pair, change nothing.
    // Buildings and projectiles are never touched.
    void apply_to_view(RemoteGameView& view, float alpha) const;

    const std::deque<EntitySnapshot>& snapshots() const { return snapshots_; }
    size_t max_len() const { return max_len_; }

private:
    std::deque<EntitySnapshot> snapshots_;
    std::vector<EntitySnapshot> spare_;  // dropped snapshots, reused so a full buffer stops allocating
    size_t max_len_;
};

// a + d x u along the shorter arc: d is (b - a) modulo 2 pi, moved into [-pi, pi].
float interpolate_facing(float a, float b, float u);

}  // namespace quill
