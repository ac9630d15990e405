// The bots folder: where Python bot scripts live, its first filling with the starter bots, and
// the scripts it holds with their display names.
//
// Every file-system or parse failure is silent: the folder falls back to its default, copies
// are skipped file by file, a folder that cannot be listed lists nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quill {

struct BotEntry {
    std::string name;  // display name
    std::string path;  // script path
    friend bool operator==(const BotEntry&, const BotEntry&) = default;
};

// The config file is read only up to this size; a larger one counts as broken.
inline constexpr size_t MAX_BOTS_CONFIG_BYTES = size_t{1} << 20;

// "bots_dir" of home/.quillrow/config.json when it is a text naming an existing entry (as
// written), else home/quillrow/bots; home is USERPROFILE, else HOME, else ".".
std::filesystem::path get_bots_dir();

// "my_bot" -> "My Bot": the stem split at every '_', each part's first letter upper-cased.
std::string bot_display_name(std::string_view stem);

// Fills a missing folder, or an existing empty one, with the ".py" files of the first existing
// source folder (a missing one is created empty when there is none). The copy is made beside it
// (".NAME.starting-PID-N") and renamed into place whole: a set `stop` ends it between files with
// the folder as it was, and a copy cut short by the program's end is removed by a later one.
void prepare_bots_folder(const std::filesystem::path& dir, std::span<const std::filesystem::path> sources,
                         const std::atomic<bool>* stop = nullptr);

// The scripts of `dir`: regular files whose extension is ".py" in any case, in path order,
// each with its display name. Names that are not UTF-8 are left out.
std::vector<BotEntry> list_bots(const std::filesystem::path& dir);

// The bots a list keeps, the first in path order: more than a seat's option cycle can offer.
inline constexpr size_t MAX_LISTED_BOTS = 1'000;

struct BotList {
    std::vector<BotEntry> bots;  // at most the `keep` asked for
    uint64_t found = 0;          // scripts found, kept or not
};

// list_bots keeping the first `keep` scripts, with at most twice that many held while listing;
// a set `stop` ends the listing at its next entry with what it had. `looked_at` counts the
// entries looked at, scripts or not.
BotList list_bots(const std::filesystem::path& dir, size_t keep, const std::atomic<bool>* stop = nullptr,
                  std::atomic<uint64_t>* looked_at = nullptr);

// Where the application keeps its starter bots, beside the running executable: the bundle's
// Resources/bots, then bots/, then the source tree's packaging folder.
std::vector<std::filesystem::path> bundled_bot_sources();

}  // namespace quill
