/*
 * Builds one spectator frame with every field set and checks what `frame_to_gsm` makes of it:
 * field by field against a hand-built full snapshot, then with no resources entries. The last test
 * feeds two converted frames in a row to a `RemoteGameView` and checks what the screen shows after
 * each. The second frame drops the entities and resources, so units and buildings vanish and only
 * seat 0's resources change.
 */
#include "io/spectator_snapshot.h"

#include <gtest/gtest.h>

#include "view/remote_view.h"

namespace quill {
namespace {

EntityState unit_state(uint32_t id) {
    return {id, 1, EntityKind::UnitSquare, 10.0f, 20.0f, 50, 100, 0.0f, false, {}, 0};
}
EntityState building_state(uint32_t id) {
    return {id, 0, EntityKind::BuildingHematite, 30.0f, 40.0f, 500, 500, 2.0f, true, {}, 0};
}

SpectatorFrame sample_frame() {
    SpectatorFrame f;
    // 2^32 + 12 = 4294967308, a tick too large for 32 bits.
    f.tick = (1ull << 32) + 12;
    f.entities = {unit_state(1), building_state(2)};
    // Three seats in order, one of them negative, so `all_resources` must become {350, -4, 900}
    // and `resources` the first, 350.
    f.resources = {{350}, {-4}, {900}};
    f.events = {{"k", "hello", 1.0f, 2.0f, 1, 10}};
    f.map_seed = 42;
    f.num_players = 3;
    f.stars = {{9, 1.0f, 2.0f, 10, 20, 1, 0.0f, 0, 0}};
    f.player_buffs = {PlayerBuffsState{}, PlayerBuffsState{}};
    f.resource_nodes = {{1.0f, 2.0f, 1.0f, 2}};
    f.dropped_items = {{5, 1.0f, 1.0f, 3, 1, 0.5f, 0, 2}};
    f.phase = 3;
    f.betting = SpectatorBettingState{0, 100, 10, 1, {{90, 10, 1}}};
    f.player_meta = {PlayerMeta{0, 0, "Ann", PlayerType::Human}};
    f.player_bankrolls = {1000, 2000, 3000};
    return f;
}

TEST(FrameToGsm, FillsEveryFieldAsAFullSnapshot) {
    const SpectatorFrame f = sample_frame();
    GameStateMessage want;
    want.tick = f.tick;
    want.delta = false;
    want.entities = f.entities;
    want.resources = 350;
    want.all_resources = {350, -4, 900};
    want.events = f.events;
    want.stars = f.stars;
    want.resource_nodes = f.resource_nodes;
    want.dropped_items = f.dropped_items;
    want.player_buffs = f.player_buffs;
    // `frame_to_gsm` takes its frame by value, so the const `f` is copied and stays whole for the
    // comparison with `want`.
    EXPECT_EQ(frame_to_gsm(f), want);  // no removed ids, no fog bits
}

TEST(FrameToGsm, EmptyResourcesGiveZeroAndNoList) {
    SpectatorFrame f = sample_frame();
    f.resources.clear();
    const GameStateMessage m = frame_to_gsm(f);
    EXPECT_EQ(m.resources, 0);
    EXPECT_TRUE(m.all_resources.empty());
}

GameMap tiny_map() {
    GameMap m;
    m.cols = 4;
    m.rows = 4;
    m.width = 80.0f;
    m.height = 80.0f;
    return m;
}

// What the screen relies on when it applies the result: each frame is the whole picture.
TEST(FrameToGsm, AppliedFramesReplaceTheWholePicture) {
    RemoteGameView view(tiny_map(), 3);
    view.apply(frame_to_gsm(sample_frame()));
    // The sample has one `UnitSquare` and one `BuildingHematite`, hence one of each.
    EXPECT_EQ(view.units().size(), 1u);
    EXPECT_EQ(view.buildings().size(), 1u);
    // Seat 2 is the third resources entry, 900.
    EXPECT_EQ(view.player_resources(2), 900);

    // No resources: seat 0 becomes 0 and the others keep their values.
    SpectatorFrame next = sample_frame();
    next.tick += 1;
    next.resources.clear();
    next.entities.clear();
    // Bankrolls and betting change here but cannot show up on the view: `frame_to_gsm` drops them.
    next.player_bankrolls = {1, 1, 1};
    next.betting.reset();
    view.apply(frame_to_gsm(next));
    EXPECT_EQ(view.player_resources(0), 0);
    EXPECT_EQ(view.player_resources(1), -4);
    EXPECT_EQ(view.player_resources(2), 900);
    EXPECT_TRUE(view.units().empty());
    EXPECT_TRUE(view.buildings().empty());
    // The snapshot carries no fog bits, and the test expects every visibility cell of seat 0 to
    // stay 0.
    for (const uint8_t cell : view.vis_for_player(0)) EXPECT_EQ(cell, 0);
}

}  // namespace
}  // namespace quill
