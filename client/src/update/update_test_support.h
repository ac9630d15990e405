// Test helpers: temporary folders, files, and zip fixtures made by testdata/make_zip.py.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace quill::update_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quillrow-update-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline uint32_t mode_of(const std::filesystem::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

// Bytes that compress somewhat, like a program: short random runs with repeats far back.
inline std::string program_like_bytes(size_t n, uint32_t seed) {
    std::string out;
    out.reserve(n);
    uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (out.size() < n) {
        const uint32_t r = next();
        if (out.size() > 1000 && r % 4 == 0) {
            const size_t back = 1 + next() % std::min<size_t>(out.size(), 60000);
            const size_t len = 4 + next() % 200;
            for (size_t i = 0; i < len && out.size() < n; ++i) out.push_back(out[out.size() - back]);
        } else {
            out.push_back(static_cast<char>(r % 23 + 'a'));
        }
    }
    return out;
}

// One entry of a fixture: a file (its bytes), a folder, or a link; mode 0 leaves the tool's default.
struct FixtureEntry {
    std::string name;
    std::string bytes;
    bool folder = false;
    uint32_t mode = 0;
    nlohmann::json extra = nlohmann::json::object();  // raw writer overrides
};

// Builds `out` with tool "zipfile", "7zz" or "raw" (testdata/make_zip.py); `method` is a
// number for zipfile and raw entries, a 7-Zip method name for 7zz.
inline void make_zip(const std::filesystem::path& out, const std::string& tool, const nlohmann::json& method,
                     const std::vector<FixtureEntry>& entries, const nlohmann::json& options = {}) {
    const std::filesystem::path work = out.parent_path() / (out.filename().string() + ".parts");
    std::filesystem::create_directories(work);
    nlohmann::json spec = {{"out", out.string()}, {"tool", tool}, {"entries", nlohmann::json::array()}};
    if (tool == "7zz") spec["method"] = method;
    if (options.is_object()) spec.update(options);
    int n = 0;
    for (const FixtureEntry& e : entries) {
        nlohmann::json j = e.extra;
        j["name"] = e.name;
        if (e.folder) {
            j["dir"] = true;
        } else if (!j.contains("symlink")) {
            const std::filesystem::path part = work / std::to_string(n++);
            write_file(part, e.bytes);
            j["file"] = part.string();
        }
        if (e.mode != 0) j["mode"] = e.mode;
        if (tool != "7zz" && !j.contains("method")) j["method"] = method;
        spec["entries"].push_back(j);
    }
    const std::filesystem::path spec_file = work / "spec.json";
    write_file(spec_file, spec.dump());
    const std::string script = std::string(QUILLROW_SOURCE_DIR) + "/client/src/update/testdata/make_zip.py";
    const std::string cmd = "python3 '" + script + "' '" + spec_file.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture failed: " + cmd);
    std::filesystem::remove_all(work);
}

// testdata/update_server.py as a child process: /version and /update.zip on 127.0.0.1,
// stopped by its PID when the test ends.
class UpdateServer {
public:
    // option: "" or "--no-length" or "--cut-short" (see the script).
    UpdateServer(const std::filesystem::path& version_json, const std::filesystem::path& zip, const std::string& option) {
        int in_pipe[2];
        int out_pipe[2];
        if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
        const std::string script = std::string(QUILLROW_SOURCE_DIR) + "/client/src/update/testdata/update_server.py";
        std::vector<std::string> args = {"python3", script, version_json.string(), zip.string()};
        if (!option.empty()) args.push_back(option);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in_pipe[0]);
        ::close(out_pipe[1]);
        to_server_ = in_pipe[1];
        from_server_ = out_pipe[0];
        if (rc != 0) throw std::runtime_error("cannot start python3");
        const std::string line = read_line();
        const nlohmann::json ready = nlohmann::json::parse(line);
        port_ = ready.at("port").get<int>();
    }
    ~UpdateServer() {
        ::close(to_server_);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                ::close(from_server_);
                return;
            }
            ::poll(nullptr, 0, 10);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(from_server_);
    }
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    std::string read_line() {
        std::string line;
        char c = 0;
        for (;;) {
            pollfd p{from_server_, POLLIN, 0};
            if (::poll(&p, 1, 10'000) <= 0) throw std::runtime_error("the update server did not start");
            if (::read(from_server_, &c, 1) != 1) throw std::runtime_error("the update server ended");
            if (c == '\n') return line;
            line.push_back(c);
        }
    }

    pid_t pid_ = -1;
    int to_server_ = -1;
    int from_server_ = -1;
    int port_ = 0;
};

}  // namespace quill::update_test
