// The game's one window: open it, present each frame and collect the next frame's input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/ui.h"

namespace quill {

// Who turns the draw list into pixels.
enum class Rasteriser : uint8_t {
    Auto,      // our own, except on macOS (GPU); QUILLROW_RENDERER=software|gpu overrides
    Own,       // our software rasteriser into the window's pixel buffer
    Renderer,  // SDL's renderer (a GPU when there is one) fed with triangles
};

struct WindowConfig {
    std::string title = "Quillrow-RTS";
    int width = 1200;  // logical pixels
    int height = 800;
    bool high_dpi = true;
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
    // Headless: SDL's offscreen video driver (unless SDL_VIDEODRIVER names another), no
    // vsync, CPU drawing only; frames can be read back and input injected.
    bool headless = false;
    Rasteriser rasteriser = Rasteriser::Auto;
    // Closing the window ends the process with code 0; tests turn this off and read
    // Window::close_requested instead.
    bool exit_on_close = true;
    // Runs just before closing the window ends the process (the program ends its threads there).
    void (*before_exit_on_close)() = nullptr;
    // Shortest frame: displays that ignore vsync (virtual ones) would otherwise spin a
    // core on an idle menu. 0 turns the floor off.
    int64_t min_frame_ns = 16'666'667;
};

struct WindowBackend;  // SDL window, renderer and textures (inside window.cpp)

struct Window {
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    Ui ui;  // the frame being built: draw into ui.dl, read ui.input
    bool close_requested = false;
    std::unique_ptr<WindowBackend> backend;
};

// The floor actually used: never longer than one refresh period of a display that
// reports its rate (rounded up), so a fast display paces frames itself; a rate of 0 or
// less (unknown, as on virtual displays) keeps the configured floor.
int64_t frame_floor_ns(int64_t configured_ns, int refresh_hz);

// Opens the window and polls its first input. On failure returns null and sets error. From then
// on SIGHUP closes the window, as SIGINT and SIGTERM do through SDL (unless it was ignored).
std::unique_ptr<Window> open_window(const WindowConfig& cfg, std::string& error);

// Ends the frame: draws ui.dl, presents, waits out the frame floor, then starts the next
// frame (empty draw list, fresh input, window size and frame time). A mode that runs its
// own frames (network play, spectating) calls this in its own loop.
void next_frame(Window& win);

// Pixels of a frame, top row first, 4 bytes per pixel (r, g, b, a).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};
Color8 pixel_at(const Image& img, int x, int y);

// Draws ui.dl without presenting it and reads the result back (physical pixels).
Image capture_frame(Window& win);

// Events queued for the next next_frame(), as if they came from the user.
void inject_key(Window& win, Key key, bool down);
void inject_mouse_move(Window& win, float x, float y);
void inject_mouse_button(Window& win, MouseButton b, bool down);
void inject_wheel(Window& win, float dx, float dy);
void inject_text(Window& win, std::string_view utf8);
void inject_close(Window& win);

// "own" for our rasteriser, else the SDL renderer's name ("opengl", "software", ...).
std::string renderer_name(const Window& win);

}  // namespace quill
