// Sign-in screen: the first screen of a run and the one after logging out.
#include "screens/login.h"

#include <string_view>

#include "ui/centred_text.h"
#include "ui/palette.h"
#include "ui/service_urls.h"
#include "ui/widgets.h"
#include "web/auth_cache.h"
#include "web/sign_in.h"

namespace quill {
namespace {

constexpr float BOX_W = 300.0f;
constexpr float BOX_H = 38.0f;
constexpr Color BOX_FILL{20.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f, 1.0f};
constexpr Color FOCUS_OUTLINE{1.0f, 1.0f, 0.3f, 1.0f};
constexpr Color STATUS_ERROR{220.0f / 255.0f, 120.0f / 255.0f, 120.0f / 255.0f, 1.0f};

LoginResult logged_in(SignedInAccount a) {
    return LoginResult::LoggedIn{std::move(a.user_id), std::move(a.display_name), std::move(a.token), a.balance};
}

void draw_text_box(Ui& ui, std::string_view label, std::string_view shown, bool focused, float x, float y) {
    draw_text(ui, label, x, y - 14.0f, 13.0f, TEXT_DIM);
    fill_rect(ui.dl, x, y, BOX_W, BOX_H, BOX_FILL);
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

}  // namespace

LoginResult update_login(LoginState& s, Ui& ui) {
    if (!s.cache_checked) {
        s.cache_checked = true;
        if (std::optional<SignedInAccount> a = sign_in_from_cache(AUTH_CACHE_FILE, api_url())) {
            return logged_in(std::move(*a));
        }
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
    if (clicked || enter) {
        s.status = "Signing in...";
        Result<SignedInAccount> a = sign_in_with_password(api_url(), s.email, s.password, s.remember_me, AUTH_CACHE_FILE);
        if (a) return logged_in(std::move(a).value());
        s.status = a.message();
    }

    if (!s.status.empty()) {
        draw_centred_text(ui, s.status, yr + 102.0f, 15.0f, s.status.starts_with("Signing") ? TEXT_DIM : STATUS_ERROR);
    }
    return LoginResult::Stay{};
}

}  // namespace quill
