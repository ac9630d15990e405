// Finding replay files: the replay folders searched recursively, newest file first.
#include "local/replay_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <system_error>
#include <utility>

#include "core/bytes.h"

namespace quill {
namespace fs = std::filesystem;

namespace {

using FolderId = std::pair<dev_t, ino_t>;

std::optional<FolderId> folder_id(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return FolderId{st.st_dev, st.st_ino};
}

void collect_into(const fs::path& folder, std::vector<std::string>& out, std::set<FolderId>& seen, int depth) {
    const std::optional<FolderId> id = folder_id(folder);
    if (!id || !seen.insert(*id).second) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        const fs::path& p = it->path();
        if (it->is_directory(entry_ec)) {
            if (depth < MAX_REPLAY_FOLDER_DEPTH) collect_into(p, out, seen, depth + 1);
        } else if (p.extension() == ".json" && it->is_regular_file(entry_ec)) {
            out.push_back(p.string());
        }
    }
}

std::optional<int64_t> modification_time_ns(const std::string& path) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

void collect_replay_files(const fs::path& folder, std::vector<std::string>& out) {
    std::set<FolderId> seen;
    collect_into(folder, out, seen, 0);
}

void sort_newest_first(std::vector<ReplayFileTime>& files) {
    std::stable_sort(files.begin(), files.end(), [](const ReplayFileTime& a, const ReplayFileTime& b) {
        if (a.mtime_ns && b.mtime_ns) return *a.mtime_ns > *b.mtime_ns;
        return a.mtime_ns.has_value() && !b.mtime_ns.has_value();
    });
}

std::vector<std::string> find_replays(std::span<const fs::path> folders) {
    std::vector<std::string> paths;
    for (const fs::path& f : folders) collect_replay_files(f, paths);
    std::vector<ReplayFileTime> files;
    files.reserve(paths.size());
    for (std::string& p : paths) {
        std::optional<int64_t> t = modification_time_ns(p);
        files.push_back(ReplayFileTime{std::move(p), t});
    }
    sort_newest_first(files);
    std::vector<std::string> out;
    out.reserve(files.size());
    for (ReplayFileTime& f : files) out.push_back(std::move(f.path));
    return out;
}

std::string replay_row_label(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (!is_valid_utf8(name)) return "unknown";
    return name;
}

}  // namespace quill
