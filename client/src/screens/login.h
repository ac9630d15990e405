// Sign-in screen: the first screen of a run and the one after logging out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/ui.h"

namespace quill {

struct LoginState {
    std::string email;
    std::string password;
    std::string status;
    bool remember_me = true;
    bool cache_checked = false;     // the cached sign-in has been tried
    bool password_focused = false;  // false: the e-mail box has the focus
};

struct LoginResult {
    struct Stay {};
    struct LoggedIn {
        std::string user_id;
        std::string display_name;
        std::optional<std::string> token;
        int64_t balance = 0;
    };
    using Variant = std::variant<Stay, LoggedIn>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, LoginResult>)
    LoginResult(T&& t) : v(std::forward<T>(t)) {}
};

// On the first frame signs in from "auth_cache.json" when it is usable (no request without a
// token); otherwise shows the form and signs in when it is submitted. Requests block the frame.
LoginResult update_login(LoginState& s, Ui& ui);

}  // namespace quill
