// Finding replay files: the replay folders searched recursively, newest file first.
#include "local/replay_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <limits>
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

bool stopped(const ReplaySearchControl& c) { return c.stop && c.stop->load(std::memory_order_relaxed); }

// Calls `found` with each replay file's path in listing order, entering sub-folders in place,
// until the search is asked to stop.
template <typename Found>
void collect_into(const fs::path& folder, Found& found, std::set<FolderId>& seen, int depth,
                  const ReplaySearchControl& control) {
    const std::optional<FolderId> id = folder_id(folder);
    if (!id || !seen.insert(*id).second) return;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator() && !stopped(control); it.increment(ec)) {
        std::error_code entry_ec;
        const fs::path& p = it->path();
        if (it->is_directory(entry_ec)) {
            if (depth < MAX_REPLAY_FOLDER_DEPTH) collect_into(p, found, seen, depth + 1, control);
        } else if (p.extension() == ".json" && it->is_regular_file(entry_ec)) {
            found(p.string());
        }
    }
}

std::optional<int64_t> modification_time_ns(const std::string& path) {
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// A found file's place in the list: newest first, files without a time last, ties in the
// order they were found.
struct Ranked {
    ReplayFileTime file;
    uint64_t order = 0;
};

bool ranks_before(const Ranked& a, const Ranked& b) {
    if (a.file.mtime_ns.has_value() != b.file.mtime_ns.has_value()) return a.file.mtime_ns.has_value();
    if (a.file.mtime_ns && *a.file.mtime_ns != *b.file.mtime_ns) return *a.file.mtime_ns > *b.file.mtime_ns;
    return a.order < b.order;
}

}  // namespace

void collect_replay_files(const fs::path& folder, std::vector<std::string>& out) {
    std::set<FolderId> seen;
    auto found = [&](std::string path) { out.push_back(std::move(path)); };
    collect_into(folder, found, seen, 0, ReplaySearchControl{});
}

void sort_newest_first(std::vector<ReplayFileTime>& files) {
    std::stable_sort(files.begin(), files.end(), [](const ReplayFileTime& a, const ReplayFileTime& b) {
        if (a.mtime_ns && b.mtime_ns) return *a.mtime_ns > *b.mtime_ns;
        return a.mtime_ns.has_value() && !b.mtime_ns.has_value();
    });
}

ReplayList find_replays(std::span<const fs::path> folders, size_t keep, ReplaySearchControl control) {
    ReplayList list;
    std::vector<Ranked> kept;
    // Past twice `keep`, the newest `keep` stay and the rest go: each file is ranked a constant
    // number of times on average, and memory stays bounded.
    const size_t trim_at = keep > std::numeric_limits<size_t>::max() / 2 ? keep : 2 * keep;
    const auto trim = [&] {
        if (kept.size() <= keep) return;
        std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(keep), kept.end(), ranks_before);
        kept.resize(keep);
    };
    auto found = [&](std::string path) {
        std::optional<int64_t> t = modification_time_ns(path);
        kept.push_back(Ranked{ReplayFileTime{std::move(path), t}, list.found});
        ++list.found;
        if (control.files_seen) control.files_seen->store(list.found, std::memory_order_relaxed);
        if (kept.size() >= trim_at && kept.size() > keep) trim();
    };
    for (const fs::path& f : folders) {
        std::set<FolderId> seen;
        collect_into(f, found, seen, 0, control);
    }
    trim();
    std::sort(kept.begin(), kept.end(), ranks_before);
    list.paths.reserve(kept.size());
    for (Ranked& r : kept) list.paths.push_back(std::move(r.file.path));
    return list;
}

std::vector<std::string> find_replays(std::span<const fs::path> folders) {
    return find_replays(folders, std::numeric_limits<size_t>::max()).paths;
}

std::string replay_row_label(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (!is_valid_utf8(name)) return "unknown";
    return name;
}

}  // namespace quill
