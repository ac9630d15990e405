// The web API's account requests: sign-in with e-mail and password, and the account's balance.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "web/http.h"

namespace quill {

struct SignInAnswer {
    std::string user_id;
    std::string display_name = "Player";
    // 0 when the answer gives none; none when it gives one that cannot be read (answer_fields.h):
    // the sign-in stands, its balance is unknown.
    std::optional<int64_t> balance = 0;
    std::optional<std::string> token;
};

// POST api + "/auth/login" with {"email","password"}; the e-mail is sent with white space
// trimmed at both ends, the password exactly as typed.
HttpRequest sign_in_request(std::string_view api, std::string_view email, std::string_view password);
// None without a text "userId", or with a "token" text holding control characters. The display
// name is cut to MAX_SERVICE_TEXT_CHARS (service_text.h); the user id and token are kept whole.
std::optional<SignInAnswer> read_sign_in_answer(JsonValue answer);
// An answer read_sign_in_answer refuses is a Parse error.
WebResult<SignInAnswer> request_sign_in(std::string_view api, std::string_view email, std::string_view password);

// GET api + "/users/me" with the bearer token.
HttpRequest account_request(std::string_view api, std::string_view token);
// The "balance" integer; a missing one is a Parse error "no balance", one that cannot be read
// a Parse error with its reason ("balance 4900.5 is not a whole number").
WebResult<int64_t> fetch_balance(std::string_view api, std::string_view token);

// White space (space, tab, line breaks) removed at both ends.
std::string_view trim_white_space(std::string_view s);

}  // namespace quill
