// The game's one window: open it, present each frame and collect the next frame's input.
#include "platform/window.h"

#include <SDL.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/diagnostics.h"
#include "core/f32.h"
#include "platform/raster.h"

namespace quill {

// Vertex must match SDL_Vertex byte for byte, because render_accelerated hands the mesh's vertex
// array to SDL_RenderGeometry through a reinterpret_cast instead of converting it.
static_assert(sizeof(Vertex) == sizeof(SDL_Vertex));
static_assert(offsetof(Vertex, x) == offsetof(SDL_Vertex, position));
static_assert(offsetof(Vertex, color) == offsetof(SDL_Vertex, color));
static_assert(offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

using Clock = std::chrono::steady_clock;

// SDL state behind a Window. Exactly one drawing path is live: `renderer` when software is false,
// or `fb` (our rasteriser) presented through the window surface when it is true.
struct WindowBackend {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // accelerated path only
    bool software = false;             // our rasteriser into the window surface
    Framebuffer fb;
    Mesh mesh;  // accelerated path: the frame's triangles
    // What is on screen, so an unchanged frame (an idle menu) is not drawn again.
    DrawList shown;
    uint32_t shown_generation = 0;
    int shown_width = -1, shown_height = -1;
    // Set by expose and resize events and by capture_frame; forces present to draw even when the
    // draw list matches `shown`.
    bool must_redraw = true;
    // Indexed by atlas page number; built for the TextCache generation held in text_generation and
    // dropped together when that generation changes.
    std::vector<SDL_Texture*> page_textures;
    uint32_t text_generation = 0;
    bool exit_on_close = true;
    // Runs just before std::exit when a close ends the process.
    void (*before_exit_on_close)() = nullptr;
    // next_frame sleeps until at least this long has passed since frame_mark; open_window lowers
    // it to the display's refresh period.
    int64_t min_frame_ns = 0;
    Clock::time_point opened;
    Clock::time_point frame_mark;  // when the current frame began
    float injected_x = 0.0f;       // cursor of injected events, for the button events after them
    float injected_y = 0.0f;

    // Textures belong to the renderer, so they are destroyed first, then the renderer, then the
    // window, and only then the video subsystem.
    ~WindowBackend() {
        drop_textures();
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void drop_textures() {
        for (SDL_Texture* t : page_textures) {
            if (t != nullptr) SDL_DestroyTexture(t);
        }
        page_textures.clear();
    }
};

namespace {

// Contiguous scancode ranges map by offset, e.g. SDL_SCANCODE_C (A + 2) gives Key::A + 2; this
// relies on Key listing each range's members consecutively in the same order. The 0 keys are
// handled in the switch, since the ranges start at 1. Scancodes not listed give Key::Unknown.
Key key_from_scancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    }
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (sc - SDL_SCANCODE_1));
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    }
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) {
        return static_cast<Key>(static_cast<int>(Key::F13) + (sc - SDL_SCANCODE_F13));
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        return static_cast<Key>(static_cast<int>(Key::Kp1) + (sc - SDL_SCANCODE_KP_1));
    }
    switch (sc) {
        case SDL_SCANCODE_0: return Key::Digit0;
        case SDL_SCANCODE_APOSTROPHE: return Key::Apostrophe;
        case SDL_SCANCODE_COMMA: return Key::Comma;
        case SDL_SCANCODE_MINUS: return Key::Minus;
        case SDL_SCANCODE_PERIOD: return Key::Period;
        case SDL_SCANCODE_SLASH: return Key::Slash;
        case SDL_SCANCODE_SEMICOLON: return Key::Semicolon;
        case SDL_SCANCODE_EQUALS: return Key::Equal;
        case SDL_SCANCODE_LEFTBRACKET: return Key::LeftBracket;
        case SDL_SCANCODE_BACKSLASH: return Key::Backslash;
        case SDL_SCANCODE_RIGHTBRACKET: return Key::RightBracket;
        case SDL_SCANCODE_GRAVE: return Key::GraveAccent;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_RETURN: return Key::Enter;
        case SDL_SCANCODE_TAB: return Key::Tab;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_INSERT: return Key::Insert;
        case SDL_SCANCODE_DELETE: return Key::Delete;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_HOME: return Key::Home;
        case SDL_SCANCODE_END: return Key::End;
        case SDL_SCANCODE_PAGEUP: return Key::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return Key::PageDown;
        case SDL_SCANCODE_KP_0: return Key::Kp0;
        case SDL_SCANCODE_KP_PERIOD: return Key::KpDecimal;
        case SDL_SCANCODE_KP_DIVIDE: return Key::KpDivide;
        case SDL_SCANCODE_KP_MULTIPLY: return Key::KpMultiply;
        case SDL_SCANCODE_KP_MINUS: return Key::KpSubtract;
        case SDL_SCANCODE_KP_PLUS: return Key::KpAdd;
        case SDL_SCANCODE_KP_EQUALS: return Key::KpEqual;
        case SDL_SCANCODE_KP_ENTER: return Key::KpEnter;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT: return Key::RightShift;
        case SDL_SCANCODE_LCTRL: return Key::LeftControl;
        case SDL_SCANCODE_RCTRL: return Key::RightControl;
        case SDL_SCANCODE_LALT: return Key::LeftAlt;
        case SDL_SCANCODE_RALT: return Key::RightAlt;
        case SDL_SCANCODE_LGUI: return Key::LeftSuper;
        case SDL_SCANCODE_RGUI: return Key::RightSuper;
        case SDL_SCANCODE_CAPSLOCK: return Key::CapsLock;
        case SDL_SCANCODE_NUMLOCKCLEAR: return Key::NumLock;
        case SDL_SCANCODE_SCROLLLOCK: return Key::ScrollLock;
        case SDL_SCANCODE_PRINTSCREEN: return Key::PrintScreen;
        case SDL_SCANCODE_PAUSE: return Key::Pause;
        case SDL_SCANCODE_APPLICATION: return Key::Menu;
        case SDL_SCANCODE_NONUSBACKSLASH: return Key::World1;
        case SDL_SCANCODE_NONUSHASH: return Key::World2;
        case SDL_SCANCODE_AC_BACK: return Key::Back;
        default: return Key::Unknown;
    }
}

// Linear search over every scancode through key_from_scancode, returning the first that maps to
// key; Key::Unknown therefore maps to scancode 0. Used only when injecting keys.
SDL_Scancode scancode_from_key(Key key) {
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (key_from_scancode(static_cast<SDL_Scancode>(sc)) == key) return static_cast<SDL_Scancode>(sc);
    }
    return SDL_SCANCODE_UNKNOWN;
}

// Buttons other than left, right and middle give nullopt and handle_event ignores them.
std::optional<MouseButton> button_from_sdl(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        default: return std::nullopt;
    }
}

// The final return is reached only with a MouseButton value outside the enumerators.
uint8_t button_to_sdl(MouseButton b) {
    switch (b) {
        case MouseButton::Left: return SDL_BUTTON_LEFT;
        case MouseButton::Right: return SDL_BUTTON_RIGHT;
        case MouseButton::Middle: return SDL_BUTTON_MIDDLE;
    }
    return SDL_BUTTON_LEFT;
}

// With exit_on_close off, a close only sets close_requested and the caller's loop must act on it;
// otherwise the hook runs and the process ends here without returning.
void end_process_on_close(Window& win) {
    if (!win.backend->exit_on_close) return;
    if (win.backend->before_exit_on_close) win.backend->before_exit_on_close();
    std::exit(0);
}

// Turns one SDL event into state in the frame's Input. A close sets close_requested before
// end_process_on_close, which may not return.
void handle_event(Window& win, const SDL_Event& e) {
    Input& in = win.ui.input;
    switch (e.type) {
        case SDL_QUIT:
            win.close_requested = true;
            end_process_on_close(win);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                win.close_requested = true;
                end_process_on_close(win);
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                       e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The window's contents may have been lost or resized, so the next present must
                // draw even an unchanged draw list.
                win.backend->must_redraw = true;
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                release_all(in);  // releases that happen elsewhere are never seen
            }
            break;
        case SDL_KEYDOWN:
            // The repeat flag goes along so Input can tell auto-repeat from a fresh press.
            press_key(in, key_from_scancode(e.key.keysym.scancode), e.key.repeat != 0);
            break;
        case SDL_KEYUP:
            release_key(in, key_from_scancode(e.key.keysym.scancode));
            break;
        case SDL_TEXTINPUT: {
            // Appended rather than assigned, so several text events in one frame all reach the
            // screen in order; invalid bytes arrive as U+FFFD.
            const std::u32string chars = decode_utf8(e.text.text);
            in.chars_typed += chars;
            break;
        }
        case SDL_MOUSEMOTION:
            in.mouse_x = static_cast<float>(e.motion.x);
            in.mouse_y = static_cast<float>(e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Button events carry their own position; taking it here means a click lands at the
            // right place even with no motion event before it.
            in.mouse_x = static_cast<float>(e.button.x);
            in.mouse_y = static_cast<float>(e.button.y);
            const auto b = button_from_sdl(e.button.button);
            if (!b) break;
            if (e.type == SDL_MOUSEBUTTONDOWN) press_button(in, *b);
            else release_button(in, *b);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // With flipped (natural) scrolling SDL reports the opposite sign, so it is negated
            // back. Deltas are summed over all wheel events handled in the poll.
            const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            in.wheel_x += e.wheel.preciseX * flip;
            in.wheel_y += e.wheel.preciseY * flip;
            break;
        }
        default:
            break;
    }
}

// The terminal closing (SIGHUP) takes the window close's way out, as SIGINT and SIGTERM do through
// SDL: its default action would end the process at once and leave the bots running. The handler
// only sets a flag; the next poll turns it into SDL's quit event.
volatile std::sig_atomic_t HANGUP_SEEN = 0;

// Only stores the flag, which is what may be done from a signal handler.
void note_hangup(int) { HANGUP_SEEN = 1; }

// A program started with SIGHUP ignored (nohup) keeps it ignored.
void take_hangup_as_close() {
    // Reads the current disposition first so an ignored SIGHUP stays ignored. SA_RESTART lets
    // system calls interrupted by the signal resume instead of failing with EINTR.
    struct sigaction was {};
    if (sigaction(SIGHUP, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = note_hangup;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    (void)sigaction(SIGHUP, &sa, nullptr);
}

// The input frame begins before events are drained, so each event is counted in this frame. A
// pending hangup is pushed as SDL_QUIT before the drain, so it is handled in this same poll.
void poll_events(Window& win) {
    begin_input_frame(win.ui.input);
    SDL_Event e;
    if (HANGUP_SEEN != 0) {
        HANGUP_SEEN = 0;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    while (SDL_PollEvent(&e) != 0) handle_event(win, e);
}

// Window size in logical pixels and the scale to the renderer's physical pixels.
void update_size(Window& win) {
    // Logical size from the window, physical size from the surface or renderer: 1200x800 logical
    // on a 2x display gives 2400x1600 and sx = 2. A zero size (e.g. minimised) returns early,
    // keeping the previous size and avoiding a division by zero. Only sx sets the text scale.
    WindowBackend& b = *win.backend;
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(b.window, &w, &h);
    if (b.software) {
        SDL_GetWindowSizeInPixels(b.window, &pw, &ph);
    } else {
        SDL_GetRendererOutputSize(b.renderer, &pw, &ph);
    }
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return;
    win.ui.width = static_cast<float>(w);
    win.ui.height = static_cast<float>(h);
    const float sx = static_cast<float>(pw) / static_cast<float>(w);
    const float sy = static_cast<float>(ph) / static_cast<float>(h);
    if (b.software) {
        if (b.fb.width != pw || b.fb.height != ph) resize_framebuffer(b.fb, pw, ph);
    } else {
        SDL_RenderSetScale(b.renderer, sx, sy);
    }
    set_text_dpi_scale(win.ui.text, sx);
}

// Textures are made lazily per atlas page. A generation change first drops them all, since page
// numbers may then name different pixels. A new texture marks its page dirty so it gets its first
// upload; after that only pages changed since the last upload are sent again, at 4 bytes per
// pixel. Returns null when the texture cannot be made.
SDL_Texture* page_texture(WindowBackend& b, TextCache& tc, std::size_t i) {
    if (b.text_generation != tc.generation) {
        b.drop_textures();
        b.text_generation = tc.generation;
    }
    if (b.page_textures.size() < tc.pages.size()) b.page_textures.resize(tc.pages.size(), nullptr);
    GlyphAtlasPage& p = tc.pages[i];
    SDL_Texture*& t = b.page_textures[i];
    if (t == nullptr) {
        t = SDL_CreateTexture(b.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, p.width, p.height);
        if (t == nullptr) return nullptr;
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        p.dirty = true;
    }
    if (p.dirty) {
        SDL_UpdateTexture(t, nullptr, p.pixels.data(), p.width * 4);
        p.dirty = false;
    }
    return t;
}

// The text cache's DPI scale also serves as the software rasteriser's logical-to-physical scale.
float scale_of(const Window& win) { return win.ui.text.dpi_scale; }

// Clears with blending off so the background colour, alpha included, is written as is, then turns
// blending on for the geometry. Commands with no indices are skipped, and so are those whose page
// texture cannot be made, rather than drawing them untextured.
void render_accelerated(Window& win) {
    WindowBackend& b = *win.backend;
    const DrawList& dl = win.ui.dl;
    build_mesh(dl, b.mesh);
    const Mesh& mesh = b.mesh;
    const Color8 bg = to_color8(dl.clear_color);
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(b.renderer, bg.r, bg.g, bg.b, bg.a);
    SDL_RenderClear(b.renderer);
    SDL_SetRenderDrawBlendMode(b.renderer, SDL_BLENDMODE_BLEND);
    const auto* verts = reinterpret_cast<const SDL_Vertex*>(mesh.vertices.data());
    for (const DrawCmd& cmd : mesh.cmds) {
        if (cmd.idx_count == 0) continue;
        SDL_Texture* tex = nullptr;
        if (cmd.texture != NO_TEXTURE) {
            tex = page_texture(b, win.ui.text, static_cast<std::size_t>(cmd.texture));
            if (tex == nullptr) continue;
        }
        SDL_RenderGeometry(b.renderer, tex, verts + cmd.vtx_offset, static_cast<int>(cmd.vtx_count),
                           mesh.indices.data() + cmd.idx_offset, static_cast<int>(cmd.idx_count));
    }
}

void render(Window& win) {
    WindowBackend& b = *win.backend;
    if (b.software) {
        rasterize(b.fb, win.ui.dl, win.ui.text.pages, scale_of(win));
    } else {
        render_accelerated(win);
    }
}

// Compares the shapes byte for byte with memcmp. The size is taken from fb, which only the
// software path resizes; in the accelerated path a resize reaches this test through must_redraw
// instead.
bool same_frame(const WindowBackend& b, const Window& win) {
    const DrawList& a = b.shown;
    const DrawList& n = win.ui.dl;
    auto same_bytes = [](const auto& x, const auto& y) {
        return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(x[0])) == 0);
    };
    return !b.must_redraw && b.shown_generation == win.ui.text.generation && b.shown_width == b.fb.width &&
           b.shown_height == b.fb.height && std::memcmp(&a.clear_color, &n.clear_color, sizeof(Color)) == 0 &&
           same_bytes(a.shapes, n.shapes);
}

// Copies the framebuffer into the window surface and shows it.
void present_software(WindowBackend& b) {
    SDL_Surface* surf = SDL_GetWindowSurface(b.window);
    if (surf == nullptr) return;
    const int w = std::min(surf->w, b.fb.width);
    const int h = std::min(surf->h, b.fb.height);
    if (w > 0 && h > 0) {
        SDL_LockSurface(surf);
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_ARGB8888, b.fb.pixels.data(), b.fb.width * 4, surf->format->format,
                          surf->pixels, surf->pitch);
        SDL_UnlockSurface(surf);
    }
    SDL_UpdateWindowSurface(b.window);
}

// An unchanged frame skips both the drawing and the present call. After drawing, the whole shape
// list is copied into `shown` for the next comparison.
void present(Window& win) {
    WindowBackend& b = *win.backend;
    if (same_frame(b, win)) return;
    render(win);
    if (b.software) {
        present_software(b);
    } else {
        SDL_RenderPresent(b.renderer);
    }
    b.shown.clear_color = win.ui.dl.clear_color;
    b.shown.shapes = win.ui.dl.shapes;
    b.shown_generation = win.ui.text.generation;
    b.shown_width = b.fb.width;
    b.shown_height = b.fb.height;
    b.must_redraw = false;
}

// SDL_PushEvent takes a non-const pointer, so a local copy is pushed.
void push(const SDL_Event& e) {
    SDL_Event copy = e;
    SDL_PushEvent(&copy);
}

}  // namespace

// Our rasteriser unless a GPU renderer is wanted: SDL's software geometry is far too slow,
// and on machines without a GPU the "accelerated" renderer is a CPU emulation of one.
static bool use_software_rasteriser(const WindowConfig& cfg) {
    // Precedence: explicit config, then headless, then the QUILLROW_RENDERER variable ("software"
    // or "gpu"; any other value is ignored), then the platform default: the GPU renderer on Apple,
    // our own elsewhere.
    if (cfg.rasteriser != Rasteriser::Auto) return cfg.rasteriser == Rasteriser::Own;
    if (cfg.headless) return true;
    const char* env = std::getenv("QUILLROW_RENDERER");
    if (env != nullptr && std::string_view(env) == "software") return true;
    if (env != nullptr && std::string_view(env) == "gpu") return false;
#ifdef __APPLE__
    return false;
#else
    return true;
#endif
}

// Rounds the period up: 60 Hz gives 16,666,667 ns. The smaller of that and the configured floor
// wins, so a floor longer than one refresh is cut to it; an unknown rate (0 or less) keeps the
// configured value.
int64_t frame_floor_ns(int64_t configured_ns, int refresh_hz) {
    if (refresh_hz <= 0) return configured_ns;
    const int64_t period_ns = (1'000'000'000 + refresh_hz - 1) / refresh_hz;
    return std::min(configured_ns, period_ns);
}

Window::Window() = default;
Window::~Window() = default;

namespace {

// SDL's own messages, as SDL writes them, through the writer that never waits on standard error.
void sdl_log_line(void*, int, SDL_LogPriority priority, const char* message) {
    // SDL's priorities start at 1 (verbose), so slot 0 is blank; an index past the table also gets
    // an empty prefix.
    static constexpr const char* PREFIXES[] = {"", "VERBOSE", "DEBUG", "INFO", "WARN", "ERROR", "CRITICAL"};
    const size_t p = static_cast<size_t>(priority);
    diag_printf("%s: %s\n", p < std::size(PREFIXES) ? PREFIXES[p] : "", message);
}

}  // namespace

// The log writer and hints are set before the video subsystem starts, as SDL reads driver hints at
// that point. Once the Window exists, an early return destroys it and its backend, which also
// quits the video subsystem.
std::unique_ptr<Window> open_window(const WindowConfig& cfg, std::string& error) {
    SDL_LogSetOutputFunction(sdl_log_line, nullptr);
    if (cfg.headless) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");  // when SDL's renderer is asked for
    }
    // Our frames go straight into the window's own pixel buffer (XShm on X11), not through
    // a GL texture, which on machines without a GPU costs several emulated-GPU threads.
    if (use_software_rasteriser(cfg)) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot start video: ") + SDL_GetError();
        return nullptr;
    }
    // With no display to reach, SDL falls back to a driver without a screen on its own: the
    // program would run with a window nobody sees. Only a headless window, or a driver the user
    // named, may be one.
    const char* named = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool screenless =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!cfg.headless && screenless && (named == nullptr || *named == '\0')) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "cannot open window: no display to show it on";
        return nullptr;
    }
    auto win = std::make_unique<Window>();
    win->backend = std::make_unique<WindowBackend>();
    WindowBackend& b = *win->backend;
    b.exit_on_close = cfg.exit_on_close;
    b.before_exit_on_close = cfg.before_exit_on_close;
    b.min_frame_ns = cfg.min_frame_ns;
    // SIGHUP is taken only once the window exists, since it is turned into the window's close.
    take_hangup_as_close();

    Uint32 flags = SDL_WINDOW_SHOWN;
    if (cfg.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (cfg.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    b.window = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cfg.width,
                                cfg.height, flags);
    if (b.window == nullptr) {
        error = std::string("cannot open window: ") + SDL_GetError();
        return nullptr;
    }
    b.software = use_software_rasteriser(cfg);
    if (!b.software) {
        // A headless window asks for neither acceleration nor vsync.
        Uint32 rflags = cfg.headless ? 0 : SDL_RENDERER_ACCELERATED;
        if (cfg.vsync && !cfg.headless) rflags |= SDL_RENDERER_PRESENTVSYNC;
        b.renderer = SDL_CreateRenderer(b.window, -1, rflags);
        // If no renderer can be made, drawing falls back to our own rasteriser.
        b.software = b.renderer == nullptr;  // no GPU: fall back to our own
    }
    // The software path draws through the window surface, so without one the window is unusable.
    if (b.software && SDL_GetWindowSurface(b.window) == nullptr) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_DisplayMode mode{};
    // A failed display-index lookup (negative) falls back to display 0.
    if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(b.window)), &mode) == 0) {
        b.min_frame_ns = frame_floor_ns(b.min_frame_ns, mode.refresh_rate);
    }
    // Without this SDL sends no text events and text fields get no characters.
    SDL_StartTextInput();
    b.opened = Clock::now();
    b.frame_mark = b.opened;
    // Size and input are read once here, so the first frame starts with a real window size and any
    // pending events.
    update_size(*win);
    poll_events(*win);
    return win;
}

// Order matters: the frame just built is presented, then pacing and timing, then the glyph trim
// (between frames, once the pages this frame used are on screen), then the draw list is reset and
// the next frame's input and size are read. With a 16,666,667 ns floor and 5 ms spent, it sleeps
// about 11.7 ms.
void next_frame(Window& win) {
    WindowBackend& b = *win.backend;
    present(win);

    Clock::time_point now = Clock::now();
    const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(now - b.frame_mark).count();
    if (spent < b.min_frame_ns) {
        std::this_thread::sleep_for(std::chrono::nanoseconds(b.min_frame_ns - spent));
        now = Clock::now();
    }
    // Measured after the sleep, so frame_time includes it.
    win.ui.frame_time = std::chrono::duration<float>(now - b.frame_mark).count();
    win.ui.elapsed = std::chrono::duration<double>(now - b.opened).count();
    b.frame_mark = now;

    trim_text_cache(win.ui.text);
    reset_draw_list(win.ui.dl);
    poll_events(win);
    update_size(win);
}

// Out-of-range pixels read as a zeroed Color8. Four bytes per pixel in row order: x = 2, y = 1 in
// a 10-pixel-wide image starts at byte (1 * 10 + 2) * 4 = 48.
Color8 pixel_at(const Image& img, int x, int y) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) return Color8{};
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) +
                           static_cast<std::size_t>(x)) * 4;
    return Color8{img.rgba[i], img.rgba[i + 1], img.rgba[i + 2], img.rgba[i + 3]};
}

// Draws the current draw list again, independently of present, and returns it as RGBA bytes in
// physical pixels.
Image capture_frame(Window& win) {
    WindowBackend& b = *win.backend;
    render(win);
    b.must_redraw = true;  // what is on screen is no longer what `shown` says
    Image img;
    if (b.software) {
        img.width = b.fb.width;
        img.height = b.fb.height;
        img.rgba.resize(b.fb.pixels.size() * 4);
        SDL_ConvertPixels(img.width, img.height, SDL_PIXELFORMAT_ARGB8888, b.fb.pixels.data(), img.width * 4,
                          SDL_PIXELFORMAT_ABGR8888, img.rgba.data(), img.width * 4);
        return img;
    }
    SDL_GetRendererOutputSize(b.renderer, &img.width, &img.height);
    img.rgba.resize(static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height) * 4);
    // RenderReadPixels ignores the draw scale: the whole output in physical pixels.
    if (SDL_RenderReadPixels(b.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, img.rgba.data(), img.width * 4) != 0) {
        // A failed read returns an empty 0x0 image.
        img = Image{};
    }
    return img;
}

// Injected events go through the SDL queue and handle_event on the next poll, like real input.
void inject_key(Window& win, Key key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = SDL_GetWindowID(win.backend->window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode_from_key(key);
    push(e);
}

// The position is kept so a later inject_mouse_button clicks where the cursor was last moved.
void inject_mouse_move(Window& win, float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(win.backend->window);
    e.motion.x = sat_cast<Sint32>(x);
    e.motion.y = sat_cast<Sint32>(y);
    win.backend->injected_x = x;
    win.backend->injected_y = y;
    push(e);
}

void inject_mouse_button(Window& win, MouseButton b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(win.backend->window);
    e.button.button = button_to_sdl(b);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = sat_cast<Sint32>(win.backend->injected_x);
    e.button.y = sat_cast<Sint32>(win.backend->injected_y);
    push(e);
}

// Both the precise and whole-number deltas are set; handle_event reads only the precise ones.
void inject_wheel(Window& win, float dx, float dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(win.backend->window);
    e.wheel.preciseX = dx;
    e.wheel.preciseY = dy;
    e.wheel.x = sat_cast<Sint32>(dx);
    e.wheel.y = sat_cast<Sint32>(dy);
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

// Text longer than the event's fixed buffer, less the terminator, is cut there; a cut inside a
// multi-byte character decodes as U+FFFD.
void inject_text(Window& win, std::string_view utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = SDL_GetWindowID(win.backend->window);
    const std::size_t n = std::min(utf8.size(), sizeof(e.text.text) - 1);
    std::memcpy(e.text.text, utf8.data(), n);
    e.text.text[n] = '\0';
    push(e);
}

// SDL_QUIT is not tied to a window, so win is unused; it is handled like a real close and may end
// the process when exit_on_close is set.
void inject_close(Window& win) {
    (void)win;
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}

// "own" for our rasteriser; an empty string when SDL cannot report the renderer.
std::string renderer_name(const Window& win) {
    if (win.backend->software) return "own";
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(win.backend->renderer, &info) != 0) return {};
    return info.name;
}

}  // namespace quill
