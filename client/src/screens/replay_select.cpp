// Replay list screen and the discovery of replay files.
#include "screens/replay_select.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/diagnostics.h"
#include "screens/app_state.h"
#include "screens/list_screen.h"
#include "spectator/panel_text.h"
#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/player_labels.h"
#include "web/service_text.h"

namespace quill {
namespace {

// The rows begin at y 80, 36 pixels apart. Each is filled 34 tall, leaving a 2-pixel gap.
constexpr float REPLAY_LIST_TOP = 80.0f;
constexpr float REPLAY_ROW_H = 36.0f;

constexpr Color REPLAY_REFUSAL_RED = rgb255(255, 80, 80);
// The status strip is drawn along the bottom of the window.
constexpr float REPLAY_STATUS_H = 30.0f;

// The text with its control characters (a line end in a file name, say) made spaces.
std::string one_line(std::string text) {
    for (char& c : text) {
        // Bytes 0x80 and up are kept, so multi-byte UTF-8 characters come through intact.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text;
}

void refuse(ReplaySelectState& s, const std::string& path, const std::string& reason) {
    const std::string why = one_line(service_text(reason));  // loader errors may quote the file
    diag_printf("[Replay] Cannot open %s: %s\n", one_line(path).c_str(), why.c_str());
    // The refusal stays in the status strip until start_loading clears it at the next load.
    s.refusal = "Cannot open " + replay_row_label(path) + ": " + why;
}

void start_loading(ReplaySelectState& s, const std::string& path) {
    s.refusal.clear();
    try {
        // The ReplayLoad constructor starts the thread. A std::system_error thrown there becomes a
        // refusal instead of leaving the frame.
        s.loading = std::make_unique<ReplayLoad>(path);
    } catch (const std::system_error& e) {
        refuse(s, path, std::string("cannot start reading: ") + e.what());
    }
}

// The load's outcome once it is there: the playback, or the refusal noted.
std::optional<AppState> take_loaded(ReplaySelectState& s) {
    if (!s.loading) return std::nullopt;
    std::optional<Result<ReplayState>> outcome = s.loading->take();
    // There is nothing while the thread is still reading.
    if (!outcome) return std::nullopt;
    // The path is copied before reset, since reset destroys the ReplayLoad that owns it.
    const std::string path = s.loading->path();
    s.loading.reset();
    // On success the screen switches to the playback this frame.
    if (*outcome) return AppState::Replay{std::move(**outcome)};
    refuse(s, path, outcome->message());
    return std::nullopt;
}

std::string scanning_text(const ReplayScan& scan) {
    return "Scanning replays... " + std::to_string(scan.files_seen()) + " files";
}

// The search's list once it is over.
void take_scanned(ReplaySelectState& s) {
    if (!s.scan) return;
    std::optional<ReplayList> list = s.scan->take();
    if (!list) return;
    // Dropping the finished scan takes the scanning text out of the status strip.
    s.scan.reset();
    s.paths = std::move(list->paths);
    // found can exceed the kept paths, and draw_status then names both counts.
    s.found = list->found;
}

// Under the list: what is being read, why the last file was refused, the search under way, or
// how many files the list leaves out.
void draw_status(const ReplaySelectState& s, Ui& ui) {
    std::string text;
    Color colour = TEXT_DIM;
    // Only one line is shown: a load under way first, then a refusal, then the search, then the
    // left-out count.
    if (s.loading) {
        text = "Loading " + replay_row_label(s.loading->path()) + "...";
    } else if (!s.refusal.empty()) {
        text = s.refusal;
        colour = REPLAY_REFUSAL_RED;
    } else if (s.scan) {
        text = scanning_text(*s.scan);
    } else if (s.found > s.paths.size()) {
        text = "Showing the newest " + std::to_string(s.paths.size()) + " of " + std::to_string(s.found) + " replays";
    } else {
        return;
    }
    // The strip is painted over any list rows beneath it, and the text is cut to the window width
    // less 40.
    fill_rect(ui.dl, 0.0f, ui.height - REPLAY_STATUS_H, ui.width, REPLAY_STATUS_H, MENU_BACKGROUND);
    draw_centred_text(ui, fit_text(ui.text, text, 16.0f, ui.width - 40.0f), ui.height - 10.0f, 16.0f, colour);
}

}  // namespace

std::vector<std::string> discover_replays() {
    std::vector<std::filesystem::path> folders;
    // Each name in REPLAY_FOLDERS becomes a folder passed to find_replays.
    for (const char* f : REPLAY_FOLDERS) folders.emplace_back(f);
    return find_replays(folders);
}

ReplaySelectState open_replay_select() {
    ReplaySelectState s;
    // The search starts as the screen opens, so the first frame can already show its progress.
    s.scan = start_replay_scan();
    return s;
}

ReplayState open_replay_state(ReplayData replay) {
    ReplayState s;
    s.game = rebuild_replay_match(replay);
    s.labels = collect_player_labels(0, s.game.num_players);
    // The replay is moved in last, after rebuild_replay_match and collect_player_labels have used
    // it.
    s.replay = std::move(replay);
    return s;
}

std::optional<AppState> update_replay_select(ReplaySelectState& s, Ui& ui) {
    const float sw = ui.width;
    const float sh = ui.height;
    switch (draw_list_screen_top(ui, "SELECT REPLAY")) {
        case ListScreenAction::Back: return AppState::MainMenu{};
        // Refresh replaces any running scan with a new one.
        case ListScreenAction::Refresh: s.scan = start_replay_scan(); break;
        case ListScreenAction::None: break;
    }

    // A finished load is checked first, so an accepted playback ends the list before anything else
    // is drawn.
    if (std::optional<AppState> next = take_loaded(s)) return next;
    take_scanned(s);

    if (s.paths.empty()) {
        // While the first search runs, only its progress is drawn, with no status strip.
        if (s.scan) {
            draw_centred_text(ui, scanning_text(*s.scan), sh / 2.0f, 18.0f, TEXT_DIM);
            return std::nullopt;
        }
        // With the search over and nothing found, the status can still show a refusal.
        draw_centred_text(ui, "No replays found in quillrow-training/replays/", sh / 2.0f, 18.0f, TEXT_DIM);
        draw_status(s, ui);
        return std::nullopt;
    }
    const ScrollList list = scroll_list(ui, s.scroll, s.paths.size(), REPLAY_LIST_TOP, REPLAY_ROW_H);
    const float x0 = sw / 2.0f - 0.4f * sw;
    const RowSpan rows = rows_in_view(list, s.paths.size());
    // Only the rows in view are drawn and can be clicked.
    for (size_t i = rows.first; i < rows.end; ++i) {
        const float y = row_y(list, i);
        const bool over = mouse_in_rect(ui, x0, y, 0.8f * sw, REPLAY_ROW_H);
        fill_rect(ui.dl, x0, y, 0.8f * sw, 34.0f, over ? BUTTON_FILL_HOVER : BUTTON_FILL);
        draw_text(ui, replay_row_label(s.paths[i]), x0 + 8.0f, y + 22.0f, 16.0f, TEXT_LIGHT);
        // Clicks are ignored while a load runs, so at most one load exists at a time.
        if (over && !s.loading && mouse_pressed(ui, MouseButton::Left)) start_loading(s, s.paths[i]);
    }
    // The status is drawn last, on top of the list.
    draw_status(s, ui);
    return std::nullopt;
}

}  // namespace quill
