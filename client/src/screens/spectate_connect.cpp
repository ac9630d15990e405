// Live matches list: pick a match to spectate.
#include "screens/spectate_connect.h"

#include "ui/centred_text.h"
#include "ui/fit_text.h"
#include "ui/palette.h"
#include "ui/service_urls.h"
#include "ui/widgets.h"
#include "web/matchmaking_requests.h"

namespace quill {
namespace {

// Once the first list has loaded, a refresh is flagged each time the frame counter reaches a
// multiple of this while no request is out.
constexpr uint32_t REFRESH_FRAMES = 180;
constexpr Color CONNECT_CARD_FILL{18.0f / 255.0f, 22.0f / 255.0f, 34.0f / 255.0f, 1.0f};
constexpr Color CARD_OUTLINE{60.0f / 255.0f, 65.0f / 255.0f, 80.0f / 255.0f, 1.0f};
constexpr Color ERROR_TITLE{255.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr Color ERROR_TEXT{200.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr float CARD_TEXT_W = 360.0f;  // from the card's text to the Watch button
constexpr float ERROR_TEXT_W = 440.0f;

// Turns an answer into what the screen shows: a list becomes Loaded, a transport failure becomes
// an Error quoting its message behind a fixed prefix, and any other failure becomes an Error with
// its standard text.
SpectateScreenState shown_list(WebResult<std::vector<OrchestratorMatch>> list) {
    if (list) return SpectateScreenState::Loaded{std::move(list).value()};
    if (list.error().kind == WebFailure::Transport) {
        return SpectateScreenState::Error{"Could not reach orchestrator: " + list.message()};
    }
    return SpectateScreenState::Error{web_failure_text(list.error())};
}

// One card per match down to the window's bottom edge (the cards below it could never be seen
// or clicked); a Watch click ends the list at that card.
std::optional<SpectateConnectResult> draw_cards(Ui& ui, const std::vector<OrchestratorMatch>& matches, float y0) {
    // Cards are 480 x 64, centred and 72 px apart; at 800 px tall y0 is 192, so card i starts at
    // 214 + 72 i.
    const float cx = ui.width / 2.0f;
    draw_centred_text(ui, "LIVE GAMES", y0 + 4.0f, 14.0f, TEXT_DIM);
    for (size_t i = 0; i < matches.size(); ++i) {
        const OrchestratorMatch& m = matches[i];
        const float y = y0 + 22.0f + 72.0f * static_cast<float>(i);
        if (y >= ui.height) break;
        fill_rect(ui.dl, cx - 240.0f, y, 480.0f, 64.0f, CONNECT_CARD_FILL);
        stroke_rect(ui.dl, cx - 240.0f, y, 480.0f, 64.0f, 1.0f, CARD_OUTLINE);
        const std::string line = "Game " + std::to_string(i + 1) + "   " + std::to_string(m.human_count) +
                                 " humans  " + std::to_string(m.bot_count) + " bots";
        // Left of the Watch button: the service's counts and phase are cut to it.
        draw_text(ui, fit_text(ui.text, line, 16.0f, CARD_TEXT_W), cx - 228.0f, y + 22.0f, 16.0f, TEXT_LIGHT);
        draw_text(ui, fit_text(ui.text, m.phase, 13.0f, CARD_TEXT_W), cx - 228.0f, y + 46.0f, 13.0f, TEXT_DIM);
        // The Watch button sits at the card's right, 7 px below its top.
        if (draw_menu_button(ui, "Watch", cx + 140.0f, y + 7.0f, 90.0f, 50.0f)) {
            return SpectateConnectResult::Watch{m.spectator_ws_url, m.match_id};
        }
    }
    return std::nullopt;
}

}  // namespace

SpectateConnectResult update_spectate_connect(SpectateConnectState& s, Ui& ui) {
    clear_background(ui, MENU_BACKGROUND);
    const float w = ui.width;
    const float h = ui.height;
    const float y0 = 0.24f * h;
    draw_centred_text(ui, "SPECTATE", 0.14f * h, 36.0f, TEXT_LIGHT);

    // Counted before the refresh check, so the first frame is 1 and refreshes fall due on frames
    // 180, 360 and so on.
    s.frame_counter += 1;
    // Only a finished answer is taken. Success clears the back-off and failure lengthens it.
    // Either way the answer replaces what is shown, so a failed refresh replaces a loaded list
    // with its error; loaded, once set, stays set.
    if (std::optional<WebResult<std::vector<OrchestratorMatch>>> list = take_answer(s.list_request)) {
        if (list->ok()) {
            reset_backoff(s.retry);
        } else {
            back_off(s.retry);
        }
        s.screen = shown_list(std::move(*list));
        if (std::holds_alternative<SpectateScreenState::Loaded>(s.screen.v)) s.loaded = true;
    }
    // The back-off clock runs on frame time, so waits are measured in seconds of frames, not in
    // frame counts.
    pass_time(s.retry, ui.frame_time);
    // refresh_due stays set until a request can start, so a refresh that falls due during the
    // back-off is sent when the wait ends.
    if (s.frame_counter % REFRESH_FRAMES == 0 && !s.list_request) s.refresh_due = true;
    const bool waiting = !s.list_request && !may_retry(s.retry);
    // The player's own asking never waits for the back-off.
    if (waiting && std::holds_alternative<SpectateScreenState::Error>(s.screen.v) &&
        draw_menu_button(ui, "Retry now", w / 2.0f - 150.0f, y0 + 60.0f, 300.0f, 44.0f)) {
        reset_backoff(s.retry);
    }
    // Asks when no list has loaded yet or a refresh is due, with no request out and the wait over;
    // this is also how the first frame sends the first request.
    if ((!s.loaded || s.refresh_due) && !s.list_request && may_retry(s.retry)) {
        s.refresh_due = false;
        // The service URL is read now and copied into the request.
        s.list_request = start_request<std::vector<OrchestratorMatch>>(
            [mm = matchmaking_url()] { return fetch_live_matches(mm); }, RequestRoute::unordered_read());
    }

    if (std::holds_alternative<SpectateScreenState::Loading>(s.screen.v)) {
        draw_centred_text(ui, "Fetching games...", y0 + 20.0f, 16.0f, TEXT_DIM);
    } else if (const auto* loaded = std::get_if<SpectateScreenState::Loaded>(&s.screen.v)) {
        if (loaded->matches.empty()) {
            draw_centred_text(ui, "No games running — check back soon", y0 + 22.0f, 16.0f, TEXT_DIM);
        } else if (std::optional<SpectateConnectResult> watch = draw_cards(ui, loaded->matches, y0)) {
            // A Watch click returns at once, so that frame draws no Back button.
            return std::move(*watch);
        }
    } else if (const auto* error = std::get_if<SpectateScreenState::Error>(&s.screen.v)) {
        draw_text(ui, "Cannot reach orchestrator:", w / 2.0f - 180.0f, y0 + 16.0f, 16.0f, ERROR_TITLE);
        draw_text(ui, fit_text(ui.text, error->message, 13.0f, ERROR_TEXT_W), w / 2.0f - 220.0f, y0 + 38.0f, 13.0f,
                  ERROR_TEXT);
        // Under the error: while a request is out the screen says so; otherwise, while the wait
        // runs, it shows the back-off's own text.
        if (s.list_request) {
            draw_text(ui, "asking again...", w / 2.0f - 220.0f, y0 + 54.0f, 13.0f, TEXT_DIM);
        } else if (!may_retry(s.retry)) {
            draw_text(ui, retry_text(s.retry), w / 2.0f - 220.0f, y0 + 54.0f, 13.0f, TEXT_DIM);
        }
    }

    // Escape leaves from any state, even with a request out.
    if (draw_menu_button(ui, "Back", w / 2.0f - 150.0f, 0.9f * h, 300.0f, 50.0f) || key_pressed(ui, Key::Escape)) {
        return SpectateConnectResult::Back{};
    }
    return SpectateConnectResult::Stay{};
}

}  // namespace quill
