// Base addresses of the web API and the matchmaking service.
#pragma once

#include <string>

namespace quill {

// API_URL exactly as set (no "/" added or removed), else the built-in host's "/api".
// Read at every call; a value that is not valid UTF-8 counts as unset.
std::string api_url();
// MATCHMAKING_URL exactly as set, else the built-in host's "/orchestrator".
std::string matchmaking_url();
// WEB_URL exactly as set, else the built-in host: the manual download page's base.
std::string web_url();

}  // namespace quill
