/*
 * Tests spectator_frame_json by comparing its output with exact expected JSON text: one frame with
 * every field set and one default frame. The expected strings pin the key names and their order,
 * enum names, null for absent optionals and for a NaN float, string escaping, and float text.
 */
#include "spectator_frame_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace quill {
namespace {

// Values sit at edges the writer must keep intact: a map seed of UINT64_MAX written without loss,
// a quote escaped inside an event message, negative numbers, and whole floats such as -2.0 keeping
// their ".0".
TEST(SpectatorFrameJson, WritesEveryFieldByNameInWireOrder) {
    SpectatorFrame f;
    f.tick = 7;
    f.entities = {{5, 1, EntityKind::Projectile, 1.5f, -2.0f, 10, 20, 0.1f, true, {1, 2, 3, 4, 5, 6}, 8}};
    f.resources = {{350}};
    f.events = {{"k", "m\"q", 1.0f, 2.0f, 3, 4}};
    f.map_seed = 18446744073709551615ull;
    f.num_players = 2;
    // The NaN facing must come out as null, since JSON has no NaN.
    f.stars = {{4, 1.0f, 2.0f, 50, 60, 2, std::numeric_limits<float>::quiet_NaN(), 3, 9}};
    // Only collected_items, cleave and armor are set; every other buff field must still appear, at
    // 0, 0.0 or false.
    PlayerBuffsState b;
    b.collected_items = {"Boots"};
    b.cleave = {true, false, false};
    b.armor = {-1, 0, 1};
    f.player_buffs = {b};
    // The same node with controlled_by absent and present, giving null and then 3.
    f.resource_nodes = {{1.0f, 2.0f, 1.5f, std::nullopt}, {1.0f, 2.0f, 1.5f, 3}};
    f.dropped_items = {{77, 5.0f, 6.0f, 14, 2, 1.25f, -3, 3}};
    f.phase = 9;
    f.betting = SpectatorBettingState{1, 500, -20, 0, {{900, 100, 3}}};
    // An absent player_meta entry is written as null in its array slot, and PlayerType::HumanBot
    // as "human_bot".
    f.player_meta = {std::nullopt, PlayerMeta{1, 1, "Bo", PlayerType::HumanBot}};
    f.player_bankrolls = {-5, 70000};
    EXPECT_EQ(spectator_frame_json(f),
              R"({"tick":7,"entities":[{"id":5,"owner":1,"kind":"Projectile","x":1.5,"y":-2.0,"hp":10,"max_hp":20,)"
              R"("facing":0.1,"spawn_active":true,"upgrade_levels":[1,2,3,4,5,6],"flags":8}],"resources":[{"hematite":350}],)"
              R"("events":[{"kind":"k","message":"m\"q","x":1.0,"y":2.0,"player":3,"tick":4}],)"
              R"("map_seed":18446744073709551615,"num_players":2,)"
              R"("stars":[{"id":4,"x":1.0,"y":2.0,"hp":50,"max_hp":60,"tier":2,"facing":null,"charge_ticks":3,"last_damage_tick":9}],)"
              R"("player_buffs":[{"extra_projectiles":0,"ballistics":false,"damage_mult":[0.0,0.0,0.0],"speed_mult":[0.0,0.0,0.0],)"
              R"("armor":[-1,0,1],"spawn_rate_mult":[0.0,0.0,0.0],"hp_mult":[0.0,0.0,0.0],"collected_items":["Boots"],)"
              R"("circle_range_mult":0.0,"circle_fire_speed_mult":0.0,"splash_damage":false,"cleave":[true,false,false],)"
              R"("resource_rate_mult":0.0,"health_regen":0,"vision_mult":0.0}],)"
              R"("resource_nodes":[{"x":1.0,"y":2.0,"richness":1.5,"controlled_by":null},{"x":1.0,"y":2.0,"richness":1.5,"controlled_by":3}],)"
              R"("dropped_items":[{"id":77,"x":5.0,"y":6.0,"kind_id":14,"unit_type":2,"value_f":1.25,"value_i":-3,"rarity":3}],)"
              R"("phase":9,"betting":{"round":1,"pot":500,"current_bet":-20,"action_index":0,"players":[{"bankroll":900,"committed":100,"status":3}]},)"
              R"("player_meta":[null,{"player_id":1,"team_id":1,"display_name":"Bo","player_type":"human_bot"}],)"
              R"("player_bankrolls":[-5,70000]})");
}

// A default frame must still write all 14 keys, with empty arrays, zeros and a null betting.
TEST(SpectatorFrameJson, EmptyFrameHasEveryKeyAndNullBetting) {
    EXPECT_EQ(spectator_frame_json(SpectatorFrame{}),
              R"({"tick":0,"entities":[],"resources":[],"events":[],"map_seed":0,"num_players":0,"stars":[],)"
              R"("player_buffs":[],"resource_nodes":[],"dropped_items":[],"phase":0,"betting":null,"player_meta":[],)"
              R"("player_bankrolls":[]})");
}

}  // namespace
}  // namespace quill
