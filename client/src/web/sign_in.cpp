// Signing in: silently from the cached sign-in file, or with the form's e-mail and password.
#include "web/sign_in.h"

#include "web/account_requests.h"
#include "web/auth_cache.h"
#include "web/service_text.h"

namespace quill {

std::optional<SignedInAccount> sign_in_from_cache(const std::filesystem::path& cache_path, std::string_view api) {
    std::optional<AuthCache> cache = read_auth_cache(cache_path);
    if (!cache) return std::nullopt;
    SignedInAccount a{std::move(cache->user_id), service_text(cache->display_name), std::move(cache->token), 0};
    if (a.token) {
        WebResult<int64_t> balance = fetch_balance(api, *a.token);
        if (balance) a.balance = *balance;
    }
    return a;
}

Result<SignedInAccount> sign_in_with_password(std::string_view api, std::string_view email, std::string_view password,
                                              bool remember, const std::filesystem::path& cache_path) {
    WebResult<SignInAnswer> answer = request_sign_in(api, email, password);
    if (!answer) {
        if (answer.error().kind == WebFailure::Transport) return Error{"Cannot reach server: " + answer.message()};
        return Error{"Invalid credentials"};
    }
    SignedInAccount a{std::move(answer->user_id), std::move(answer->display_name), std::move(answer->token),
                      answer->balance};
    if (remember) (void)write_auth_cache(cache_path, AuthCache{a.user_id, a.display_name, a.token});
    return a;
}

}  // namespace quill
