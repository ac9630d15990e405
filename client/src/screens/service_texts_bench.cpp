// Frames of the screens that draw texts from services, with an honest answer beside hostile ones
// at the answer cap: each frame is the screen into a draw list, then rasterised.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "platform/raster.h"
#include "screens/app_state.h"
#include "screens/main_menu.h"
#include "screens/spectate_connect.h"
#include "web/account_requests.h"
#include "web/http.h"
#include "web/live_matches.h"

namespace quill {
namespace {

constexpr size_t HUGE_TEXT_BYTES = 3'900'000;

// A match in the list's array form, so that the most cards fit under the cap.
std::string card_json(size_t i, const std::string& phase) {
    return R"([")" + std::to_string(i) + R"(",2,1,")" + phase + R"(","ws://h/)" + std::to_string(i) + R"("])";
}

// range 0: two honest cards; 1: as many cards as the answer cap holds; 2: one card whose
// phase nearly fills the cap.
std::string live_list_answer(int64_t kind) {
    std::string out = R"({"matches":[)";
    if (kind == 0) {
        out += card_json(0, "InProgress") + "," + card_json(1, "Betting");
    } else if (kind == 1) {
        for (size_t i = 0; i < 55'000; ++i) out += (i == 0 ? "" : ",") + card_json(i, "InProgress");
    } else {
        out += card_json(0, std::string(HUGE_TEXT_BYTES, 'x'));
    }
    return out + "]}";
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void rasterise(Framebuffer& fb, const Ui& ui) { rasterize(fb, ui.dl, ui.text.pages, 1.0f); }

void BM_LiveListFrame(benchmark::State& state) {
    const std::string answer = live_list_answer(state.range(0));
    if (answer.size() > MAX_ANSWER_BYTES) {
        state.SkipWithError("the answer is above the cap");
        return;
    }
    Result<std::vector<OrchestratorMatch>> list = parse_live_matches(answer);
    if (!list) {
        state.SkipWithError(list.message().c_str());
        return;
    }
    const size_t cards = list->size();
    SpectateConnectState s;
    s.screen = SpectateScreenState::Loaded{std::move(list).value()};
    s.loaded = true;
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    for (auto _ : state) {
        s.frame_counter = 1;  // never a refresh: the bench measures drawing only
        reset_draw_list(ui.dl);
        benchmark::DoNotOptimize(update_spectate_connect(s, ui));
        rasterise(fb, ui);
        trim_text_cache(ui.text);
    }
    state.counters["cards"] = static_cast<double>(cards);
    state.counters["answer_bytes"] = static_cast<double>(answer.size());
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_LiveListFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// range 0: an honest display name; 1: one that nearly fills the answer cap.
void BM_MainMenuFrameWithDisplayName(benchmark::State& state) {
    const std::string name = state.range(0) == 0 ? "Ann" : std::string(HUGE_TEXT_BYTES, 'n');
    const std::string answer = R"({"userId":"u1","displayName":")" + name + R"(","balance":1200})";
    Result<JsonDocument> doc = parse_json(answer);
    std::optional<SignInAnswer> a = doc ? read_sign_in_answer(doc->root()) : std::nullopt;
    if (!a) {
        state.SkipWithError("the sign-in answer was refused");
        return;
    }
    const std::optional<SignedInUser> user = SignedInUser{a->user_id, a->display_name};
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    for (auto _ : state) {
        reset_draw_list(ui.dl);
        benchmark::DoNotOptimize(update_main_menu(std::nullopt, user, ui));
        draw_user_hud(user, a->balance, ui);
        rasterise(fb, ui);
        trim_text_cache(ui.text);
    }
    state.counters["name_bytes"] = static_cast<double>(user->display_name.size());
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_MainMenuFrameWithDisplayName)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
