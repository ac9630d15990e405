// Sign-in screen: the first screen of a run and the one after logging out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "platform/ui.h"
#include "web/request_thread.h"
#include "web/sign_in.h"

namespace quill {

// The status line's box, centred under the form: a service's reason is cut to it with "...".
inline constexpr float LOGIN_STATUS_W = 560.0f;

// A cached account whose balance request is on its way.
struct CachedSignIn {
    SignedInAccount account;
    RequestAnswer<int64_t> balance;
};

struct LoginState {
    std::string email;
    std::string password;
    std::string status;
    bool remember_me = true;
    bool cache_checked = false;     // the cached sign-in has been tried
    bool password_focused = false;  // false: the e-mail box has the focus
    // The sign-in on its way, on a thread of its own: the cached one or the form's, never both.
    std::optional<CachedSignIn> cached_sign_in;
    std::optional<RequestAnswer<SignInAnswer>> sign_in_request;
};

struct LoginResult {
    struct Stay {};
    struct LoggedIn {
        std::string user_id;
        std::string display_name;
        std::optional<std::string> token;
        std::optional<int64_t> balance;  // none: it could not be read
    };
    using Variant = std::variant<Stay, LoggedIn>;
    Variant v;

    template <typename T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::remove_cvref_t<T>, LoginResult>)
    LoginResult(T&& t) : v(std::forward<T>(t)) {}
};

// On the first frame signs in from "auth_cache.json" when it is usable: at once without a token,
// else once the account's balance request has answered. Otherwise shows the form and signs in
// when it is submitted. A request runs on a thread of its own while the form is drawn with
// "Signing in..." and takes input, and its answer is taken by the frame that finds it; no submit
// is sent while a sign-in is on its way. Both requests go on the account's lane (ahead of any
// later balance or bet request).
LoginResult update_login(LoginState& s, Ui& ui);

}  // namespace quill
