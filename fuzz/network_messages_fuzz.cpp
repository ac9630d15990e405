// Feeds a hostile server's message stream to the network client: control messages before and
// during the match, snapshots into the mirror and the interpolation buffer. Nothing may crash.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "network/server_messages.h"
#include "network/snapshot_intake.h"
#include "ui/player_labels.h"

namespace {

// Input: records of [kind byte][length u16 little-endian][bytes]. Kind bit 0: a snapshot (else a
// control message); kind bit 1: the match has started (control messages take the in-game rules).
struct Records {
    std::span<const uint8_t> rest;
    bool next(uint8_t& kind, std::span<const uint8_t>& body) {
        if (rest.size() < 3) return false;
        kind = rest[0];
        const size_t len = std::min<size_t>(rest.size() - 3, size_t{rest[1]} | size_t{rest[2]} << 8);
        body = rest.subspan(3, len);
        rest = rest.subspan(3 + len);
        return true;
    }
};

// A map is a pure function of the seed and the seat count, which the client builds itself, so a
// hostile server only chooses which map. Building one under the sanitizers takes longer than
// dozens of inputs without one: the seeds fold into a few, and each map is built once, at most
// SEED_VARIANTS x 8 of them.
constexpr uint64_t SEED_VARIANTS = 4;

const quill::GameMap& match_map(uint64_t seed, uint8_t num_players) {
    static std::map<std::pair<uint64_t, uint8_t>, quill::GameMap> built;
    const std::pair<uint64_t, uint8_t> key{seed % SEED_VARIANTS, num_players};
    auto it = built.find(key);
    if (it == built.end()) it = built.emplace(key, quill::regenerate_match_map(key.first, num_players)).first;
    return it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quill;
    PreGameState pre;
    Outbox out;
    const LineLog quiet = [](const std::string&) {};
    SnapshotBuffer buffer(8);
    SnapshotStats stats = new_snapshot_stats(0.0);
    std::optional<std::string> result;
    std::optional<NetBettingState> betting;
    std::vector<std::string> labels;
    size_t game_starts = 0;

    Records in{std::span<const uint8_t>(data, size)};
    uint8_t kind = 0;
    std::span<const uint8_t> body;
    double now = 0.0;
    while (in.next(kind, body)) {
        now += 0.01;
        const bool in_game = (kind & 2) != 0;
        if (kind & 1) {
            if (pre.mirror) {
                (void)take_snapshot(*pre.mirror, buffer, stats, body, now, quiet);
                buffer.apply_to_view(pre.mirror->view, static_cast<float>(kind >> 2) / 63.0f);
            }
            continue;
        }
        std::optional<SystemMessage> msg = decode_control_message(body);
        if (!msg) continue;
        // Each GameStart copies a whole map into a new mirror; a few per input keep the fuzzer moving.
        const auto* start = std::get_if<sys::GameStart>(&*msg);
        if (start != nullptr && ++game_starts > 2) continue;
        if (in_game && pre.mirror) {
            labels = collect_player_labels(0, pre.num_players);
            handle_ingame_message({pre.mirror->view, result, betting, labels, pre.my_id}, *msg);
        } else if (start != nullptr) {
            start_match_mirror(pre, *start, match_map(start->map_seed, start->num_players), quiet);
        } else {
            handle_pregame_message(pre, std::move(*msg), (kind & 4) != 0, out, quiet);
        }
    }
    return 0;
}
