// Finding replay files: the replay folders searched recursively, newest file first.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <limits>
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

// The replay list keeps this many files, the newest: rows enough for anyone to scroll, while a
// folder of half a million files costs neither memory nor frame time beyond them.
inline constexpr size_t MAX_LISTED_REPLAYS = 10'000;

// The newest files found and how many there were in all.
struct ReplayList {
    std::vector<std::string> paths;  // newest first, at most the `keep` asked for
    uint64_t found = 0;              // every file found, kept or not
};

// What a search reports while it runs, and what asks it to stop; both optional.
struct ReplaySearchControl {
    const std::atomic<bool>* stop = nullptr;      // set: the search ends at its next entry
    std::atomic<uint64_t>* files_seen = nullptr;  // files found so far
};

// The files of every folder, newest first, the first `keep` of them (the order of
// sort_newest_first over every file found). Each file's time is read once, as it is found, so a
// file rewritten meanwhile cannot upset the order's consistency. Memory stays within twice
// `keep` paths, however many files there are. A stopped search returns what it had.
ReplayList find_replays(std::span<const std::filesystem::path> folders, size_t keep,
                        ReplaySearchControl control = {});
// Every file, newest first.
std::vector<std::string> find_replays(std::span<const std::filesystem::path> folders);

// What a replay row shows: the file name, or "unknown" when it is not UTF-8.
std::string replay_row_label(const std::string& path);

}  // namespace quill
