// Applying server snapshots to the client's mirror of a match.
#include "view/remote_view.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>

#include "core/f32.h"

namespace quill {
namespace {

// An event is erased once the snapshot tick passes its own by more than this: one dated 4 survives
// the snapshot at 99 (age 95) and goes at 100 (age 96).
constexpr uint32_t EVENT_MAX_AGE = 95;
// Set when a unit is created or updated with its attacking flag on, and 0 when the flag is off.
constexpr uint32_t ATTACK_FLASH_TICKS = 6;

// Relies on the building kinds forming one contiguous EntityKind range; ingest_entity subtracts 4
// from the same values.
bool is_building_kind(EntityKind k) {
    return k >= EntityKind::BuildingSquarracks && k <= EntityKind::BuildingArrowTower;
}
bool is_unit_kind(EntityKind k) { return k <= EntityKind::UnitCatapult; }

// Widens the first UPGRADE_TYPE_COUNT wire bytes to uint32_t, so that count must not exceed the
// wire array's six entries.
void copy_levels(std::array<uint32_t, UPGRADE_TYPE_COUNT>& dst, const std::array<uint8_t, 6>& src) {
    for (size_t i = 0; i < UPGRADE_TYPE_COUNT; ++i) dst[i] = src[i];
}

StarTier star_tier_from_wire(uint8_t tier) {
    if (tier == 0) return StarTier::Weak;
    if (tier == 1) return StarTier::Medium;
    return StarTier::Strong;
}

// Cut back to the start of a character when the cut would split one.
std::string clip_event_text(std::string text) {
    if (text.size() <= MAX_EVENT_TEXT_BYTES) return text;
    // The loop steps back over UTF-8 continuation bytes (10xxxxxx): with 255 ASCII bytes and then
    // a two-byte character, byte 256 is a continuation, so cut falls to 255 and the whole
    // character goes.
    size_t cut = MAX_EVENT_TEXT_BYTES;
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0u) == 0x80u) --cut;
    text.resize(cut);
    return text;
}

}  // namespace

// Saturating: negatives and NaN give 0, values past the range give UINT32_MAX, and fractions are
// truncated, so 12.9 becomes 12.
uint32_t spawn_progress_from_wire(float facing) { return sat_cast<uint32_t>(facing); }

DroppedItem dropped_item_from_wire(const DroppedItemState& s) {
    DroppedItem item;
    item.id = s.id;
    item.pos = {s.x, s.y};
    // An unknown kind id falls back to ExtraProjectile, and the optional fields below are copied
    // only when that kind uses them, so values sent for other kinds are dropped.
    const ItemKindId id = s.kind_id < ITEM_KIND_COUNT ? static_cast<ItemKindId>(s.kind_id) : ItemKindId::ExtraProjectile;
    item.kind.id = id;
    if (item_has_unit_type(id))
        item.kind.unit_type = s.unit_type == 1 ? UnitType::Circle : s.unit_type == 2 ? UnitType::Triangle : UnitType::Square;
    if (item_has_float_value(id)) item.kind.value_f = s.value_f;
    if (item_has_int_value(id)) item.kind.value_i = s.value_i;
    item.rarity = s.rarity < ITEM_RARITY_COUNT ? static_cast<ItemRarity>(s.rarity) : ItemRarity::Common;
    return item;
}

// Copies each field across and moves collected_items out of the caller's record; pending_hematite
// starts at zero.
PlayerBuffs player_buffs_from_wire(PlayerBuffsState&& s) {
    PlayerBuffs b;
    b.extra_projectiles = s.extra_projectiles;
    b.ballistics = s.ballistics;
    b.damage_mult = s.damage_mult;
    b.speed_mult = s.speed_mult;
    b.armor = s.armor;
    b.spawn_rate_mult = s.spawn_rate_mult;
    b.hp_mult = s.hp_mult;
    b.collected_items = std::move(s.collected_items);
    b.circle_range_mult = s.circle_range_mult;
    b.circle_fire_speed_mult = s.circle_fire_speed_mult;
    b.splash_damage = s.splash_damage;
    b.cleave = s.cleave;
    b.resource_rate_mult = s.resource_rate_mult;
    b.health_regen = s.health_regen;
    b.vision_mult = s.vision_mult;
    b.pending_hematite = 0;
    return b;
}

// Sizes the per-seat lists to num_players and the fog to one byte per map cell; resource_item_at_
// stays empty until a snapshot carries buffs.
RemoteGameView::RemoteGameView(GameMap map, size_t num_players)
    : map_(std::move(map)),
      resources_(num_players, 0),
      defeated_(num_players, false),
      player_buffs_(num_players),
      fog_(static_cast<size_t>(map_.cols * map_.rows), 0),
      num_players_(num_players) {}

int32_t RemoteGameView::player_resources(PlayerId seat) const {
    return seat < resources_.size() ? resources_[seat] : 0;
}

const PlayerBuffs& RemoteGameView::player_buffs(PlayerId seat) const {
    // Callers pass seats below the list's length; anything else reads a default record.
    static const PlayerBuffs DEFAULT_BUFFS{};
    return seat < player_buffs_.size() ? player_buffs_[seat] : DEFAULT_BUFFS;
}

std::vector<std::string_view> RemoteGameView::resource_items(PlayerId seat) const {
    std::vector<std::string_view> out;
    if (seat >= resource_item_at_.size()) return out;
    const std::vector<std::string>& items = player_buffs_[seat].collected_items;
    // Each entry is a position in this seat's collected_items; the views point into those strings
    // and stay valid until a snapshot with buffs replaces them.
    for (const uint32_t i : resource_item_at_[seat]) out.emplace_back(items[i]);
    return out;
}

bool RemoteGameView::is_player_defeated(PlayerId seat) const {
    return seat < defeated_.size() && defeated_[seat];
}

void RemoteGameView::ingest_entity(const EntityState& e) {
    if (is_unit_kind(e.kind)) {
        Unit u = make_unit(e.id, static_cast<UnitType>(e.kind), e.owner, {e.x, e.y}, e.hp, e.facing);
        u.attack_flash = (e.flags & UNIT_FLAG_ATTACKING) ? ATTACK_FLASH_TICKS : 0;
        u.stance = (e.flags & UNIT_FLAG_DEFENSIVE) ? UnitStance::Defensive : UnitStance::Attack;
        u.spacing = (e.flags & UNIT_FLAG_TACTICAL) ? UnitSpacing::Tactical : UnitSpacing::Normal;
        if (e.flags & UNIT_FLAG_PATROL) u.patrol_point = Position{e.x, e.y};
        units_.push_back(u);
    } else if (is_building_kind(e.kind)) {
        Building b;
        b.id = e.id;
        b.owner = e.owner;
        // BuildingKind values run 4 below their EntityKind ones, so BuildingCirchery becomes
        // Circhery.
        b.kind = static_cast<BuildingKind>(static_cast<uint8_t>(e.kind) - 4);
        b.hp = e.hp;
        b.spawn_active = e.spawn_active;
        b.pos = {e.x, e.y};
        copy_levels(b.levels, e.upgrade_levels);
        b.spawn_progress = spawn_progress_from_wire(e.facing);
        buildings_.push_back(b);
    } else {
        Projectile p;
        p.pos = {e.x, e.y};
        // Velocity travels as the float bits of hp and max_hp; prev_pos is one step back, so (10,
        // 20) moving (1.5, -2) gives (8.5, 22).
        p.velocity = {std::bit_cast<float>(e.hp), std::bit_cast<float>(e.max_hp)};
        p.prev_pos = {p.pos.x - p.velocity.x, p.pos.y - p.velocity.y};
        p.damage = 1;
        p.ticks_left = std::max<uint32_t>(e.upgrade_levels[1], 1);
        p.flight_ticks = std::max<uint32_t>(e.upgrade_levels[2], 1);
        p.arc_height = static_cast<float>(e.upgrade_levels[0]);
        p.building_mult = 1.0f;
        const bool shell = (e.flags & PROJECTILE_FLAG_SHELL) != 0;
        const bool splash = (e.flags & PROJECTILE_FLAG_SPLASH) != 0;
        // A shell takes the larger radius even when the splash flag is set as well.
        p.splash_radius = shell ? 35.0f : splash ? 25.0f : 0.0f;
        p.owner = e.owner;
        if (!(e.flags & PROJECTILE_FLAG_STAR)) p.shooter = e.owner;
        p.from_high_ground = false;
        p.splash = splash;
        p.ground_impact = shell;
        p.shell = shell;
        projectiles_.push_back(p);
    }
}

size_t RemoteGameView::apply(GameStateMessage msg) {
    tick_ = static_cast<uint32_t>(msg.tick);

    // A non-empty all_resources replaces the whole list, whatever its length; otherwise only seat
    // 0 takes the single figure, and an empty list is left alone.
    if (!msg.all_resources.empty()) {
        resources_ = msg.all_resources;
    } else if (!resources_.empty()) {
        resources_[0] = msg.resources;
    }

    // Cleared first, then cell i takes bit i % 8 of byte i / 8, lowest bit first: a byte 0x05
    // lights cells 0 and 2, and cells past the sent grid stay 0.
    fog_.assign(static_cast<size_t>(map_.cols * map_.rows), 0);
    for (size_t i = 0; i < fog_.size(); ++i) {
        const size_t byte = i / 8;
        if (byte >= msg.fow_grid.size()) break;
        fog_[i] = (msg.fow_grid[byte] >> (i % 8)) & 1u;
    }

    const size_t nodes = std::min(map_.resource_nodes.size(), msg.resource_nodes.size());
    for (size_t i = 0; i < nodes; ++i) map_.resource_nodes[i].controlled_by = msg.resource_nodes[i].controlled_by;

    stars_.clear();
    for (const StarState& s : msg.stars) {
        Star star;
        star.pos = star.home = {s.x, s.y};
        star.id = s.id;
        star.hp = s.hp;
        star.max_hp = s.max_hp;
        star.facing = s.facing;
        star.charge_ticks = s.charge_ticks;
        star.last_damage_tick = s.last_damage_tick;
        star.tier = star_tier_from_wire(s.tier);
        stars_.push_back(star);
    }

    std::erase_if(events_, [&](const GameEvent& ev) {
        // Guards the unsigned subtraction: an event dated after tick_ gets age 0 rather than
        // wrapping to a huge age.
        const uint32_t age = tick_ > ev.tick ? tick_ - ev.tick : 0;
        return age > EVENT_MAX_AGE;
    });
    // Only the newest MAX_MIRROR_EVENTS can stay: older ones of a long message are never copied.
    const size_t incoming = std::min(msg.events.size(), MAX_MIRROR_EVENTS);
    // Older events are trimmed so that kept plus incoming stays within MAX_MIRROR_EVENTS: with 600
    // held and 600 arriving, 400 are kept and the first 200 erased.
    const size_t kept_before = std::min(events_.size(), MAX_MIRROR_EVENTS - incoming);
    events_.erase(events_.begin(), events_.end() - static_cast<ptrdiff_t>(kept_before));
    for (size_t i = msg.events.size() - incoming; i < msg.events.size(); ++i) {
        EventMsg& ev = msg.events[i];
        // Dated in the future it would never age out.
        const uint32_t tick = static_cast<uint32_t>(std::min(ev.tick, msg.tick));
        events_.push_back(GameEvent{clip_event_text(std::move(ev.message)), {ev.x, ev.y}, tick, ev.player});
    }

    projectiles_.clear();
    if (!msg.delta) {
        // A full snapshot removes every unit and building it does not list before any new entity
        // is counted against the limit; the stored value 0 is unused.
        listed_ids_.reset(msg.entities.size());
        for (const EntityState& e : msg.entities) listed_ids_.insert(e.id, 0);
        std::erase_if(units_, [&](const Unit& u) { return !listed_ids_.contains(u.id); });
        std::erase_if(buildings_, [&](const Building& b) { return !listed_ids_.contains(b.id); });
    }
    // First match by id in list order, as a scan would find it, without scanning per entity.
    unit_index_.reset(std::min(units_.size() + msg.entities.size(), MAX_MIRROR_ENTITIES));
    building_index_.reset(std::min(buildings_.size() + msg.entities.size(), MAX_MIRROR_ENTITIES));
    // Rebuilt at each apply because erasures shift positions; where an id repeats, its first
    // position is kept.
    for (size_t i = 0; i < units_.size(); ++i) unit_index_.insert(units_[i].id, static_cast<uint32_t>(i));
    for (size_t i = 0; i < buildings_.size(); ++i) building_index_.insert(buildings_[i].id, static_cast<uint32_t>(i));
    size_t dropped = 0;
    for (const EntityState& e : msg.entities) {
        if (is_building_kind(e.kind)) {
            if (const std::optional<uint32_t> at = building_index_.find(e.id)) {
                Building& b = buildings_[*at];
                b.hp = e.hp;
                b.spawn_active = e.spawn_active;
                b.spawn_progress = spawn_progress_from_wire(e.facing);
                copy_levels(b.levels, e.upgrade_levels);
                continue;
            }
        } else if (is_unit_kind(e.kind)) {
            if (const std::optional<uint32_t> at = unit_index_.find(e.id)) {
                Unit& u = units_[*at];
                u.prev_pos = u.pos;
                // Only a drop in hit points stamps the damage tick.
                if (e.hp < u.hp) u.last_damage_tick = tick_;
                u.hp = e.hp;
                u.pos = {e.x, e.y};
                u.facing = e.facing;
                u.attack_flash = (e.flags & UNIT_FLAG_ATTACKING) ? ATTACK_FLASH_TICKS : 0;
                continue;
            }
        }
        // Reached only by new ids and by projectiles; known units and buildings have already
        // updated, whatever the count.
        if (units_.size() + buildings_.size() + projectiles_.size() >= MAX_MIRROR_ENTITIES) {
            dropped += 1;
            continue;
        }
        // Indexed before ingest_entity appends it, at the position it will take, so a repeat of
        // the id later in this message updates it and adds no copy.
        if (is_building_kind(e.kind)) building_index_.insert(e.id, static_cast<uint32_t>(buildings_.size()));
        if (is_unit_kind(e.kind)) unit_index_.insert(e.id, static_cast<uint32_t>(units_.size()));
        ingest_entity(e);
    }
    // Removals run after the entities, so the room they free opens only to the next snapshot's new
    // ids; ids that match nothing are ignored.
    if (msg.delta && !msg.removed_ids.empty()) {
        listed_ids_.reset(msg.removed_ids.size());
        for (const uint32_t id : msg.removed_ids) listed_ids_.insert(id, 0);
        std::erase_if(units_, [&](const Unit& u) { return listed_ids_.contains(u.id); });
        std::erase_if(buildings_, [&](const Building& b) { return listed_ids_.contains(b.id); });
    }

    units_owned_.fill(0);
    buildings_owned_.fill(0);
    for (const Unit& u : units_) units_owned_[u.owner] += 1;
    for (const Building& b : buildings_) buildings_owned_[b.owner] += 1;

    dropped_items_.clear();
    for (const DroppedItemState& d : msg.dropped_items) dropped_items_.push_back(dropped_item_from_wire(d));

    if (!msg.player_buffs.empty()) {
        // Buffs stay as they are when a snapshot carries none; when it does, the per-seat lists
        // take its length, which may differ from num_players, and the resource lines are found
        // once here.
        player_buffs_.resize(msg.player_buffs.size());
        resource_item_at_.resize(msg.player_buffs.size());
        for (size_t i = 0; i < msg.player_buffs.size(); ++i) {
            player_buffs_[i] = player_buffs_from_wire(std::move(msg.player_buffs[i]));
            resource_item_at_[i] = resource_item_positions(player_buffs_[i].collected_items);
        }
    }
    return dropped;
}

}  // namespace quill
