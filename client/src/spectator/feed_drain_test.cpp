#include "spectator/feed_drain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "io/msgpack_test_writer.h"

namespace quill {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame of `seed` at `tick`; with `names`, one seat holding that many empty item names, each
// one byte on the wire and a whole string decoded.
Bytes frame_bytes(uint64_t seed, uint64_t tick, size_t names = 0) {
    SpectatorFrame f;
    f.tick = tick;
    f.map_seed = seed;
    f.num_players = 2;
    if (names > 0) {
        PlayerBuffsState buffs;
        buffs.collected_items.assign(names, "");
        f.player_buffs = {buffs};
    }
    return msgpack_test::encode_frame(f, msgpack_test::Form::Array);
}

struct Seen {
    std::vector<uint64_t> new_seeds;
    std::vector<std::pair<uint64_t, uint64_t>> frames;  // seed and tick, in the order handed on
};

FeedTake take_all(Receiver<Bytes>& rx, std::optional<uint64_t> seed, Seen& seen) {
    return take_feed(
        rx, seed, [&](const SpectatorFrame& f) { seen.new_seeds.push_back(f.map_seed); },
        [&](SpectatorFrame f) { seen.frames.emplace_back(f.map_seed, f.tick); });
}

// How many decoded frames are alive, and the most that ever were.
struct Tally {
    size_t alive = 0;
    size_t most = 0;
};

// A decoded frame that counts itself alive while it holds its content (a moved-from one does not).
struct CountedFrame {
    SpectatorFrame frame;
    uint64_t map_seed = 0;
    Tally* tally = nullptr;

    CountedFrame(SpectatorFrame f, Tally& t) : frame(std::move(f)), map_seed(frame.map_seed), tally(&t) {
        t.alive += 1;
        t.most = std::max(t.most, t.alive);
    }
    CountedFrame(CountedFrame&& o) noexcept
        : frame(std::move(o.frame)), map_seed(o.map_seed), tally(std::exchange(o.tally, nullptr)) {}
    CountedFrame& operator=(CountedFrame&& o) noexcept {
        release();
        frame = std::move(o.frame);
        map_seed = o.map_seed;
        tally = std::exchange(o.tally, nullptr);
        return *this;
    }
    ~CountedFrame() { release(); }
    void release() {
        if (tally != nullptr) tally->alive -= 1;
        tally = nullptr;
    }
};

// The burst that made one display frame hold every later frame decoded: a new seed, then a full
// take of 16 KiB messages that each decode to about half a megabyte. The run is handed on whole
// and in order, but never more than two frames are decoded at once.
TEST(TakeFeed, ASeedChangeAndABurstHoldFewFramesDecoded) {
    auto [tx, rx] = make_channel<Bytes>();
    ASSERT_TRUE(tx.send(frame_bytes(1, 1)));  // the seed in effect: handed on at once
    // Encoded once: the messages differ only in their tick, a 4-byte integer after the array head.
    constexpr uint32_t FIRST_TICK = 1u << 20;
    const Bytes fat = frame_bytes(2, FIRST_TICK, 16000);
    ASSERT_GT(fat.size(), 16000u);
    ASSERT_EQ(fat[1], 0xce);
    for (uint32_t tick = FIRST_TICK; tick < FIRST_TICK + MAX_MESSAGES_PER_FRAME - 1; ++tick) {
        Bytes b = fat;
        for (int i = 0; i < 4; ++i) b[2 + i] = static_cast<uint8_t>(tick >> (24 - 8 * i));
        ASSERT_TRUE(tx.send(std::move(b)));
    }
    Seen seen;
    Tally tally;
    const FeedTake take = take_feed<CountedFrame>(
        rx, 1, [&](const CountedFrame& f) { seen.new_seeds.push_back(f.map_seed); },
        [&](CountedFrame f) { seen.frames.emplace_back(f.map_seed, f.frame.tick); },
        [&](std::span<const uint8_t> bytes) -> Decoded<CountedFrame> {
            Decoded<SpectatorFrame> d = decode_spectator_frame(bytes);
            if (auto* e = std::get_if<DecodeError>(&d)) return *e;
            return CountedFrame(std::get<SpectatorFrame>(std::move(d)), tally);
        });
    EXPECT_EQ(take.state, FeedState::Open);
    EXPECT_EQ(take.messages, MAX_MESSAGES_PER_FRAME);
    EXPECT_LE(tally.most, 2u);
    EXPECT_EQ(tally.alive, 0u);
    EXPECT_EQ(seen.new_seeds, std::vector<uint64_t>{2});
    ASSERT_EQ(seen.frames.size(), MAX_MESSAGES_PER_FRAME);
    EXPECT_EQ(seen.frames[0], std::make_pair(uint64_t{1}, uint64_t{1}));
    for (uint64_t i = 1; i < seen.frames.size(); ++i)
        ASSERT_EQ(seen.frames[i], std::make_pair(uint64_t{2}, FIRST_TICK + i - 1)) << i;
}

// Runs of other seeds before the last are dropped, rejected messages vanish, and the end of the
// feed ends the take after what was queued.
TEST(TakeFeed, OnlyTheLastRunOfANewSeedIsHandedOn) {
    auto [tx, rx] = make_channel<Bytes>();
    for (const Bytes& b : {frame_bytes(5, 1), frame_bytes(6, 2), frame_bytes(6, 3), Bytes{0xc1}, frame_bytes(5, 4),
                           frame_bytes(7, 5), Bytes{0xc1}, frame_bytes(7, 6)})
        ASSERT_TRUE(tx.send(b));
    tx = Sender<Bytes>{};
    Seen seen;
    const FeedTake take = take_all(rx, 5, seen);
    EXPECT_EQ(take.state, FeedState::Disconnected);
    EXPECT_EQ(take.messages, 8u);
    EXPECT_EQ(seen.new_seeds, std::vector<uint64_t>{7});
    const std::vector<std::pair<uint64_t, uint64_t>> want = {{5, 1}, {7, 5}, {7, 6}};
    EXPECT_EQ(seen.frames, want);
}

}  // namespace
}  // namespace quill
