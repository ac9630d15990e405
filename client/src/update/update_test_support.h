// Test helpers: temporary folders, files, zip fixtures made by testdata/make_zip.py, and the
// update server.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/stuck_test_fixture.h"
#include "io/child_process_test_fixture.h"
#include "io/temp_dir_test_fixture.h"
#include "io/whole_file_test_support.h"
#include "update/byte_stream.h"

namespace quill::update_test {

using quill::TempDir;  // the one temporary-folder helper, io/temp_dir_test_fixture.h

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

// Reads at offsets from `bytes`, which must outlive the reader; past the end is an error.
inline ReadAtFn memory_read_at(const std::string& bytes) {
    return [&bytes](uint64_t off, std::span<uint8_t> buf) -> Status {
        if (off > bytes.size() || buf.size() > bytes.size() - off) return Error{"past the end"};
        if (!buf.empty()) std::memcpy(buf.data(), bytes.data() + off, buf.size());
        return {};
    };
}

// Hands out `data` (which must outlive the reader) from its start in pieces whose sizes cycle
// through `pieces`, so refills land anywhere.
inline ReadFn memory_reader(const std::string& data, std::vector<size_t> pieces = {STREAM_PIECE}) {
    auto pos = std::make_shared<size_t>(0);
    auto turn = std::make_shared<size_t>(0);
    return [&data, pieces = std::move(pieces), pos, turn](std::span<uint8_t> buf) -> Result<size_t> {
        const size_t want = pieces[(*turn)++ % pieces.size()];
        const size_t n = std::min({buf.size(), want, data.size() - *pos});
        std::memcpy(buf.data(), data.data() + *pos, n);
        *pos += n;
        return n;
    };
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
    // The system's interpreter: a version manager's "python3" wrapper costs seconds per fixture
    // on a busy machine.
    const std::string cmd = python_for_tests() + " '" + script + "' '" + spec_file.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("fixture failed: " + cmd);
    std::filesystem::remove_all(work);
}

// testdata/update_server.py as a child process: /version and /update.zip on 127.0.0.1,
// stopped by its PID when the test ends.
class UpdateServer {
public:
    // option: "" or "--no-length" or "--cut-short" (see the script).
    UpdateServer(const std::filesystem::path& version_json, const std::filesystem::path& zip, const std::string& option)
        : process_(arguments(version_json, zip, option), true) {
        if (!process_.started()) throw std::runtime_error("cannot start python3");
        const std::optional<std::string> line = process_.read_line(test::STUCK_AFTER);
        if (!line) throw std::runtime_error("the update server did not start");
        port_ = nlohmann::json::parse(*line).at("port").get<int>();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The next line of the server's that holds `key` (after the "get" lines); none when it is
    // stuck.
    std::optional<nlohmann::json> next_report(const std::string& key) {
        for (;;) {
            const std::optional<std::string> line = process_.read_line(test::STUCK_AFTER);
            if (!line) return std::nullopt;
            nlohmann::json j = nlohmann::json::parse(*line);
            if (j.contains(key)) return j;
        }
    }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& version_json,
                                              const std::filesystem::path& zip, const std::string& option) {
        std::vector<std::string> args = {version_json.string(), zip.string()};
        if (!option.empty()) args.push_back(option);
        return python_script_argv("/client/src/update/testdata/update_server.py", args);
    }

    ChildProcess process_;
    int port_ = 0;
};

}  // namespace quill::update_test
