// Replay files at the size of a 30-minute match: reading 100,000 commands, and re-simulating.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>

#include "process_memory.h"
#include "core/json.h"
#include "io/replay.h"
#include "io/temp_dir_test_fixture.h"
#include "io/replay_playback.h"
#include "sim/scenario_preset.h"

namespace quill {
namespace {

// 30 minutes x 60 seconds x 24 ticks = 43,200 ticks.
constexpr uint32_t THIRTY_MINUTES_TICKS = 30 * 60 * 24;

std::string big_replay_text() {
    ReplayData r;
    r.seed = 42;
    r.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    r.base_income = {0, 0, 0, 0};
    r.metadata = {{"scenario", "Standard"}};
    for (uint32_t i = 0; i < 100'000; ++i) {
        const uint32_t tick = i * THIRTY_MINUTES_TICKS / 100'000;
        const PlayerId seat = static_cast<PlayerId>(i % 4);
        // Every third command is a group move of three ids and the rest are attack-moves whose x
        // cycles through 0..2,499, so both command shapes are parsed; the seat cycles over four.
        Command c = (i % 3 == 0) ? Command(Command::MoveGroup{{i, i + 1, i + 2}, {1234.5f + seat, 830.25f}})
                                 : Command(Command::AttackMove{i, {float(i % 2500), 1250.5f}});
        // One command per frame, so the replay holds 100,000 frames.
        r.frames.push_back(ReplayFrame{tick, {PlayerCommand{seat, c}}});
    }
    // One checksum every 24 ticks from 24 to 43,200 gives 1,800 entries.
    for (uint32_t t = 24; t <= THIRTY_MINUTES_TICKS; t += 24) r.checksums.push_back({t, 0x9e3779b97f4a7c15ull * t});
    return replay_to_json(r);
}

void BM_ParseReplay100kCommands(benchmark::State& state) {
    const std::string text = big_replay_text();
    for (auto _ : state) {
        auto r = parse_replay(text);
        // A failed parse stops the run with the parser's own message.
        if (!r.ok()) state.SkipWithError(r.message().c_str());
        benchmark::DoNotOptimize(r);
    }
    // Reports throughput as bytes of replay text per second.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseReplay100kCommands)->Unit(benchmark::kMillisecond);

// Re-simulating the check of a quiet 30-minute, four-seat match (no orders, spawning only).
void BM_VerifyThirtyMinuteReplay(benchmark::State& state) {
    GameState recorded = GameState::new_with_terrain_config(42, 4, terrain_cfg(ScenarioPreset::Standard), 2500.0f, 2500.0f);
    recorded.start_recording();
    // The loop ends early if the match reaches a result before the 43,200 ticks.
    for (uint32_t t = 0; t < THIRTY_MINUTES_TICKS && recorded.game_result == 0; ++t) recorded.tick();
    ChecksumLog checksums = recorded.take_checksums();
    const ReplayData r = ReplayData::from_log(42, terrain_cfg(ScenarioPreset::Standard), ScenarioConfig{},
                                              {0, 0, 0, 0}, {}, {}, 4, {}, {}, recorded.take_recording().value(),
                                              std::move(checksums));
    for (auto _ : state) {
        // Each check re-runs the whole recorded match, so it is measured once (see Iterations(1));
        // any divergence marks the run as failed.
        const ReplayCheck check = verify_replay(r);
        if (check.divergence) state.SkipWithError("diverged");
        benchmark::DoNotOptimize(check);
    }
}
BENCHMARK(BM_VerifyThirtyMinuteReplay)->Unit(benchmark::kMillisecond)->Iterations(1);

// Files that are mostly text the reader passes over, at the sizes a replay may reach: what
// loading one holds at its peak (growth of resident memory), and how long its error line is.
enum class Skipped : int64_t { WhiteSpace, WhiteSpaceThenReplay, StringUnderUnknownKey, LongIntegerSeed };

// Writes `n` copies of `c` without holding them.
void write_run(std::ofstream& out, char c, size_t n) {
    // One 1 MiB block is reused for every write, so memory stays at 1 MiB whatever `n` is; the
    // last write takes only the remainder.
    const std::string block(size_t{1} << 20, c);
    for (size_t left = n; left > 0;) {
        const size_t step = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(step));
        left -= step;
    }
}

void BM_LoadMostlySkippedReplay(benchmark::State& state) {
    ReplayData small;
    small.seed = 7;
    small.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
    small.base_income = {0, 0};
    small.metadata = {{"scenario", "Standard"}};
    const std::string replay = replay_to_json(small);
    const TempDir dir;
    const std::string path = (dir / "skipped.json").string();
    {
        std::ofstream out(path, std::ios::binary);
        switch (static_cast<Skipped>(state.range(0))) {
            case Skipped::WhiteSpace: write_run(out, ' ', MAX_REPLAY_BYTES); break;
            case Skipped::WhiteSpaceThenReplay:
                // The blanks plus the replay fill exactly MAX_REPLAY_BYTES, so the valid replay
                // sits at the very end of the largest file.
                write_run(out, ' ', MAX_REPLAY_BYTES - replay.size());
                out << replay;
                break;
            case Skipped::StringUnderUnknownKey:
                out << "{\"notes\":\"";
                write_run(out, 'a', size_t{248} << 20);
                // substr(1) drops the replay's opening brace, so its members follow the 248 MiB
                // notes string inside the same object.
                out << "\"," << replay.substr(1);
                break;
            case Skipped::LongIntegerSeed:
                out << "{\"seed\":";
                write_run(out, '9', size_t{100} << 20);
                // Everything before the replay's first comma is dropped, so the 100 MiB run of
                // nines stands in place of its opening member.
                out << replay.substr(replay.find(','));
                break;
        }
    }
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const int64_t before = status_kib("VmRSS");
        Result<ReplayData> r = ReplayData::load(path);
        // VmHWM minus the resident size before loading gives the growth the load caused, in MiB.
        state.counters["peak_MiB"] = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
        state.counters["loaded"] = r.ok() ? 1 : 0;
        state.counters["error_bytes"] = r.ok() ? 0 : static_cast<double>(r.message().size());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadMostlySkippedReplay)
    ->ArgName("file")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quill

namespace quill {
namespace {
// Only the JSON parse of the same text, so subtracting this from BM_ParseReplay100kCommands gives
// the cost of turning the document into replay data.
void BM_ParseJsonOnly100kCommands(benchmark::State& state) {
    const std::string text = big_replay_text();
    for (auto _ : state) {
        auto r = parse_json(text);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ParseJsonOnly100kCommands)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace quill
