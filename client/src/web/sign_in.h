// Signing in: silently from the cached sign-in file, or with the form's e-mail and password.
//
// The requests themselves are account_requests.h's; these read what the sign-in screen takes
// from the cache file and from the answers, so that the requests can run off the window thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "web/account_requests.h"

namespace quill {

struct SignedInAccount {
    std::string user_id;
    std::string display_name;
    std::optional<std::string> token;
    std::optional<int64_t> balance;  // none: not read (shown as unknown, never as 0)
};

// The account of a usable cache file, or none (show the form); its display name cut as a
// service's is. Sends nothing: with a token the balance is unknown until cached_balance gives
// it; without one nothing will be asked, and the balance is 0.
std::optional<SignedInAccount> read_cached_account(const std::filesystem::path& cache_path);

// A cached account's balance from its account request (fetch_balance): none (unknown) when that
// failed in any way.
std::optional<int64_t> cached_balance(const WebResult<int64_t>& answer);

// The account from the sign-in request's outcome (request_sign_in). The error is the status line
// to show: "Cannot reach server: {}" for transport and status failures, else "Invalid
// credentials". On success the cache file is written when `remember` is set (a write failure is
// ignored).
Result<SignedInAccount> signed_in_account(WebResult<SignInAnswer> answer, bool remember,
                                          const std::filesystem::path& cache_path);

}  // namespace quill
