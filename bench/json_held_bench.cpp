// What reading outside JSON holds at its peak when most of the text is kept by nobody: an unknown
// key of 200 MiB in a replay, 256 MiB of line feeds around a small value, and a one-line commands
// file of 200 MB. Peak growth of resident memory, beyond the text itself where it is in memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "process_memory.h"
#include "core/json.h"
#include "io/file_read.h"
#include "io/replay.h"
#include "io/temp_dir_test_fixture.h"
#include "sim/match_script.h"
#include "sim/scenario_preset.h"

namespace quill {
namespace {

enum class HeldText : int64_t { UnknownReplayKey, LineFeedsAroundAValue, OneLineCommandsFile };

// Writes `n` copies of `pattern` without holding them.
void write_repeated(std::ofstream& out, const std::string& pattern, size_t n) {
    std::string block;
    for (size_t i = 0; i < (size_t{1} << 20) / pattern.size(); ++i) block += pattern;
    const size_t per_block = block.size() / pattern.size();
    for (size_t left = n; left > 0;) {
        const size_t step = std::min(left, per_block);
        out.write(block.data(), static_cast<std::streamsize>(step * pattern.size()));
        left -= step;
    }
}

void BM_JsonHeldWhilePassingOver(benchmark::State& state) {
    const auto kind = static_cast<HeldText>(state.range(0));
    const TempDir dir;
    const std::string path = (dir / "held.json").string();
    std::string text;  // the text in memory, for parse_json
    {
        std::ofstream out(path, std::ios::binary);
        switch (kind) {
            case HeldText::UnknownReplayKey: {
                ReplayData small;
                small.seed = 7;
                small.terrain_cfg = terrain_cfg(ScenarioPreset::Standard);
                small.base_income = {0, 0};
                const std::string replay = replay_to_json(small);
                out << "{\"";
                write_repeated(out, "k", size_t{200} << 20);
                out << "\":1," << replay.substr(1);
                break;
            }
            case HeldText::LineFeedsAroundAValue:
                text.assign((size_t{256} << 20) - 16, '\n');
                text += "[1,2]";
                break;
            case HeldText::OneLineCommandsFile:
                out << "[";
                write_repeated(out, "0,", 100'000'000 - 1);
                out << "0]\n";
                break;
        }
    }
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const int64_t before = status_kib("VmRSS");
        bool ok = false;
        size_t error_bytes = 0;
        switch (kind) {
            case HeldText::UnknownReplayKey: {
                Result<ReplayData> r = ReplayData::load(path);
                ok = r.ok();
                if (!ok) error_bytes = r.message().size();
                break;
            }
            case HeldText::LineFeedsAroundAValue: {
                Result<JsonDocument> doc = parse_json(text);
                ok = doc.ok();
                if (!ok) error_bytes = doc.message().size();
                break;
            }
            case HeldText::OneLineCommandsFile: {
                Result<std::unique_ptr<JsonTextSource>> source = open_json_text(path, uint64_t{256} << 20);
                if (!source) break;
                Result<std::vector<RecordedBatch>> batches = parse_command_lines(**source);
                ok = batches.ok();
                if (!ok) error_bytes = batches.message().size();
                break;
            }
        }
        state.counters["peak_MiB"] = static_cast<double>(status_kib("VmHWM") - before) / 1024.0;
        state.counters["read"] = ok ? 1 : 0;
        state.counters["error_bytes"] = static_cast<double>(error_bytes);
    }
}
BENCHMARK(BM_JsonHeldWhilePassingOver)
    ->ArgName("text")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace quill
