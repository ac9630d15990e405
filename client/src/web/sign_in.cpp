// Signing in: silently from the cached sign-in file, or with the form's e-mail and password.
#include "web/sign_in.h"

#include "web/auth_cache.h"
#include "web/service_text.h"

namespace quill {

std::optional<SignedInAccount> read_cached_account(const std::filesystem::path& cache_path) {
    std::optional<AuthCache> cache = read_auth_cache(cache_path);
    if (!cache) return std::nullopt;
    // Without a token nothing is asked, so nothing is unknown: such a start has 0, as documented.
    const std::optional<int64_t> balance = cache->token ? std::nullopt : std::optional<int64_t>(0);
    return SignedInAccount{std::move(cache->user_id), service_text(cache->display_name), std::move(cache->token), balance};
}

std::optional<int64_t> cached_balance(const WebResult<int64_t>& answer) {
    if (!answer) return std::nullopt;
    return *answer;
}

Result<SignedInAccount> signed_in_account(WebResult<SignInAnswer> answer, bool remember,
                                          const std::filesystem::path& cache_path) {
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
