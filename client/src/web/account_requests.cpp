// The web API's account requests: sign-in with e-mail and password, and the account's balance.
#include "web/account_requests.h"

#include "web/answer_fields.h"
#include "web/service_text.h"

namespace quill {

// Returns a view into s, so the caller's text must outlive it; empty or all-white input gives an
// empty view.
std::string_view trim_white_space(std::string_view s) {
    constexpr std::string_view WHITE = " \t\n\v\f\r";
    const size_t first = s.find_first_not_of(WHITE);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(WHITE);
    // Example: " a@b " gives first 1 and last 3, so the view is "a@b".
    return s.substr(first, last - first + 1);
}

HttpRequest sign_in_request(std::string_view api, std::string_view email, std::string_view password) {
    JsonWriter w;  // keys in ascending byte order
    w.begin_object();
    w.field("email", trim_white_space(email));
    w.field("password", password);
    w.end_object();
    HttpRequest r;
    r.method = HttpMethod::Post;
    r.url = std::string(api) + "/auth/login";
    r.json_body = w.take();
    return r;
}

std::optional<SignInAnswer> read_sign_in_answer(JsonValue answer) {
    std::optional<std::string> user_id = read_text(answer, "userId");
    if (!user_id) return std::nullopt;
    SignInAnswer a;
    a.user_id = std::move(*user_id);
    if (std::optional<std::string> name = read_text(answer, "displayName")) a.display_name = service_text(*name);
    UnreadField unread;
    // An absent balance reads as 0; one that is present but unreadable marks unread and leaves the
    // balance empty while the sign-in still succeeds.
    a.balance = read_integer(answer, "balance", unread).value_or(0);
    if (unread.any()) a.balance.reset();
    a.token = read_text(answer, "token");
    // A token that token_fits_header rejects discards the whole answer, not just the token.
    if (a.token && !token_fits_header(*a.token)) return std::nullopt;  // could never be sent back
    return a;
}

WebResult<SignInAnswer> request_sign_in(std::string_view api, std::string_view email, std::string_view password) {
    WebResult<JsonDocument> doc = fetch_json(sign_in_request(api, email, password));
    if (!doc) return std::move(doc).error();
    std::optional<SignInAnswer> a = read_sign_in_answer(doc->root());
    if (!a) return WebError{WebFailure::Parse, "no userId in the answer, or an unusable token"};
    return std::move(*a);
}

HttpRequest account_request(std::string_view api, std::string_view token) {
    HttpRequest r;
    r.url = std::string(api) + "/users/me";
    r.bearer_token = std::string(token);
    return r;
}

// Unlike sign-in, which only blanks an unreadable balance, this request fails when the balance
// cannot be read.
WebResult<int64_t> fetch_balance(std::string_view api, std::string_view token) {
    WebResult<JsonDocument> doc = fetch_json(account_request(api, token));
    if (!doc) return std::move(doc).error();
    UnreadField unread;
    const std::optional<int64_t> balance = read_integer(doc->root(), "balance", unread);
    if (!balance) return WebError{WebFailure::Parse, unread.any() ? unread.reason : "no balance"};
    return *balance;
}

}  // namespace quill
