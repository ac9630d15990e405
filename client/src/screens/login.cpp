// Sign-in screen: the first screen of a run and the one after logging out.
#include "screens/login.h"

#include <string_view>
#include <utility>

#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/service_urls.h"
#include "ui/widgets.h"
#include "web/auth_cache.h"

namespace quill {
namespace {

constexpr float BOX_W = 300.0f;
constexpr float BOX_H = 38.0f;
constexpr Color LOGIN_BOX_FILL{20.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f};
constexpr Color FOCUS_OUTLINE{1.0f, 1.0f, 0.3f, 1.0f};
constexpr Color STATUS_ERROR{220.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f};
constexpr std::string_view SIGNING_IN = "Signing in...";

LoginResult logged_in(SignedInAccount a) {
    return LoginResult::LoggedIn{std::move(a.user_id), std::move(a.display_name), std::move(a.token), a.balance};
}

void draw_text_box(Ui& ui, std::string_view label, std::string_view shown, bool focused, float x, float y) {
    draw_text(ui, label, x, y - 14.0f, 13.0f, TEXT_DIM);
    fill_rect(ui.dl, x, y, BOX_W, BOX_H, LOGIN_BOX_FILL);
    stroke_rect(ui.dl, x, y, BOX_W, BOX_H, 2.0f, focused ? FOCUS_OUTLINE : TEXT_DIM);
    draw_text(ui, shown, x + 10.0f, y + 26.0f, 18.0f, TEXT_LIGHT);
}

bool pressed_in(const Ui& ui, float x, float y, float w, float h) {
    return mouse_pressed(ui, MouseButton::Left) && mouse_in_rect(ui, x, y, w, h);
}

void type_into(std::string& box, const Ui& ui) {
    for (char32_t c : ui.input.chars_typed) {
        if (c >= 0x20 && c <= 0x7E) box += static_cast<char>(c);
    }
    if (key_repeated(ui.input, Key::Backspace) && !box.empty()) box.pop_back();
}

// A usable cache signs in at once without a token; with one, once its balance has come.
std::optional<LoginResult> sign_in_from_cache(LoginState& s) {
    std::optional<SignedInAccount> a = read_cached_account(AUTH_CACHE_FILE);
    if (!a) return std::nullopt;
    if (!a->token) return logged_in(std::move(*a));
    RequestAnswer<int64_t> balance =
        start_request<int64_t>([api = api_url(), token = *a->token] { return fetch_balance(api, token); },
                               RequestRoute::read_on(account_lane()));
    s.cached_sign_in = CachedSignIn{std::move(*a), std::move(balance)};
    s.status = SIGNING_IN;
    return std::nullopt;
}

// The sign-in on its way, once its answer has come: signed in, or the form with its status.
std::optional<LoginResult> take_sign_in(LoginState& s) {
    if (s.cached_sign_in) {
        std::optional<WebResult<int64_t>> balance = s.cached_sign_in->balance.take();
        if (!balance) return std::nullopt;
        SignedInAccount a = std::move(s.cached_sign_in->account);
        s.cached_sign_in.reset();
        a.balance = cached_balance(*balance);
        return logged_in(std::move(a));
    }
    std::optional<WebResult<SignInAnswer>> answer = take_answer(s.sign_in_request);
    if (!answer) return std::nullopt;
    // The cache file is written as "Remember me" stands now: it may have changed meanwhile.
    Result<SignedInAccount> a = signed_in_account(std::move(*answer), s.remember_me, AUTH_CACHE_FILE);
    if (a) return logged_in(std::move(a).value());
    s.status = a.message();
    return std::nullopt;
}

}  // namespace

LoginResult update_login(LoginState& s, Ui& ui) {
    // Taken before anything is sent, so an answer is always taken by a later frame than its own.
    if (std::optional<LoginResult> in = take_sign_in(s)) return std::move(*in);
    if (!s.cache_checked) {
        s.cache_checked = true;
        if (std::optional<LoginResult> in = sign_in_from_cache(s)) return std::move(*in);
    }

    clear_background(ui, MENU_BACKGROUND);
    const float h = ui.height;
    const float x = ui.width / 2.0f - 150.0f;
    draw_centred_text(ui, "QUILLROW", 0.18f * h, 48.0f, TEXT_LIGHT);
    draw_centred_text(ui, "Sign in to your account", 0.18f * h + 48.0f, 15.0f, TEXT_DIM);

    const float ye = 0.36f * h;
    const float yp = ye + 62.0f;
    draw_text_box(ui, "Email", s.email, !s.password_focused, x, ye);
    draw_text_box(ui, "Password", std::string(s.password.size(), '*'), s.password_focused, x, yp);
    if (pressed_in(ui, x, ye, BOX_W, BOX_H)) s.password_focused = false;
    if (pressed_in(ui, x, yp, BOX_W, BOX_H)) s.password_focused = true;
    if (key_pressed(ui, Key::Tab)) s.password_focused = !s.password_focused;
    type_into(s.password_focused ? s.password : s.email, ui);

    const float yr = yp + 52.0f;
    stroke_rect(ui.dl, x, yr, 16.0f, 16.0f, 1.5f, TEXT_DIM);
    if (s.remember_me) draw_text(ui, "x", x + 3.0f, yr + 13.0f, 16.0f, FOCUS_OUTLINE);
    draw_text(ui, "Remember me", x + 24.0f, yr + 13.0f, 14.0f, TEXT_DIM);
    if (pressed_in(ui, x, yr, 120.0f, 16.0f)) s.remember_me = !s.remember_me;

    const bool clicked = draw_menu_button(ui, "Sign In", x, yr + 36.0f, 300.0f, 50.0f);
    const bool enter = s.password_focused && (key_pressed(ui, Key::Enter) || key_pressed(ui, Key::KpEnter));
    if ((clicked || enter) && !s.cached_sign_in && !s.sign_in_request) {
        s.status = SIGNING_IN;
        s.sign_in_request = start_request<SignInAnswer>([api = api_url(), email = s.email, password = s.password] {
            return request_sign_in(api, email, password);
        }, RequestRoute::write_on(account_lane(), WhenDropped::Cancel, "sign-in"));
    }

    if (!s.status.empty()) {
        // A service's reason may be as long as a service text: cut to the status's box.
        draw_centred_text_within(ui, s.status, yr + 102.0f, 15.0f,
                                 s.status.starts_with("Signing") ? TEXT_DIM : STATUS_ERROR, LOGIN_STATUS_W);
    }
    return LoginResult::Stay{};
}

}  // namespace quill
