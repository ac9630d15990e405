// Frames of the bet-on-winner panel, with honest answers beside hostile ones at the answer cap
// (4 MiB) for the user's bets and the match's pool: each frame is the panel into a draw list,
// then rasterised at 1200 x 800. The answers are read as the request threads read them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "process_memory.h"
#include "spectator/bet_panel.h"
#include "ui/player_labels.h"
#include "web/bet_requests.h"
#include "web/http.h"

namespace quill {
namespace {

// A JSON list `{"key":[e0,e1,...]}` of elements from `element(i)`, as long as it stays within
// the answer cap; `count` elements at most.
template <typename Element>
std::string list_answer(const char* key, size_t count, Element element) {
    std::string out = std::string("{\"") + key + "\":[";
    for (size_t i = 0; i < count; ++i) {
        const std::string e = element(i);
        if (out.size() + e.size() + 3 > MAX_ANSWER_BYTES) break;
        out += (i == 0 ? "" : ",") + e;
    }
    return out + "]}";
}

// range 0: 3 bets; else as many as the cap holds (about 140,000), on seats 0 to 7.
std::string bets_answer(int64_t kind) {
    return list_answer("bets", kind == 0 ? 3 : SIZE_MAX, [](size_t i) {
        return R"({"playerSlot":)" + std::to_string(i % 8) + R"(,"amount":100})";
    });
}

// The two seats' slots; a hostile answer puts them after as many slots of other seats as the
// cap holds (about 100,000), so a search from the front walks them all.
std::string pool_answer(bool hostile) {
    const std::string seats = R"({"slot":0,"totalStaked":100,"betCount":1,"impliedOdds":2.8},)"
                              R"({"slot":1,"totalStaked":200,"betCount":2,"impliedOdds":1.4}]})";
    std::string out = R"({"totalPool":300,"slots":[)";
    for (size_t i = 0; hostile; ++i) {
        const std::string e = R"({"slot":)" + std::to_string(1000 + i) + R"(,"totalStaked":1,"betCount":1},)";
        if (out.size() + e.size() + seats.size() > MAX_ANSWER_BYTES) break;
        out += e;
    }
    return out + seats;
}

// The panel's bets and pool as its request threads leave them; the answers' documents are gone.
void read_answers(BettingPanelState& panel, int64_t kind) {
    const Result<JsonDocument> bets_doc = parse_json(bets_answer(kind));
    const Result<JsonDocument> pool_doc = parse_json(pool_answer(kind == 2));
    if (bets_doc) {
        if (Result<std::vector<ActiveBet>> bets = read_bets(bets_doc->root())) panel.bets = std::move(*bets);
    }
    if (pool_doc) {
        if (Result<Pool> pool = read_pool(pool_doc->root())) panel.pool = std::move(*pool);
    }
}

void rasterise_panel(Framebuffer& fb, const Ui& ui) { rasterize(fb, ui.dl, ui.text.pages, 1.0f); }

// range 0: 3 bets and an honest pool; 1: bets at the cap, honest pool; 2: bets and pool at the cap.
void BM_BetPanelFrame(benchmark::State& state) {
    BettingPanelState panel = new_betting_panel("m1", std::string("tok"), "http://127.0.0.1:1/api");
    read_answers(panel, state.range(0));
    if (panel.bets.empty() || !panel.pool) {
        state.SkipWithError("an answer was refused");
        return;
    }
    panel.num_players = 2;
    panel.balance = 1200;
    panel.selected = 1;
    panel.last_refresh_frame = 2;  // never a refresh: the bench measures the frame's own work
    const std::vector<std::string> names = collect_player_labels(0, 2);
    std::optional<size_t> highlighted;
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    size_t items = 0;
    for (auto _ : state) {
        reset_draw_list(ui.dl);
        draw_betting_panel(ui, panel, 3, names, highlighted);
        items = ui.dl.texts.size() + ui.dl.shapes.size();
        rasterise_panel(fb, ui);
        trim_text_cache(ui.text);
    }
    state.counters["bets_kept"] = static_cast<double>(panel.bets.size());
    state.counters["slots_kept"] = static_cast<double>(panel.pool->slots.size());
    state.counters["draw_items"] = static_cast<double>(items);
    state.counters["rss_MB"] = static_cast<double>(status_kib("VmRSS")) / 1024.0;
}
BENCHMARK(BM_BetPanelFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
