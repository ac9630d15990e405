// Finding replay files: the replay folders searched recursively, newest file first.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quill {

// Searched in this order, relative to the working folder.
inline constexpr const char* REPLAY_FOLDERS[] = {"replays", "../quillrow-training/replays"};

// Folders nested deeper than this below the searched folder are not entered.
inline constexpr int MAX_REPLAY_FOLDER_DEPTH = 32;

// Appends every regular file of `folder` whose extension is exactly ".json", in listing order,
// entering sub-folders in place. A folder that cannot be listed adds nothing, unreadable
// entries are skipped, and a folder reached again through a link is not searched twice.
void collect_replay_files(const std::filesystem::path& folder, std::vector<std::string>& out);

// A collected file and its modification time (nanoseconds since the epoch) as read once.
struct ReplayFileTime {
    std::string path;
    std::optional<int64_t> mtime_ns;  // none: the time could not be read
};

// Stable: files with a time first, newest first; files without one keep their order at the end.
void sort_newest_first(std::vector<ReplayFileTime>& files);

// The files of every folder, newest first. Each file's time is read once, before sorting, so
// a file rewritten meanwhile cannot upset the order's consistency.
std::vector<std::string> find_replays(std::span<const std::filesystem::path> folders);

// What a replay row shows: the file name, or "unknown" when it is not UTF-8.
std::string replay_row_label(const std::string& path);

}  // namespace quill
