// Frames of a network match's result panel with the user's bets: 3 beside an answer at the
// answer cap (4 MiB), read as the request thread reads it, drawn into a draw list and rasterised
// at 1200 x 800.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "network/net_bets.h"
#include "network/net_result_panel.h"
#include "platform/raster.h"
#include "process_memory.h"
#include "ui/player_labels.h"
#include "web/http.h"

namespace quill {
namespace {

// {"bets":[...]} of `count` bets on seats 0 and 1, as long as it stays within the answer cap.
std::string net_bets_answer(size_t count) {
    std::string out = R"({"bets":[)";
    for (size_t i = 0; i < count; ++i) {
        const std::string e = R"({"prediction":"{\"playerSlot\":)" + std::to_string(i % 2) +
                              R"(}","amount":100,"payout":150,"status":"won"})";
        if (out.size() + e.size() + 3 > MAX_ANSWER_BYTES) break;
        out += (i == 0 ? "" : ",") + e;
    }
    return out + "]}";
}

// range 0: 3 bets; 1: as many as the cap holds, as the network match's result panel reads them.
void BM_NetResultPanelFrame(benchmark::State& state) {
    ResultBets bets;
    bets.requested = true;
    if (const Result<JsonDocument> doc = parse_json(net_bets_answer(state.range(0) == 0 ? 3 : SIZE_MAX))) {
        // the document goes, as the request thread's does
        if (Result<std::vector<NetBetRecord>> read = read_net_bets(doc->root())) bets.bets = std::move(*read);
        bets.net = net_gain(bets.bets);
    }
    if (bets.bets.empty()) {
        state.SkipWithError("the answer was refused");
        return;
    }
    const std::vector<std::string> labels = collect_player_labels(0, 2);
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    size_t items = 0;
    for (auto _ : state) {
        reset_draw_list(ui.dl);
        draw_net_result_panel(ui, "P1 wins!", labels, bets);
        items = ui.dl.texts.size() + ui.dl.shapes.size();
        rasterize(fb, ui.dl, ui.text.pages, 1.0f);
        trim_text_cache(ui.text);
    }
    state.counters["bets_kept"] = static_cast<double>(bets.bets.size());
    state.counters["draw_items"] = static_cast<double>(items);
    state.counters["rss_MB"] = static_cast<double>(status_kib("VmRSS")) / 1024.0;
}
BENCHMARK(BM_NetResultPanelFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
