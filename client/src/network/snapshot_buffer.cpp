// The last few server snapshots' entity positions, and units drawn two ticks behind the newest.
#include "network/snapshot_buffer.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quill {
namespace {

constexpr float PI_F = 3.14159265f;
constexpr float TAU_F = 6.28318531f;
// Drawing two ticks behind the newest snapshot usually leaves a later snapshot to interpolate
// toward, so nothing needs extrapolating.
constexpr float RENDER_DELAY_TICKS = 2.0f;

}  // namespace

// If the first fill finds the probing too costly, the table switches to the keyed hash and refills
// from scratch. The second fill cannot fail, since fill skips the cost check once the hash is
// keyed.
void EntitySnapshot::assign(const GameStateMessage& msg) {
    tick = msg.tick;
    if (!fill(msg)) {
        hash_.use_keyed_hash();
        fill(msg);
    }
}

bool EntitySnapshot::fill(const GameStateMessage& msg) {
    const size_t n = msg.entities.size();
    // At most half full, so probe runs stay short.
    const size_t slots = std::bit_ceil(std::max<size_t>(16, n * 2));
    slots_.assign(slots, Slot{});
    mask_ = slots - 1;
    // The hash is told the new slot count before any home is computed from it.
    hash_.set_slot_count(slots);
    poses_.clear();
    poses_.reserve(n);
    longest_ = 0;
    count_ = 0;
    size_t total = 0;
    for (const EntityState& e : msg.entities) {
        size_t s = hash_.home(e.id);
        size_t probes = 1;
        // Linear probing: walk from the id's home until an empty slot or the same id. `probes`
        // counts the slots read, including the last one.
        for (; slots_[s].entry != EMPTY && slots_[s].id != e.id; s = (s + 1) & mask_) probes += 1;
        if (slots_[s].entry != EMPTY) {
            poses_[slots_[s].entry] = {e.x, e.y, e.facing};  // a repeated id: the last entry wins
            continue;
        }
        slots_[s] = {e.id, static_cast<uint32_t>(poses_.size())};
        poses_.push_back({e.x, e.y, e.facing});
        // Only new ids add to the cost, and longest_ later caps how far find may walk.
        total += probes;
        longest_ = std::max(longest_, probes);
        // When the cost is too high, fill returns with the table half built; assign then refills
        // it completely.
        if (!hash_.keyed() && IdSlots::too_costly(total, poses_.size(), longest_)) return false;
    }
    // count_ is set only when the fill finished, so a failed pass leaves it 0 until the refill.
    count_ = poses_.size();
    return true;
}

const EntityPose* EntitySnapshot::find(uint32_t id) const {
    size_t s = hash_.home(id);
    // No stored id sits more than longest_ slots from its home, so stopping after longest_ reads
    // cannot miss one. An empty slot ends the walk sooner.
    for (size_t n = 0; n < longest_; ++n, s = (s + 1) & mask_) {
        const Slot& slot = slots_[s];
        if (slot.entry == EMPTY) return nullptr;
        if (slot.id == id) return &poses_[slot.entry];
    }
    return nullptr;
}

// The same walk as find, returning how many slots it read, hit or miss.
size_t EntitySnapshot::probes(uint32_t id) const {
    size_t s = hash_.home(id);
    for (size_t n = 0; n < longest_; ++n, s = (s + 1) & mask_) {
        if (slots_[s].entry == EMPTY || slots_[s].id == id) return n + 1;
    }
    return longest_;
}

size_t EntitySnapshot::capacity_bytes() const {
    return slots_.capacity() * sizeof(Slot) + poses_.capacity() * sizeof(EntityPose);
}

void SnapshotBuffer::push(const GameStateMessage& msg) {
    // Refusing late or repeated ticks keeps the kept ticks strictly increasing, which
    // apply_to_view's search for a bracketing pair relies on.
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

// fmod keeps the sign of b - a, so d starts inside (-2 pi, 2 pi), and one correction brings it
// into [-pi, pi]. For a = 3 and b = -3, d = -6 becomes 0.283, so halfway lands near pi.
float interpolate_facing(float a, float b, float u) {
    float d = std::fmod(b - a, TAU_F);
    if (d > PI_F) d -= TAU_F;
    if (d < -PI_F) d += TAU_F;
    return a + d * u;
}

void SnapshotBuffer::apply_to_view(RemoteGameView& view, float alpha) const {
    if (snapshots_.size() < 2) return;
    // Render tick r = newest - 2 + alpha, floored at 0. For a newest tick of 11 and alpha 1, r =
    // 10.
    const float r = std::max(0.0f, static_cast<float>(snapshots_.back().tick) - RENDER_DELAY_TICKS + alpha);
    const auto at_or_before = [r](const EntitySnapshot& s) { return static_cast<float>(s.tick) <= r; };
    // If r falls before the oldest kept tick, nothing is bracketed and units keep their poses.
    if (!at_or_before(snapshots_.front())) return;
    size_t a = 0;
    while (a + 1 < snapshots_.size() && at_or_before(snapshots_[a + 1])) ++a;
    if (a + 1 == snapshots_.size()) return;  // every snapshot at or before r: no B
    const EntitySnapshot& sa = snapshots_[a];
    const EntitySnapshot& sb = snapshots_[a + 1];
    const float ta = static_cast<float>(sa.tick);
    const float tb = static_cast<float>(sb.tick);
    float u = 1.0f;
    // With ticks 9 and 11 and r = 10, u = 0.5. The ta == tb guard only protects the division.
    if (ta != tb) {
        u = std::max(0.0f, (r - ta) / (tb - ta));
        if (u > 1.0f) u = 1.0f;
    }
    // Only units are moved. A unit absent from either snapshot of the pair keeps its current pose.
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
