/*
 * Drives RemoteGameView through hand-built snapshots and checks what it mirrors: full snapshots
 * replace the entity lists while deltas update, append and remove, events age out and stay capped,
 * new entities stop at MAX_MIRROR_ENTITIES, and out-of-range wire values map to fallbacks. The
 * builders give each entity a fixed owner, kind and position so the counts can be traced by hand.
 * The GameView defaults, seat counts and resource_item_positions are checked over the mirrored
 * lists too.
 */
#include "view/remote_view.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quill {
namespace {

// Width and height are 20 per cell; each node sits at (1, 2) with no controller, so a test can see
// that apply changes control and not position.
GameMap small_map(uint64_t cols, uint64_t rows, size_t nodes = 0) {
    GameMap m;
    m.cols = cols;
    m.rows = rows;
    m.width = static_cast<float>(cols) * 20.0f;
    m.height = static_cast<float>(rows) * 20.0f;
    for (size_t i = 0; i < nodes; ++i) m.resource_nodes.push_back(ResourceNode{{1.0f, 2.0f}, 1.0f, std::nullopt});
    return m;
}

// A square unit of seat 1 at y 5 with 100 maximum hit points; flags go straight into the wire
// record.
EntityState unit_state(uint32_t id, float x, int32_t hp, uint8_t flags = 0) {
    return EntityState{id, 1, EntityKind::UnitSquare, x, 5.0f, hp, 100, 0.5f, false, {}, flags};
}

// A seat-2 Circhery at (100, 200); facing carries the spawn progress and the six bytes are its
// upgrade levels.
EntityState building_state(uint32_t id, float facing) {
    return EntityState{id, 2, EntityKind::BuildingCirchery, 100.0f, 200.0f, 900, 1500, facing, true, {1, 2, 3, 0, 0, 1}, 0};
}

GameStateMessage full(uint64_t tick, std::vector<EntityState> entities) {
    GameStateMessage m;
    m.tick = tick;
    m.delta = false;
    m.entities = std::move(entities);
    return m;
}

TEST(RemoteGameView, StartsEmptyWithDefaults) {
    const RemoteGameView v(small_map(3, 4), 4);
    EXPECT_EQ(v.num_players(), 4u);
    // Three by four cells give 12 fog bytes; seat 6 lies past the four seats, so it reads 0
    // resources and is not defeated.
    EXPECT_EQ(v.vis_for_player(0).size(), 12u);
    EXPECT_EQ(v.player_resources(6), 0);
    EXPECT_FALSE(v.is_player_defeated(6));
    EXPECT_FALSE(v.is_game_over());
    EXPECT_TRUE(v.units().empty());
}

TEST(RemoteGameView, FullSnapshotReplacesAndDeltaUpdates) {
    RemoteGameView v(small_map(3, 4), 2);
    v.apply(full(1, {unit_state(1, 10.0f, 100), unit_state(2, 20.0f, 100), building_state(3, 7.0f)}));
    ASSERT_EQ(v.units().size(), 2u);
    ASSERT_EQ(v.buildings().size(), 1u);
    EXPECT_EQ(v.buildings()[0].kind, BuildingKind::Circhery);
    EXPECT_EQ(v.buildings()[0].spawn_progress, 7u);

    GameStateMessage delta;
    delta.tick = 2;
    delta.delta = true;
    // Unit 2 moves from 20 to 25 and falls from 100 to 80 hit points, so the update keeps 20 as
    // prev_pos, stamps tick 2 and lights the attack flash.
    delta.entities = {unit_state(2, 25.0f, 80, UNIT_FLAG_ATTACKING), unit_state(9, 1.0f, 50)};
    delta.removed_ids = {1, 77};  // 77 unknown: ignored
    v.apply(delta);
    ASSERT_EQ(v.units().size(), 2u);
    // Unit 1 is erased after the entities, so unit 2 moves to the front and the new unit 9 follows
    // it; building 3 stays though the delta does not list it.
    EXPECT_EQ(v.units()[0].id, 2u);
    EXPECT_EQ(v.units()[0].prev_pos, (Position{20.0f, 5.0f}));
    EXPECT_EQ(v.units()[0].pos, (Position{25.0f, 5.0f}));
    EXPECT_EQ(v.units()[0].last_damage_tick, 2u);
    EXPECT_EQ(v.units()[0].attack_flash, 6u);
    EXPECT_EQ(v.units()[1].id, 9u);  // unknown id in a delta: appended
    EXPECT_EQ(v.buildings().size(), 1u);

    v.apply(full(3, {}));
    EXPECT_TRUE(v.units().empty());
    EXPECT_TRUE(v.buildings().empty());
    EXPECT_TRUE(v.projectiles().empty());
}

TEST(RemoteGameView, DamageTickOnlyWhenHpDrops) {
    // A drop to 99 or to -1 stamps tick 5; the same or more hit points leave the initial 0.
    const struct { int32_t new_hp; uint32_t want_tick; } cases[] = {{99, 5}, {100, 0}, {120, 0}, {-1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.new_hp);
        RemoteGameView v(small_map(1, 1), 2);
        v.apply(full(1, {unit_state(1, 0.0f, 100)}));
        v.apply(full(5, {unit_state(1, 0.0f, c.new_hp)}));
        EXPECT_EQ(v.units()[0].last_damage_tick, c.want_tick);
    }
}

TEST(RemoteGameView, EventsAgeOutAfter95Ticks) {
    RemoteGameView v(small_map(1, 1), 2);
    GameStateMessage m = full(10, {});
    m.events = {{"k", "hello", 1.0f, 2.0f, 1, 10}, {"k", "earlier", 0, 0, 0, 4}};
    v.apply(m);
    // The event dated 4 has age 95 at tick 99 and survives; at tick 100 its age is 96 and it goes,
    // while the one dated 10 lasts until 106.
    v.apply(full(99, {}));
    ASSERT_EQ(v.events().size(), 2u);
    v.apply(full(100, {}));
    ASSERT_EQ(v.events().size(), 1u);
    EXPECT_EQ(v.events()[0].text, "hello");
    v.apply(full(105, {}));
    ASSERT_EQ(v.events().size(), 1u);
    v.apply(full(106, {}));
    EXPECT_TRUE(v.events().empty());
}

// Dated after the snapshot that carries it, an event would never age out: it counts as dated at
// that snapshot.
TEST(RemoteGameView, EventsFromTheFutureCountAsDatedAtTheirSnapshot) {
    RemoteGameView v(small_map(1, 1), 2);
    GameStateMessage m = full(10, {});
    // All three ticks become 10; the last would wrap to 0 if it were narrowed before the
    // comparison.
    m.events = {{"k", "soon", 0, 0, 0, 500}, {"k", "never", 0, 0, 0, UINT64_MAX}, {"k", "low bits", 0, 0, 0, 1ull << 32}};
    v.apply(m);
    ASSERT_EQ(v.events().size(), 3u);
    for (const GameEvent& e : v.events()) EXPECT_EQ(e.tick, 10u) << e.text;
    // Dated 10, all three stay at 105 (age 95) and leave together at 106.
    v.apply(full(105, {}));
    EXPECT_EQ(v.events().size(), 3u);
    v.apply(full(106, {}));
    EXPECT_TRUE(v.events().empty());
}

// A server can send events faster than they age out (or repeat one tick): the list keeps the
// newest MAX_MIRROR_EVENTS, dropping the ones received first, and cuts long texts.
TEST(RemoteGameView, KeepsTheNewestEventsUpToTheLimit) {
    // One snapshot of count events at a single tick, each text the label followed by its index.
    const auto events = [](uint64_t tick, size_t count, const char* label) {
        GameStateMessage m = full(tick, {});
        for (size_t i = 0; i < count; ++i) m.events.push_back({"k", label + std::to_string(i), 0, 0, 0, tick});
        return m;
    };
    RemoteGameView v(small_map(1, 1), 2);
    v.apply(events(5, 600, "a"));
    v.apply(events(5, 600, "b"));
    ASSERT_EQ(v.events().size(), MAX_MIRROR_EVENTS);
    // The second 600 leave room for 400 of the first, so a0 to a199 are erased and a200 leads.
    EXPECT_EQ(v.events().front().text, "a200");
    EXPECT_EQ(v.events().back().text, "b599");

    // 2,005 events at once: only the last 1,000, c1005 to c2004, are copied, and nothing held
    // earlier is kept.
    v.apply(events(6, 2 * MAX_MIRROR_EVENTS + 5, "c"));
    ASSERT_EQ(v.events().size(), MAX_MIRROR_EVENTS);
    EXPECT_EQ(v.events().front().text, "c" + std::to_string(MAX_MIRROR_EVENTS + 5));
    EXPECT_EQ(v.events().back().text, "c" + std::to_string(2 * MAX_MIRROR_EVENTS + 4));

    const std::string two_byte = "\xc3\xa9";  // one character in two bytes
    const struct {
        const char* name;
        std::string sent;
        std::string kept;
    } texts[] = {
        {"at the limit", std::string(MAX_EVENT_TEXT_BYTES, 'x'), std::string(MAX_EVENT_TEXT_BYTES, 'x')},
        {"one byte over", std::string(MAX_EVENT_TEXT_BYTES + 1, 'x'), std::string(MAX_EVENT_TEXT_BYTES, 'x')},
        {"a character across the limit", std::string(MAX_EVENT_TEXT_BYTES - 1, 'x') + two_byte,
         std::string(MAX_EVENT_TEXT_BYTES - 1, 'x')},
        {"five megabytes", std::string(5 << 20, 'y'), std::string(MAX_EVENT_TEXT_BYTES, 'y')},
    };
    // Each text arrives as the newest event, so back() shows how it was cut; the two-byte
    // character that straddles the limit goes whole.
    for (const auto& t : texts) {
        SCOPED_TRACE(t.name);
        GameStateMessage m = full(7, {});
        m.events = {{"k", t.sent, 0, 0, 0, 7}};
        v.apply(m);
        EXPECT_EQ(v.events().back().text, t.kept);
    }
}

// Deltas that keep adding ids stop growing the mirror at MAX_MIRROR_ENTITIES (units, buildings
// and projectiles together); apply reports what it dropped, and known entities still update.
TEST(RemoteGameView, NewEntitiesPastTheLimitAreDroppedAndCounted) {
    RemoteGameView v(small_map(1, 1), 2);
    std::vector<EntityState> first;
    for (uint32_t id = 1; id <= MAX_MIRROR_ENTITIES - 10; ++id) first.push_back(unit_state(id, 1.0f, 100));
    EXPECT_EQ(v.apply(full(1, first)), 0u);

    GameStateMessage d;
    d.tick = 2;
    d.delta = true;
    d.entities = {unit_state(1, 9.0f, 50), building_state(900001, 3.0f)};
    for (uint32_t id = 800001; id <= 800020; ++id) d.entities.push_back(unit_state(id, 2.0f, 100));
    d.entities.push_back(EntityState{0, 1, EntityKind::Projectile, 0, 0, 0, 0, 0, false, {}, 0});
    d.removed_ids = {2, 3};  // removals come after the message's entities
    // 49,990 units plus the new building leave room for 800001 to 800009; the other eleven units
    // and the projectile make 12 dropped, and removing units 2 and 3 afterwards leaves the total
    // two below the limit.
    EXPECT_EQ(v.apply(d), 12u);
    EXPECT_EQ(v.units().size() + v.buildings().size() + v.projectiles().size(), MAX_MIRROR_ENTITIES - 2);
    EXPECT_EQ(v.units()[0].pos.x, 9.0f);  // known ids update whatever the count
    EXPECT_EQ(v.units().back().id, 800009u);
    EXPECT_EQ(v.buildings().size(), 1u);
    EXPECT_TRUE(v.projectiles().empty());

    // The same delta again: 800001 to 800009 are known now and update in place, while nine units
    // and the projectile are dropped.
    d.tick = 3;
    d.removed_ids.clear();
    EXPECT_EQ(v.apply(d), 10u);  // 800010 and 800011 fit in the room the removals left; no projectile
    EXPECT_EQ(v.units().back().id, 800011u);
    EXPECT_EQ(v.units().size() + v.buildings().size(), MAX_MIRROR_ENTITIES);

    // A full snapshot removes what it does not list first, so it always gets its first entities in.
    std::vector<EntityState> fresh;
    for (uint32_t id = 1; id <= MAX_MIRROR_ENTITIES + 3; ++id) fresh.push_back(unit_state(1000000 + id, 1.0f, 100));
    // Everything held is unlisted and goes first, so 50,000 of the 50,003 new units fit and the
    // last 3 are dropped.
    EXPECT_EQ(v.apply(full(4, fresh)), 3u);
    EXPECT_EQ(v.units().size(), MAX_MIRROR_ENTITIES);
    EXPECT_TRUE(v.buildings().empty());
    EXPECT_EQ(v.units().back().id, 1000000u + MAX_MIRROR_ENTITIES);
}

TEST(RemoteGameView, ResourcesFogAndNodes) {
    RemoteGameView v(small_map(3, 4, 2), 3);
    GameStateMessage m = full(1, {});
    m.resources = 350;
    m.fow_grid = {0x05};
    // Three node entries for a two-node map: the third is ignored. The byte 0x05 sets bits 0 and
    // 2, lighting cells 0 and 2.
    m.resource_nodes = {{9, 9, 9, uint8_t{2}}, {9, 9, 9, std::nullopt}, {0, 0, 0, uint8_t{1}}};
    v.apply(m);
    // Without all_resources only seat 0 takes the single figure.
    EXPECT_EQ(v.player_resources(0), 350);
    EXPECT_EQ(v.player_resources(1), 0);
    const std::vector<uint8_t> want_fog = {1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(v.vis_for_player(0).begin(), v.vis_for_player(0).end()), want_fog);
    EXPECT_EQ(v.vis_for_player(5).data(), v.vis_for_player(0).data());
    ASSERT_EQ(v.map().resource_nodes.size(), 2u);
    EXPECT_EQ(v.map().resource_nodes[0].controlled_by, std::optional<PlayerId>(2));
    EXPECT_EQ(v.map().resource_nodes[0].pos, (Position{1.0f, 2.0f}));  // position kept
    EXPECT_EQ(v.map().resource_nodes[1].controlled_by, std::nullopt);

    m.all_resources = {1, 2, 3, 4};
    m.fow_grid.clear();
    v.apply(m);
    // all_resources replaces the list with four entries, more than the three seats, and an empty
    // grid leaves every cell at 0.
    EXPECT_EQ(v.player_resources(3), 4);
    for (uint8_t cell : v.vis_for_player(0)) EXPECT_EQ(cell, 0);
}

TEST(RemoteGameView, OutOfRangeWireValuesAreMapped) {
    RemoteGameView v(small_map(1, 1), 2);
    GameStateMessage m = full(1, {});
    // The star's tier and the first item's kind and rarity are out of range and take their
    // fallbacks; the second item's values are in range and carry through.
    m.stars = {{4, 1.0f, 2.0f, 10, 20, 7, 0.0f, 0, 0}};
    m.dropped_items = {{5, 0, 0, 20, 3, 1.0f, 1, 9}, {6, 0, 0, 4, 2, 0.5f, 3, 2}};
    m.player_buffs = {PlayerBuffsState{}, PlayerBuffsState{}, PlayerBuffsState{}};
    v.apply(m);
    EXPECT_EQ(v.stars()[0].tier, StarTier::Strong);
    EXPECT_EQ(v.stars()[0].home, (Position{1.0f, 2.0f}));
    EXPECT_EQ(v.dropped_items()[0].kind.id, ItemKindId::ExtraProjectile);
    EXPECT_EQ(v.dropped_items()[0].rarity, ItemRarity::Common);
    EXPECT_EQ(v.dropped_items()[1].kind.id, ItemKindId::Armor);
    EXPECT_EQ(v.dropped_items()[1].kind.unit_type, UnitType::Triangle);
    EXPECT_EQ(v.dropped_items()[1].kind.value_i, 3);
    EXPECT_EQ(v.dropped_items()[1].rarity, ItemRarity::Rare);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct { float facing; uint32_t want; } progress[] = {
        {-5.0f, 0}, {nan, 0}, {1e10f, 4294967295u}, {4294967040.0f, 4294967040u}, {12.9f, 12}};
    // 4294967040 is the largest float below 2^32 and converts exactly; 1e10 saturates and 12.9
    // truncates.
    for (const auto& c : progress) EXPECT_EQ(spawn_progress_from_wire(c.facing), c.want) << c.facing;
}

TEST(RemoteGameView, ProjectilesCarryVelocityInHpFields) {
    RemoteGameView v(small_map(1, 1), 2);
    // Levels byte 0 gives the arc height, bytes 1 and 2 are 0 and are raised to 1, and the star
    // flag leaves shooter unset.
    EntityState shot{9, 1, EntityKind::Projectile, 10.0f, 20.0f, std::bit_cast<int32_t>(1.5f),
                     std::bit_cast<int32_t>(-2.0f), 0.0f, false, {12, 0, 0, 0, 0, 0},
                     PROJECTILE_FLAG_SPLASH | PROJECTILE_FLAG_SHELL | PROJECTILE_FLAG_STAR};
    v.apply(full(1, {shot}));
    ASSERT_EQ(v.projectiles().size(), 1u);
    const Projectile& p = v.projectiles()[0];
    EXPECT_EQ(p.velocity, (Position{1.5f, -2.0f}));
    EXPECT_EQ(p.prev_pos, (Position{8.5f, 22.0f}));
    EXPECT_EQ(p.arc_height, 12.0f);
    EXPECT_EQ(p.ticks_left, 1u);
    EXPECT_EQ(p.flight_ticks, 1u);
    // With both the splash and shell flags set, the shell radius wins.
    EXPECT_EQ(p.splash_radius, 35.0f);
    EXPECT_FALSE(p.shooter.has_value());
    EXPECT_TRUE(p.shell && p.ground_impact && p.splash);
    v.apply(full(2, {}));
    EXPECT_TRUE(v.projectiles().empty());
}

TEST(GameViewDefaults, BaseCentroidAndPerSeatLists) {
    RemoteGameView v(small_map(1, 1), 2);
    EntityState a = building_state(1, 0.0f);
    a.x = 0.0f;
    a.y = 0.0f;
    EntityState b = building_state(2, 0.0f);
    b.x = 10.0f;
    b.y = 20.0f;
    EntityState c = building_state(3, 0.0f);
    c.owner = 0;
    c.x = -0.0f;
    c.y = 7.5f;
    // Buildings a and b belong to seat 2 and average to (5, 10); c, seat 0's only building, keeps
    // its -0.0 bit for bit; seat 1's two units come back in list order.
    v.apply(full(1, {a, unit_state(5, 0, 1), b, c, unit_state(6, 0, 1)}));
    EXPECT_EQ(v.base_centroid(2), (Position{5.0f, 10.0f}));
    const auto one = v.base_centroid(0);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(std::bit_cast<uint32_t>(one->x), std::bit_cast<uint32_t>(-0.0f));  // a lone building unchanged
    EXPECT_EQ(v.base_centroid(5), std::nullopt);
    const auto units = v.units_for_player(1);
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0]->id, 5u);
    EXPECT_EQ(units[1]->id, 6u);
    EXPECT_EQ(v.buildings_for_player(2).size(), 2u);
    EXPECT_TRUE(v.units_for_player(7).empty());
}

// The Hematite panel's lines are found once, as a seat's buffs arrive, wherever they sit in a
// list as long as the server made it: a frame then reads those lines and nothing else.
TEST(RemoteGameView, ResourceItemsAreFoundWhenTheBuffsArrive) {
    RemoteGameView v(small_map(2, 2), 2);
    PlayerBuffsState seat0;
    // Resource lines sit at positions 5, 99990 and 100000 to 100002 among 100,003 texts; only the
    // first four are kept, so +3 Hematite is left out.
    seat0.collected_items.assign(100000, "Boots (Common)");
    seat0.collected_items[5] = "+150 Hematite (Common)";
    seat0.collected_items[99990] = "+30% resource income rate (Rare)";
    for (const char* t : {"+1 Hematite (Rare)", "+2 Hematite (Rare)", "+3 Hematite (Rare)"}) seat0.collected_items.push_back(t);
    PlayerBuffsState seat1;
    seat1.collected_items = {"Boots (Common)"};
    GameStateMessage m = full(1, {});
    m.player_buffs = {seat0, seat1};
    v.apply(m);

    const std::vector<std::string_view> want{"+150 Hematite (Common)", "+30% resource income rate (Rare)",
                                             "+1 Hematite (Rare)", "+2 Hematite (Rare)"};
    EXPECT_EQ(v.resource_items(0), want) << "the first MAX_RESOURCE_ITEM_LINES (4) resource items, in list order";
    EXPECT_TRUE(v.resource_items(1).empty());
    // Seat 1 has no resource items and seat 7 has no buffs record.
    EXPECT_TRUE(v.resource_items(7).empty());
    EXPECT_EQ(v.player_buffs(0).collected_items.size(), 100003u);

    // A snapshot without buffs keeps them; one with buffs replaces them.
    v.apply(full(2, {}));
    EXPECT_EQ(v.resource_items(0), want);
    GameStateMessage next = full(3, {});
    // Swapping the seats' buffs swaps their resource lines.
    next.player_buffs = {seat1, seat0};
    v.apply(next);
    EXPECT_TRUE(v.resource_items(0).empty());
    EXPECT_EQ(v.resource_items(1), want);
}

// The figures of every seat are counted once per snapshot, whatever the snapshot changed.
TEST(RemoteGameView, SeatCountsFollowEverySnapshot) {
    RemoteGameView v(small_map(2, 2), 3);
    v.apply(full(1, {unit_state(10, 1.0f, 50), unit_state(11, 2.0f, 50), building_state(20, 0.0f)}));
    EXPECT_EQ(v.units_owned(1), 2u);
    EXPECT_EQ(v.buildings_owned(2), 1u);
    EXPECT_EQ(v.units_owned(0), 0u);
    EXPECT_EQ(v.buildings_owned(255), 0u);

    GameStateMessage delta = full(2, {unit_state(12, 3.0f, 50)});
    delta.delta = true;
    delta.removed_ids = {10, 20};
    // Unit 12 arrives while unit 10 and building 20 go, so seat 1 still has two units and seat 2
    // none of its buildings.
    v.apply(delta);
    EXPECT_EQ(v.units_owned(1), 2u) << "each snapshot counts the seats' units afresh";
    EXPECT_EQ(v.buildings_owned(2), 0u);

    v.apply(full(3, {unit_state(12, 3.0f, 50)}));  // a full snapshot drops what it does not list
    EXPECT_EQ(v.units_owned(1), 1u);
    for (PlayerId p : {0, 1, 2}) EXPECT_EQ(v.units_owned(p), v.units_for_player(p).size());
}

// What a local match's view walks for and a mirror keeps: the first four, in list order.
TEST(ResourceItemPositions, TheFirstFourInListOrder) {
    PlayerBuffs b;
    b.collected_items = {"Boots (Common)", "+1 Hematite (Rare)", "+10% resource income rate (Common)",
                         "Cleave (Rare)", "+2 Hematite (Rare)", "+3 Hematite (Rare)", "+4 Hematite (Rare)"};
    // Boots and Cleave are not resource items, and the fourth match at position 5 leaves +4
    // Hematite at 6 out.
    EXPECT_EQ(resource_item_positions(b.collected_items), (std::vector<uint32_t>{1, 2, 4, 5}));
    EXPECT_TRUE(resource_item_positions({}).empty());
}

}  // namespace
}  // namespace quill
