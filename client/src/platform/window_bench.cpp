// A full frame of the drawing layer on the software renderer: record, flush, present.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "platform/raster.h"
#include "platform/window.h"

namespace quill {
namespace {

// SDL_VIDEODRIVER is set only when it is unset (overwrite flag 0). A frame floor of 0 keeps
// next_frame from sleeping, so the timings measure drawing and presenting only. On failure the
// caller gets null and the error text is dropped.
std::unique_ptr<Window> open_offscreen() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    WindowConfig cfg;
    cfg.headless = true;
    cfg.exit_on_close = false;
    cfg.min_frame_ns = 0;
    std::string error;
    return open_window(cfg, error);
}

// Small shapes spread over the window, like units, markers and HUD parts of a big match.
void record_shapes(DrawList& dl, int count) {
    // A fixed seed makes every call record the same shapes, so runs compare. Each step is a 32-bit
    // linear congruential update that wraps modulo 2^32. The top 24 bits divided by 2^24 give a
    // fraction in [0, 1), which is then scaled into [lo, hi).
    uint32_t s = 12345;
    auto rnd = [&s](float lo, float hi) {
        s = s * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(s >> 8) / 16777216.0f;
    };
    for (int i = 0; i < count; ++i) {
        const float x = rnd(0, 1200), y = rnd(0, 800), r = rnd(2, 9);
        // Every third shape has alpha 0.6, so blending is timed as well as opaque fills.
        const Color c{rnd(0, 1), rnd(0, 1), rnd(0, 1), i % 3 == 0 ? 0.6f : 1.0f};
        // i % 6 cycles through six primitives, so 20000 shapes give about 3333 of each.
        switch (i % 6) {
            case 0: fill_rect(dl, x, y, 2 * r, 2 * r, c); break;
            case 1: fill_circle(dl, x, y, r, c); break;
            case 2: fill_triangle(dl, x, y - r, x - r, y + r, x + r, y + r, c); break;
            case 3: draw_line(dl, x, y, x + 3 * r, y + r, 1.5f, c); break;
            case 4: stroke_rect(dl, x, y, 3 * r, 2 * r, 1, c); break;
            default: stroke_circle(dl, x, y, r, 1, c); break;
        }
    }
}

void record_texts(Ui& ui, int count) {
    for (int i = 0; i < count; ++i) {
        // Strides of 97 and 31 spread the labels over the 1200x800 area without randomness. Sizes
        // alternate between 11 and 15, so two text sizes are in use.
        const float x = static_cast<float>((i * 97) % 1150);
        const float y = static_cast<float>(20 + (i * 31) % 770);
        draw_text(ui, "P" + std::to_string(i % 8 + 1) + " 125/300", x, y, i % 2 == 0 ? 11.0f : 15.0f,
                  Color{0.85f, 0.85f, 0.85f, 1});
    }
}

void BM_FrameOfShapesAndTexts(benchmark::State& state) {
    auto win = open_offscreen();
    if (!win) {
        state.SkipWithError("no offscreen window");
        return;
    }
    // range(0) is the shape count and range(1) the text count, taken from the Args pairs below.
    const int shapes = static_cast<int>(state.range(0));
    const int texts = static_cast<int>(state.range(1));
    int frame = 0;
    for (auto _ : state) {
        clear_background(win->ui, Color{0.04f, 0.04f, 0.06f, 1});
        record_shapes(win->ui.dl, shapes);
        record_texts(win->ui, texts);
        // A moving marker, so no frame equals the one before and each is really drawn.
        fill_rect(win->ui.dl, static_cast<float>(frame++ % 100), 0, 4, 4, Color{1, 1, 1, 1});
        next_frame(*win);
    }
}
BENCHMARK(BM_FrameOfShapesAndTexts)->Args({20000, 1000})->Args({20000, 0})->Args({0, 1000})
    ->Unit(benchmark::kMillisecond);

// An idle menu: the same frame again is neither drawn nor presented.
void BM_UnchangedFrame(benchmark::State& state) {
    auto win = open_offscreen();
    if (!win) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) {
        clear_background(win->ui, Color{0.04f, 0.04f, 0.06f, 1});
        // Seven identical button rows 62 pixels apart, laid out like a main menu.
        for (int i = 0; i < 7; ++i) {
            fill_rect(win->ui.dl, 450, 336 + 62.0f * static_cast<float>(i), 300, 50, Color{0.18f, 0.18f, 0.22f, 1});
            draw_text(win->ui, "Singleplayer", 540, 368 + 62.0f * static_cast<float>(i), 20,
                      Color{0.85f, 0.85f, 0.85f, 1});
        }
        next_frame(*win);
    }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

void BM_RecordOnly(benchmark::State& state) {
    Ui ui;
    for (auto _ : state) {
        // With no next_frame here, nothing empties the list, so it is reset by hand; otherwise it
        // would grow on every iteration.
        reset_draw_list(ui.dl);
        record_shapes(ui.dl, 20000);
        record_texts(ui, 1000);
        // Keeps the recorded list from being optimised away as unused.
        benchmark::DoNotOptimize(ui.dl.shapes.data());
    }
}
BENCHMARK(BM_RecordOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill

namespace quill {
namespace {

void BM_RasterizeOnly(benchmark::State& state) {
    Ui ui;
    Framebuffer fb;
    resize_framebuffer(fb, 1200, 800);
    clear_background(ui, Color{0.04f, 0.04f, 0.06f, 1});
    // Recorded once, outside the timed loop, so only rasterize is measured, at scale 1.0 into a
    // 1200x800 buffer.
    record_shapes(ui.dl, static_cast<int>(state.range(0)));
    record_texts(ui, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        rasterize(fb, ui.dl, ui.text.pages, 1.0f);
        benchmark::DoNotOptimize(fb.pixels.data());
    }
}
// {0, 0} times the background alone, as a baseline for the other cases.
BENCHMARK(BM_RasterizeOnly)->Args({20000, 1000})->Args({20000, 0})->Args({0, 1000})->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
