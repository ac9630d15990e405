// Test helpers for the web screens: a recording server behind API_URL and MATCHMAKING_URL, and
// a fresh working folder (where "auth_cache.json" lives) for each test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "web/web_test_server.h"

namespace quill::web_screen_test {

class ScopedEnvVar {
public:
    ScopedEnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvVar() {
        if (old_) {
            setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    ScopedEnvVar(const ScopedEnvVar&) = delete;
    ScopedEnvVar& operator=(const ScopedEnvVar&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Runs the test inside a new temporary folder and removes it afterwards.
class ScopedWorkingFolder {
public:
    ScopedWorkingFolder() : old_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quillrow-web-screen-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
        std::filesystem::current_path(path_);
    }
    ~ScopedWorkingFolder() {
        std::filesystem::current_path(old_);
        std::filesystem::remove_all(path_);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path old_;
    std::filesystem::path path_;
};

// API_URL = server + "/api", MATCHMAKING_URL = server + "/mm".
class WebScreenTest : public ::testing::Test {
protected:
    WebScreenTest()
        : server_(false), api_("API_URL", server_.base() + "/api"), mm_("MATCHMAKING_URL", server_.base() + "/mm") {}

    web_test::WebTestServer& server() { return server_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

private:
    web_test::WebTestServer server_;
    ScopedEnvVar api_;
    ScopedEnvVar mm_;
    ScopedWorkingFolder folder_;
};

}  // namespace quill::web_screen_test
