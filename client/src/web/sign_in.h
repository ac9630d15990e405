// Signing in: silently from the cached sign-in file, or with the form's e-mail and password.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quill {

struct SignedInAccount {
    std::string user_id;
    std::string display_name;
    std::optional<std::string> token;
    int64_t balance = 0;
};

// The account of a usable cache file, or none (show the form); its display name cut as a
// service's is. Without a token no request is
// sent and the balance is 0; with one, the balance comes from the account request, 0 when it
// fails in any way.
std::optional<SignedInAccount> sign_in_from_cache(const std::filesystem::path& cache_path, std::string_view api);

// Sends the sign-in request. The error is the status line to show: "Cannot reach server: {}"
// for transport and status failures, else "Invalid credentials". On success the cache file is
// written when `remember` is set (a write failure is ignored).
Result<SignedInAccount> sign_in_with_password(std::string_view api, std::string_view email, std::string_view password,
                                              bool remember, const std::filesystem::path& cache_path);

}  // namespace quill
