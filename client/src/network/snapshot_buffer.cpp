// The last few server snapshots' entity positions, and units drawn two ticks behind the newest.
#include "network/snapshot_buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quill {
namespace {

constexpr float PI_F = 3.14159265f;
constexpr float TAU_F = 6.28318531f;
constexpr float RENDER_DELAY_TICKS = 2.0f;

// Fibonacci hashing: the product's top bits pick the slot, so consecutive ids spread out.
size_t slot_of(uint32_t id, int shift) { return static_cast<size_t>((id * 0x9E3779B1u) >> shift); }

}  // namespace

void EntitySnapshot::assign(const GameStateMessage& msg) {
    tick = msg.tick;
    const size_t n = msg.entities.size();
    // At most half full, so probe runs stay short.
    const size_t slots = std::bit_ceil(std::max<size_t>(16, n * 2));
    slot_ids_.assign(slots, 0);
    slot_entry_.assign(slots, EMPTY);
    mask_ = slots - 1;
    shift_ = 32 - std::countr_zero(slots);
    poses_.clear();
    poses_.reserve(n);
    for (const EntityState& e : msg.entities) {
        size_t s = slot_of(e.id, shift_);
        while (slot_entry_[s] != EMPTY && slot_ids_[s] != e.id) s = (s + 1) & mask_;
        if (slot_entry_[s] != EMPTY) {
            poses_[slot_entry_[s]] = {e.x, e.y, e.facing};  // a repeated id: the last entry wins
            continue;
        }
        slot_ids_[s] = e.id;
        slot_entry_[s] = static_cast<uint32_t>(poses_.size());
        poses_.push_back({e.x, e.y, e.facing});
    }
    count_ = poses_.size();
}

const EntityPose* EntitySnapshot::find(uint32_t id) const {
    if (slot_entry_.empty()) return nullptr;
    for (size_t s = slot_of(id, shift_);; s = (s + 1) & mask_) {
        const uint32_t entry = slot_entry_[s];
        if (entry == EMPTY) return nullptr;
        if (slot_ids_[s] == id) return &poses_[entry];
    }
}

size_t EntitySnapshot::capacity_bytes() const {
    return slot_ids_.capacity() * sizeof(uint32_t) + slot_entry_.capacity() * sizeof(uint32_t) +
           poses_.capacity() * sizeof(EntityPose);
}

void SnapshotBuffer::push(const GameStateMessage& msg) {
    if (!snapshots_.empty() && snapshots_.back().tick >= msg.tick) return;
    EntitySnapshot snap;
    if (!spare_.empty()) {
        snap = std::move(spare_.back());
        spare_.pop_back();
    }
    snap.assign(msg);
    snapshots_.push_back(std::move(snap));
    while (snapshots_.size() > max_len_) {
        spare_.push_back(std::move(snapshots_.front()));
        snapshots_.pop_front();
    }
}

float interpolate_facing(float a, float b, float u) {
    float d = std::fmod(b - a, TAU_F);
    if (d > PI_F) d -= TAU_F;
    if (d < -PI_F) d += TAU_F;
    return a + d * u;
}

void SnapshotBuffer::apply_to_view(RemoteGameView& view, float alpha) const {
    if (snapshots_.size() < 2) return;
    const float r = std::max(0.0f, static_cast<float>(snapshots_.back().tick) - RENDER_DELAY_TICKS + alpha);
    const auto at_or_before = [r](const EntitySnapshot& s) { return static_cast<float>(s.tick) <= r; };
    if (!at_or_before(snapshots_.front())) return;
    size_t a = 0;
    while (a + 1 < snapshots_.size() && at_or_before(snapshots_[a + 1])) ++a;
    if (a + 1 == snapshots_.size()) return;  // every snapshot at or before r: no B
    const EntitySnapshot& sa = snapshots_[a];
    const EntitySnapshot& sb = snapshots_[a + 1];
    const float ta = static_cast<float>(sa.tick);
    const float tb = static_cast<float>(sb.tick);
    float u = 1.0f;
    if (ta != tb) {
        u = std::max(0.0f, (r - ta) / (tb - ta));
        if (u > 1.0f) u = 1.0f;
    }
    for (Unit& unit : view.units_mut()) {
        const EntityPose* pa = sa.find(unit.id);
        if (pa == nullptr) continue;
        const EntityPose* pb = sb.find(unit.id);
        if (pb == nullptr) continue;
        unit.pos.x = pa->x + (pb->x - pa->x) * u;
        unit.pos.y = pa->y + (pb->y - pa->y) * u;
        unit.facing = interpolate_facing(pa->facing, pb->facing, u);
    }
}

}  // namespace quill
