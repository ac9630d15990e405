// The bots folder: where Python bot scripts live, its first filling with the starter bots, and
// the scripts it holds with their display names.
#include "local/bots_folder.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <limits>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "core/ascii.h"
#include "core/bytes.h"
#include "core/json.h"
#include "io/executable_dir.h"
#include "io/file_read.h"

namespace quill {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> home_folder() {
    if (const char* p = std::getenv("USERPROFILE")) return std::string(p);
    if (const char* p = std::getenv("HOME")) return std::string(p);
    return std::nullopt;
}

std::optional<fs::path> configured_bots_dir(const fs::path& home) {
    // A FIFO or a device in its place neither blocks nor fills memory: only a regular file is read.
    const Result<std::string> text = read_regular_file_at_most((home / ".quillrow" / "config.json").string(),
                                                                MAX_BOTS_CONFIG_BYTES);
    if (!text) return std::nullopt;
    Result<JsonDocument> doc = parse_json(*text);
    if (!doc) return std::nullopt;
    const JsonValue root = doc->root();
    if (!root.is_object()) return std::nullopt;
    const std::optional<JsonValue> dir = root.find("bots_dir");
    if (!dir || !dir->is_string()) return std::nullopt;
    const fs::path p(std::string(dir->string_value()));
    std::error_code ec;
    if (p.empty() || !fs::exists(p, ec)) return std::nullopt;
    return p;
}

// First code point of a UTF-8 text upper-cased for the common alphabets (Latin, Greek,
// Cyrillic); other letters stay as they are.
std::string upper_first(std::string_view part) {
    if (part.empty()) return {};
    const auto b0 = static_cast<unsigned char>(part[0]);
    if (b0 < 0x80) {
        std::string s(part);
        if (b0 >= 'a' && b0 <= 'z') s[0] = static_cast<char>(b0 - 'a' + 'A');
        return s;
    }
    if ((b0 & 0xE0) != 0xC0 || part.size() < 2) return std::string(part);
    uint32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(part[1]) & 0x3Fu);
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) ||
        (cp >= 0x430 && cp <= 0x44F)) {
        cp -= 0x20;
    } else if (cp >= 0x450 && cp <= 0x45F) {
        cp -= 0x50;
    } else {
        return std::string(part);
    }
    std::string s;
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
    s += part.substr(2);
    return s;
}

bool has_py_extension(const fs::path& p, bool any_case) {
    const std::string ext = p.extension().string();
    return (any_case ? ascii_lower(ext) : ext) == ".py";
}

// Copies the ".py" files of `source` into `dir`; false when `stop` cut the copy short.
bool seed_from(const fs::path& dir, const fs::path& source, const std::atomic<bool>* stop) {
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (stop && stop->load(std::memory_order_relaxed)) return false;
        const fs::path& from = it->path();
        std::error_code entry_ec;
        if (!has_py_extension(from, false) || !it->is_regular_file(entry_ec)) continue;
        const fs::path to = dir / from.filename();
        if (fs::exists(fs::symlink_status(to, entry_ec))) continue;
        fs::copy_file(from, to, fs::copy_options::skip_existing, entry_ec);
    }
    return true;
}

// The starter bots are copied beside `dir` before it is renamed into place, each copy in a
// folder of its own: ".NAME.starting-PID-N", by the process and the copy's number.
std::string copy_prefix(const fs::path& dir) { return "." + dir.filename().string() + ".starting-"; }

// The folder `dir` is in, for listing.
fs::path folder_of(const fs::path& dir) { return dir.has_parent_path() ? dir.parent_path() : fs::path("."); }

// Copies left by a program that ended in the middle of one: those of a process that is gone.
void remove_abandoned_copies(const fs::path& dir, const std::atomic<bool>* stop) {
    const std::string prefix = copy_prefix(dir);
    std::error_code ec;
    fs::directory_iterator it(folder_of(dir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code remove_ec;
        fs::remove_all(it->path(), remove_ec);
    }
}

}  // namespace

fs::path get_bots_dir() {
    const std::optional<std::string> home = home_folder();
    if (home) {
        if (std::optional<fs::path> configured = configured_bots_dir(*home)) return *configured;
    }
    return fs::path(home.value_or(".")) / "quillrow" / "bots";
}

std::string bot_display_name(std::string_view stem) {
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t end = stem.find('_', start);
        if (start > 0) out += ' ';
        out += upper_first(stem.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

void prepare_bots_folder(const fs::path& dir, std::span<const fs::path> sources, const std::atomic<bool>* stop) {
    std::error_code ec;
    const bool missing = !fs::exists(fs::symlink_status(dir, ec));
    if (!missing) {
        fs::directory_iterator it(dir, ec);
        if (ec || it != fs::directory_iterator()) return;
        if (::access(dir.c_str(), W_OK) != 0) return;  // a folder made read-only stays as it is
    }
    const auto source = std::find_if(sources.begin(), sources.end(), [](const fs::path& p) {
        std::error_code is_dir_ec;
        return fs::is_directory(p, is_dir_ec);
    });
    if (source == sources.end()) {
        if (missing) fs::create_directories(dir, ec);
        return;
    }
    // The starter bots are copied into a folder of their own, renamed over the missing or empty
    // one once whole: a copy cut short (the screen going, the program leaving) never leaves a
    // half-filled folder that, no longer empty, would never get the rest.
    static std::atomic<uint64_t> copies{0};
    std::error_code target_ec;
    const fs::path target = missing ? dir : fs::canonical(dir, target_ec);  // a link is renamed over as its folder
    if (target_ec) return;
    fs::create_directories(folder_of(target), ec);
    remove_abandoned_copies(target, stop);
    const fs::path copy = folder_of(target) / (copy_prefix(target) + std::to_string(::getpid()) + "-" +
                                               std::to_string(copies.fetch_add(1)));
    if (!ec && fs::create_directory(copy, ec) && seed_from(copy, *source, stop)) {
        fs::rename(copy, target, ec);  // over an empty folder; one filled meanwhile is left alone
    }
    fs::remove_all(copy, ec);
}

BotList list_bots(const fs::path& dir, size_t keep, const std::atomic<bool>* stop, std::atomic<uint64_t>* looked_at) {
    BotList list;
    std::vector<fs::path> paths;
    const auto by_path = [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); };
    const size_t trim_at = keep > std::numeric_limits<size_t>::max() / 2 ? keep : 2 * keep;
    const auto trim = [&] {
        if (paths.size() <= keep) return;
        std::nth_element(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(keep), paths.end(), by_path);
        paths.resize(keep);
    };
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (stop && stop->load(std::memory_order_relaxed)) break;
        if (looked_at) looked_at->fetch_add(1, std::memory_order_relaxed);
        std::error_code entry_ec;
        // A folder named "x.py" is not a script.
        if (!has_py_extension(it->path(), true) || !it->is_regular_file(entry_ec)) continue;
        const std::string text = it->path().string();
        if (!is_valid_utf8(text) || !is_valid_utf8(it->path().filename().string())) continue;
        paths.push_back(it->path());
        ++list.found;
        if (paths.size() >= trim_at && paths.size() > keep) trim();
    }
    trim();
    std::sort(paths.begin(), paths.end(), by_path);
    for (const fs::path& p : paths) {
        const std::string name = p.filename().string();
        const std::string stem = p.stem().string();
        list.bots.push_back(BotEntry{bot_display_name(stem.empty() ? name : stem), p.string()});
    }
    return list;
}

std::vector<BotEntry> list_bots(const fs::path& dir) {
    return list_bots(dir, std::numeric_limits<size_t>::max()).bots;
}

std::vector<fs::path> bundled_bot_sources() {
    const std::optional<fs::path> exe = executable_dir();
    if (!exe) return {};
    return {*exe / ".." / "Resources" / "bots", *exe / "bots", *exe / ".." / ".." / "packaging" / "client" / "bots"};
}

}  // namespace quill
