/*
 * Table-driven tests for each map step of the AI. Each case builds a two-seat state through the
 * test fixture, adds units, nodes, items or stars, computes seat 0's fog grid, opens a call with
 * begin_call and runs one step, then compares the command texts it issued, and sometimes the AI
 * state, with the list it expects. Own units keep the order they were added in, which several
 * cases rely on to predict which unit a recruit picks when distances tie.
 */
#include "ai/simple_ai_scouting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ai_test_fixture.h"

namespace quill {
namespace {

using namespace ai_test;

// Waypoints of a 2,500 x 2,500 map: 0.35 x 2,500 = 875 from the centre.
constexpr Position WP[4] = {{2125.0f, 1250.0f}, {1250.0f, 2125.0f}, {375.0f, 1250.0f}, {1250.0f, 375.0f}};

TEST(AiPatrolWaypoints, EastSouthWestNorthOfTheCentre) {
    GameState s = two_seats();
    AiState ai;
    const std::vector<uint8_t> fog = fog_grid(s, 0);
    const AiCall c = begin_call(s, 0, fog, ai);
    const std::array<Position, 4> got = patrol_waypoints(c);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(got[i], WP[i]) << "waypoint " << i;
}

// With wanted_defenders at 8 a scout needs more than 23 own units; each case has units minus one
// Squares at the base plus one Triangle 300 off the chosen waypoint, which is the nearest and so
// becomes the scout.
TEST(AiScout, ChosenFromTick48WhenUnitsAreToSpare) {
    const struct {
        const char* name;
        uint32_t tick;
        uint32_t units;
        uint32_t patrol_index;
        bool want_scout;
    } cases[] = {
        {"tick 36: no scout even with 100 units", 36, 100, 0, false},
        {"tick 48 with 24 units: 8 + 15 exceeded", 48, 24, 0, true},
        {"tick 48 with 23 units: not exceeded", 48, 23, 0, false},
        {"walks to the current waypoint", 48, 24, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(c.tick);
        add_units(s, c.units - 1, UnitType::Square, 0, BASE0);
        // The one nearest the waypoint is last in own order.
        const uint32_t nearest = add_unit(s, UnitType::Triangle, 0, {WP[c.patrol_index].x, WP[c.patrol_index].y - 300.0f});
        AiState ai;
        ai.patrol_index = c.patrol_index;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        call.wanted_defenders = 8;
        patrol_scout(call, ai);
        std::vector<PlayerCommand> want;
        if (c.want_scout) want.push_back(move(0, nearest, WP[c.patrol_index]));
        EXPECT_EQ(texts(call.out), texts(want));
        EXPECT_EQ(ai.scout, c.want_scout ? std::optional(nearest) : std::nullopt);
        // The recruited scout, last in own order, must come back marked taken.
        EXPECT_EQ(ai.taken.back(), c.want_scout ? 1 : 0);
    }
}

// Each case has 30 Squares at the base, then the scout, then a Circle standing on the waypoint; 32
// own units clear the threshold of 23, so a lost scout is replaced in the same call by that
// Circle.
TEST(AiScout, PatrolsFleesAndIsReplacedWhenDead) {
    const struct {
        const char* name;
        uint32_t patrol_index;
        float distance;        // from its waypoint, straight north of it
        bool enemy_near;       // an unseen enemy 120 away
        bool already_taken;
        bool dead;
        std::string want;      // "next", "home", "", "new"
        uint32_t want_index;
    } cases[] = {
        {"59 from the waypoint: on to the next", 0, 59.0f, false, false, false, "next", 1},
        {"exactly 60: keeps walking", 0, 60.0f, false, false, false, "", 0},
        {"waypoint 3 wraps to 0", 3, 10.0f, false, false, false, "next", 0},
        {"an enemy within 120 sends it home", 1, 10.0f, true, false, false, "home", 1},
        {"taken by an earlier step, still the scout", 0, 0.0f, false, true, false, "next", 1},
        {"dead: a new scout is picked", 2, 0.0f, false, false, true, "new", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        add_units(s, 30, UnitType::Square, 0, BASE0);
        const Position wp = WP[c.patrol_index];
        const Position at{wp.x, wp.y - c.distance};
        // In the dead case id 777 is never added, so patrol_scout cannot find it and falls back to
        // recruiting.
        const uint32_t scout = c.dead ? 777u : add_unit(s, UnitType::Triangle, 0, at);
        // Placed 120 west of the scout; the home case expects this to fall within engage range.
        if (c.enemy_near) add_unit(s, UnitType::Square, 1, {at.x - 120.0f, at.y});
        const uint32_t spare = add_unit(s, UnitType::Circle, 0, wp);  // nearest to the waypoint when the scout is gone
        AiState ai;
        ai.scout = scout;
        ai.patrol_index = c.patrol_index;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        call.wanted_defenders = 8;
        // Own index 30 is the scout, added right after the 30 Squares.
        if (c.already_taken) ai.taken[30] = 1;
        patrol_scout(call, ai);
        std::vector<PlayerCommand> want;
        if (c.want == "next") want.push_back(move(0, scout, WP[c.want_index]));
        if (c.want == "home") want.push_back(move(0, scout, BASE0));
        if (c.want == "new") want.push_back(move(0, spare, WP[c.want_index]));
        EXPECT_EQ(texts(call.out), texts(want));
        // Going home leaves the index unchanged; reaching a waypoint advances it.
        EXPECT_EQ(ai.patrol_index, c.want_index);
        EXPECT_EQ(ai.scout, std::optional(c.want == "new" ? spare : scout));
    }
}

// Five own Squares near the base are the only free units; enemy guards stand 150 east of the first
// item, and the fog value given to fog_grid decides whether seat 0 sees them.
TEST(AiItems, FetchesSafeItemsNearHomeThreeAtMost) {
    // Straight up from the base, exactly at the fetch range.
    const Position far_item{400.0f, 4000.0f};  // 3,600 from the base
    const struct {
        const char* name;
        std::vector<Position> items;
        uint32_t guards;  // enemy units on the first item
        uint8_t fog;
        uint32_t want;    // items fetched, in order
    } cases[] = {
        {"at exactly 3,600", {far_item}, 0, 1, 1},
        {"beyond 3,600", {{400.0f, 4000.5f}}, 0, 1, 0},
        {"two visible guards are tolerated", {far_item}, 2, 1, 1},
        {"three visible guards are not", {far_item}, 3, 1, 0},
        {"three unseen guards do not count", {far_item}, 3, 0, 1},
        {"three at most", {{500.0f, 500.0f}, {600.0f, 600.0f}, {700.0f, 700.0f}, {800.0f, 800.0f}}, 0, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        for (size_t i = 0; i < c.items.size(); ++i) {
            DroppedItem item;
            item.id = 500 + static_cast<uint32_t>(i);
            item.pos = c.items[i];
            s.dropped_items.push_back(item);
        }
        add_units(s, c.guards, UnitType::Square, 1, {c.items[0].x + 150.0f, c.items[0].y});
        std::vector<uint32_t> own;
        for (int i = 0; i < 5; ++i) own.push_back(add_unit(s, UnitType::Square, 0, {400.0f + 10.0f * i, 400.0f}));
        AiState ai;
        // A fog value of 0 leaves the guards unseen, which the unseen-guards case relies on.
        const std::vector<uint8_t> fog = fog_grid(s, c.fog);
        AiCall call = begin_call(s, 0, fog, ai);
        fetch_items(call, ai);
        // Each item takes the free unit nearest to it.
        std::vector<PlayerCommand> want;
        // Mirrors the recruit: each fetched item takes the nearest unit not yet used, and the
        // strict less-than gives ties to the lower own index.
        std::vector<bool> used(own.size(), false);
        for (uint32_t k = 0; k < c.want; ++k) {
            size_t best = 0;
            float best_d = 1e30f;
            for (size_t i = 0; i < own.size(); ++i) {
                const float d = dist_sq(unit_by_id(s, own[i]).pos, c.items[k]);
                if (!used[i] && d < best_d) best = i, best_d = d;
            }
            used[best] = true;
            want.push_back(move(0, own[best], c.items[k]));
        }
        EXPECT_EQ(texts(call.out), texts(want));
    }
}

// Builds the default two-seat state at the given tick and appends nodes as position, richness and
// controlling seat, in map order.
GameState with_nodes(std::initializer_list<std::tuple<Position, float, std::optional<PlayerId>>> nodes,
                     uint32_t tick = 400) {
    GameState s = two_seats(tick);
    for (const auto& [p, richness, owner] : nodes) s.map.resource_nodes.push_back(ResourceNode{p, richness, owner});
    return s;
}

// The lone own unit is own index 0, so taken[0] shows whether hold_nodes kept it; 96 counts as on
// the node, and a move target must end strictly within 2.
TEST(AiNodes, UnitsOnOrWalkingToANodeAreHeld) {
    const Position node{1000.0f, 1000.0f};
    const struct {
        const char* name;
        Position at;
        std::optional<Position> move_target;
        bool want_taken;
    } cases[] = {
        {"96 away", {1096.0f, 1000.0f}, std::nullopt, true},
        {"just beyond 96", {1096.01f, 1000.0f}, std::nullopt, false},
        {"walking to within 1.9", {400.0f, 400.0f}, Position{1001.9f, 1000.0f}, true},
        {"walking to exactly 2 off", {400.0f, 400.0f}, Position{1002.0f, 1000.0f}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A far node comes first in map order, so the match is found only by scanning past it.
        GameState s = with_nodes({{{2000.0f, 300.0f}, 1.0f, std::nullopt}, {node, 1.0f, std::nullopt}});
        const uint32_t id = add_unit(s, UnitType::Square, 0, c.at);
        unit_by_id(s, id).move_target = c.move_target;
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        hold_nodes(call, ai);
        EXPECT_EQ(ai.taken[0] != 0, c.want_taken);
        EXPECT_TRUE(call.out.empty());
    }
}

// From the base nodes 1 and 3 are 500 away and nodes 0 and 2 are 1,000, so the stable sort gives
// 1, 3, 0, 2. Only node 1 has staff: the unit 96 from it counts though taken, the one 97 away does
// not, nor does seat 1's unit on it. Node 1 wants 4 because seat 1 holds it; the own node 2 wants
// 2 like the unheld ones.
TEST(AiNodes, RankingByDistanceWithStaffAndDesire) {
    GameState s = with_nodes({{{1400.0f, 400.0f}, 1.0f, std::nullopt},  // 1,000
                              {{400.0f, 900.0f}, 1.0f, PlayerId{1}},    // 500
                              {{400.0f, 1400.0f}, 1.0f, PlayerId{0}},   // 1,000: after the first
                              {{900.0f, 400.0f}, 1.0f, std::nullopt}});  // 500: after the second
    add_unit(s, UnitType::Square, 0, {400.0f, 996.0f});  // 96 from node 1
    add_unit(s, UnitType::Square, 0, {400.0f, 997.0f});  // beyond
    add_unit(s, UnitType::Square, 1, {400.0f, 900.0f});  // not own
    AiState ai;
    const std::vector<uint8_t> fog = fog_grid(s, 0);
    AiCall call = begin_call(s, 0, fog, ai);
    ai.taken[0] = 1;  // taken units still count as staff
    const std::vector<RankedNode> r = rank_nodes(call);
    ASSERT_EQ(r.size(), 4u);
    const uint32_t order[] = {1, 3, 0, 2}, staff[] = {1, 0, 0, 0}, desired[] = {4, 2, 2, 2};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r[k].node, order[k]);
        EXPECT_EQ(r[k].staff, staff[k]);
        EXPECT_EQ(r[k].desired, desired[k]);
    }
}

// Twenty unheld nodes wanting 2 each leave room for 40 miners and every unit waits free at the
// base, so the orders issued equal the budget: a fifth of the units, truncated and capped at 18.
TEST(AiMiners, BudgetIsAFifthOfTheUnitsAtMost18) {
    const struct {
        uint32_t units;
        uint32_t want;
    } cases[] = {{40, 8}, {100, 18}, {4, 0}, {5, 1}, {94, 18}, {89, 17}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.units << " units");
        GameState s = two_seats(400);
        for (int i = 0; i < 20; ++i)
            s.map.resource_nodes.push_back(ResourceNode{{1000.0f + 60.0f * (i % 5), 1500.0f + 200.0f * (i / 5)}, 1.0f, {}});
        add_units(s, c.units, UnitType::Square, 0, BASE0);
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        std::vector<RankedNode> ranking = rank_nodes(call);
        staff_miners(call, ai, ranking);
        EXPECT_EQ(call.out.size(), c.want);
    }
}

TEST(AiMiners, HeldNodesOfOthersFirstThenByPriority) {
    // A: held by seat 1, 1 own unit near, richness 1.5: (4 - 1) + 15 + 5 = 23.
    // B: nobody's, nearer the base, richness 0.5: (2 - 0) + 5 + 15 = 22.
    const Position a{1400.0f, 1400.0f};
    const Position b{800.0f, 800.0f};
    const struct {
        uint32_t units;  // at the base, besides the one at A
        uint32_t want_a;
        uint32_t want_b;
    } cases[] = {
        {19, 3, 0},  // budget 4, staff 1: remainder 3, all to A
        {29, 3, 2},  // budget 6: 5 left, A 3 then B 2
        {9, 1, 0},   // budget 2: 1 left
        {4, 0, 0},   // budget 1 = staff
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.units << " units at the base");
        // B is nearer the base, so A ranks second although it comes later in map order.
        GameState s = with_nodes({{b, 0.5f, std::nullopt}, {a, 1.5f, PlayerId{1}}});
        // 50 from A, inside the 96 staff range, giving A a staff of 1; the own units total the
        // base count plus this one, so 19 at the base make 20 units and a budget of 4.
        add_unit(s, UnitType::Square, 0, {a.x, a.y + 50.0f});
        std::vector<uint32_t> squares, triangles;
        for (uint32_t i = 0; i < c.units; ++i) {
            // Types alternate; the expected pool has every Triangle picked before any Square.
            if (i % 2 == 0)
                squares.push_back(add_unit(s, UnitType::Square, 0, BASE0));
            else
                triangles.push_back(add_unit(s, UnitType::Triangle, 0, BASE0));
        }
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        ai.taken[0] = 1;  // the miner at A is held by step 14
        std::vector<RankedNode> ranking = rank_nodes(call);
        staff_miners(call, ai, ranking);
        // Triangles first (all at one spot: own order), then Squares.
        std::vector<uint32_t> pool = triangles;
        pool.insert(pool.end(), squares.begin(), squares.end());
        std::vector<PlayerCommand> want;
        size_t next = 0;
        for (uint32_t k = 0; k < c.want_a; ++k) want.push_back(attack_move(0, pool[next++], a));
        for (uint32_t k = 0; k < c.want_b; ++k) want.push_back(attack_move(0, pool[next++], b));
        EXPECT_EQ(texts(call.out), texts(want));
        EXPECT_EQ(ranking[1].staff, 1 + c.want_a);  // A ranks second by distance
    }
}

// Six nodes 250 apart at y = 2,000 rank in index order by distance from the base, and only node 0
// may have an owner. Four Triangles waiting together at (1000, 1500) are preferred, so in own
// order they go to the first four nodes needing capture; eight Squares, a guard and a walker make
// up the rest.
TEST(AiCapture, OneUnitToEachUnheldUncoveredNodeFourAtMost) {
    const struct {
        const char* name;
        std::optional<PlayerId> first_owner;
        bool cover_second;       // a taken own unit 192 from node 1
        bool walking_to_third;   // a taken own unit heading to node 2
        std::vector<uint32_t> want_nodes;
    } cases[] = {
        {"four nearest nodes", std::nullopt, false, false, {0, 1, 2, 3}},
        {"own node passed over", PlayerId{0}, false, false, {1, 2, 3, 4}},
        {"other seat's node is captured", PlayerId{1}, false, false, {0, 1, 2, 3}},
        {"covered and walked-to nodes passed over", std::nullopt, true, true, {0, 3, 4, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = two_seats(400);
        std::vector<Position> nodes;
        for (int i = 0; i < 6; ++i) {
            nodes.push_back({1000.0f + 250.0f * i, 2000.0f});
            s.map.resource_nodes.push_back(ResourceNode{nodes.back(), 1.0f, i == 0 ? c.first_owner : std::nullopt});
        }
        std::vector<uint32_t> squares, triangles;
        for (int i = 0; i < 8; ++i) squares.push_back(add_unit(s, UnitType::Square, 0, BASE0));
        for (int i = 0; i < 4; ++i) triangles.push_back(add_unit(s, UnitType::Triangle, 0, {1000.0f, 1500.0f}));
        // Own index 12, exactly 192 north of node 1, on the inclusive edge of cover.
        const uint32_t guard = add_unit(s, UnitType::Square, 0, {nodes[1].x, nodes[1].y - 192.0f});
        const uint32_t walker = add_unit(s, UnitType::Square, 0, BASE0);
        // Own index 13; its move ends 1 from node 2, inside the 2 needed to count as walking
        // there, but it covers only when taken.
        unit_by_id(s, walker).move_target = Position{nodes[2].x + 1.0f, nodes[2].y};
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        ai.taken[12] = c.cover_second ? 1 : 0;
        ai.taken[13] = c.walking_to_third ? 1 : 0;
        // When node 1 must stay uncovered the guard is still taken but moved home, so taken units
        // exist yet none is near a node.
        if (!c.cover_second) ai.taken[12] = 1, unit_by_id(s, guard).pos = BASE0;  // held, but far from any node
        const std::vector<RankedNode> ranking = rank_nodes(call);
        capture_nodes(call, ai, ranking);
        // Triangles are preferred: the first four capturers are the Triangles.
        std::vector<PlayerCommand> want;
        for (size_t k = 0; k < c.want_nodes.size(); ++k)
            want.push_back(attack_move(0, triangles[k], nodes[c.want_nodes[k]]));
        EXPECT_EQ(texts(call.out), texts(want));
    }
}

// Stars lie east of seat 0's base at the given distance. Units at the base count toward the home
// reserve, those 400 south do not, and the budget is all free units minus 15. e.g. in the
// Strong-needs-24 case 40 free give a budget of 25, the Strong star is passed with only 23 at
// home, and the Medium one takes 12.
TEST(AiStars, HuntsByBudgetTierAndHomeReserve) {
    const struct {
        const char* name;
        uint32_t tick;
        uint32_t free_home;  // free units at the base
        uint32_t free_out;   // free units out of the base
        std::vector<std::pair<StarTier, float>> stars;  // tier and distance east of the base
        std::vector<std::pair<size_t, size_t>> want;    // (star index, squad size) in order
    } cases[] = {
        {"exactly 20 free: no hunt", 2000, 20, 0, {{StarTier::Weak, 300.0f}}, {}},
        {"budget 15: Strong passed, Medium 12, then 3 left ends it",
         2000, 12, 18, {{StarTier::Strong, 300.0f}, {StarTier::Medium, 400.0f}, {StarTier::Weak, 500.0f}}, {{1, 12}}},
        {"budget 15 with 11 at home: Medium passed, Weak 5",
         2000, 11, 19, {{StarTier::Medium, 300.0f}, {StarTier::Weak, 400.0f}, {StarTier::Weak, 500.0f}},
         {{1, 5}, {2, 5}}},
        {"budget 25: Strong needs 24 at home",
         2000, 23, 17, {{StarTier::Strong, 300.0f}, {StarTier::Medium, 400.0f}}, {{1, 12}}},
        {"budget 25 with 24 at home: Strong takes 24",
         2000, 24, 16, {{StarTier::Strong, 300.0f}, {StarTier::Weak, 400.0f}}, {{0, 24}}},
        {"budget 12: a Medium still takes 12", 2000, 12, 15, {{StarTier::Medium, 300.0f}}, {{0, 12}}},
        {"budget 11: a Medium is passed over", 2000, 12, 14, {{StarTier::Medium, 300.0f}}, {}},
        {"budget 24: Strong takes 24", 2000, 24, 15, {{StarTier::Strong, 300.0f}}, {{0, 24}}},
        {"budget 23: Strong passed over", 2000, 24, 14, {{StarTier::Strong, 300.0f}}, {}},
        {"budget 10: two Weak stars, then 0 left",
         2000, 25, 0, {{StarTier::Weak, 300.0f}, {StarTier::Weak, 400.0f}, {StarTier::Weak, 500.0f}},
         {{0, 5}, {1, 5}}},
        {"budget 6: only Weak stars", 2000, 21, 0, {{StarTier::Medium, 300.0f}, {StarTier::Weak, 400.0f}}, {{1, 5}}},
        {"tick 476: 900 is in reach", 476, 30, 0, {{StarTier::Weak, 900.0f}}, {{0, 5}}},
        {"tick 476: 901 is not", 476, 30, 0, {{StarTier::Weak, 901.0f}}, {}},
        {"tick 480: 1,400 is in reach", 480, 30, 0, {{StarTier::Weak, 1400.0f}}, {{0, 5}}},
        {"tick 1,200: anywhere", 1200, 30, 0, {{StarTier::Weak, 2000.0f}}, {{0, 5}}},
        {"nearest star first", 2000, 30, 0, {{StarTier::Weak, 600.0f}, {StarTier::Weak, 300.0f}}, {{1, 5}, {0, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState s = bare_state({{200.0f, 1000.0f}, {2300.0f, 1000.0f}}, c.tick);
        const Position base{200.0f, 1000.0f};
        std::vector<uint32_t> stars;
        for (const auto& [tier, d] : c.stars) stars.push_back(add_star(s, tier, {base.x + d, base.y}));
        add_units(s, c.free_home, UnitType::Square, 0, base);
        add_units(s, c.free_out, UnitType::Square, 0, {base.x, base.y + 400.0f});
        AiState ai;
        const std::vector<uint8_t> fog = fog_grid(s, 0);
        AiCall call = begin_call(s, 0, fog, ai);
        hunt_stars(call, ai);
        std::vector<std::string> got_stars;
        // Every command must be an AttackUnit; each squad shows up as its star's id repeated once
        // per hunter, in hunt order.
        for (const PlayerCommand& pc : call.out) {
            const auto* a = pc.command.get_if<Command::AttackUnit>();
            ASSERT_NE(a, nullptr);
            got_stars.push_back(std::to_string(a->target_id));
        }
        std::vector<std::string> want_stars;
        for (const auto& [star, size] : c.want)
            for (size_t k = 0; k < size; ++k) want_stars.push_back(std::to_string(stars[star]));
        EXPECT_EQ(got_stars, want_stars);
    }
}

// Units i and i + 13 share x = 200 + 10 x (i mod 13), so positions pair up; with own index 12
// taken, 25 free units give a budget of 10 and the Weak star at x = 700 takes 5, nearest first
// with equal distances in own order.
TEST(AiStars, HuntersAreTheFreeUnitsNearestTheStar) {
    GameState s = bare_state({{200.0f, 1000.0f}, {2300.0f, 1000.0f}}, 2000);
    const uint32_t star = add_star(s, StarTier::Weak, {700.0f, 1000.0f});
    std::vector<uint32_t> ids;
    for (int i = 0; i < 26; ++i) ids.push_back(add_unit(s, UnitType::Square, 0, {200.0f + 10.0f * static_cast<float>(i % 13), 1000.0f}));
    AiState ai;
    const std::vector<uint8_t> fog = fog_grid(s, 0);
    AiCall call = begin_call(s, 0, fog, ai);
    ai.taken[12] = 1;  // the very nearest is busy
    hunt_stars(call, ai);
    // x = 320 at 12 (taken) and 25, then x = 310 at 11 and 24, then 300 at 10 and 23.
    const std::vector<PlayerCommand> want = {attack_unit(0, ids[25], star), attack_unit(0, ids[11], star),
                                             attack_unit(0, ids[24], star), attack_unit(0, ids[10], star),
                                             attack_unit(0, ids[23], star)};
    EXPECT_EQ(texts(call.out), texts(want));
}

}  // namespace
}  // namespace quill
