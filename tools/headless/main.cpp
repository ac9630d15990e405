// quillrow-headless: plays a scripted match without a window, for benchmarks and determinism checks.
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>
#include <vector>

#include "core/background_threads.h"
#include "core/child_processes.h"
#include "core/diagnostics.h"
#include "headless_options.h"
#include "headless_run.h"
#include "io/file_read.h"
#include "io/spectator_frame.h"
#include "spectator_frame_json.h"
#include "io/replay_playback.h"
#include "sim/match_script.h"

namespace {

constexpr int EXIT_DIVERGED = 1;
constexpr int EXIT_REJECTED = 1;
constexpr int EXIT_BAD_INPUT = 2;
// The spectator feed drops any message above this size, so no larger file is a feed message.
constexpr std::uintmax_t MAX_FEED_MESSAGE_BYTES = 64u * 1024u * 1024u;
// Far above any scripted match; keeps a wrong path from loading gigabytes.
constexpr uint64_t MAX_COMMANDS_FILE_BYTES = uint64_t{256} << 20;

int fail(const std::string& message) {
    quill::diag_line("quillrow-headless: " + message);
    return EXIT_BAD_INPUT;
}

// One feed message from a file: its frame as JSON, or why the feed's decoder drops it.
int decode_spectator_frame_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return fail("cannot read " + path + ": not a file");
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return fail("cannot read " + path + ": " + ec.message());
    if (size > MAX_FEED_MESSAGE_BYTES) {
        std::cout << "rejected: larger than the feed's 64 MiB message limit\n";
        return EXIT_REJECTED;
    }
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file || !file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return fail("cannot read " + path);
    const quill::Decoded<quill::SpectatorFrame> decoded = quill::decode_spectator_frame(bytes);
    if (const auto* e = std::get_if<quill::DecodeError>(&decoded)) {
        std::cout << "rejected: " << e->message << '\n';
        return EXIT_REJECTED;
    }
    std::cout << quill::spectator_frame_json(std::get<quill::SpectatorFrame>(decoded)) << '\n';
    return 0;
}

uint64_t max_rss_kb() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    return static_cast<uint64_t>(usage.ru_maxrss);  // kilobytes on Linux
}

int run(int argc, char** argv) {
    using namespace quill;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    Result<HeadlessOptions> options = parse_headless_args(args);
    if (!options) return fail(options.message());
    if (options->help) {
        std::cout << headless_usage();
        return 0;
    }

    if (options->spectator_frame_path) return decode_spectator_frame_file(*options->spectator_frame_path);

    if (options->verify_path) {
        Result<ReplayData> replay = ReplayData::load(*options->verify_path);
        if (!replay) return fail(replay.message());
        const ReplayCheck check = verify_replay(*replay);
        if (check.divergence) {
            diag_line(divergence_line(*check.divergence));
            std::cout << "diverged at tick " << check.divergence->tick << '\n';
            return EXIT_DIVERGED;
        }
        std::cout << "verified " << check.checksums_verified << " checksums\n";
        return 0;
    }

    std::vector<RecordedBatch> batches;
    if (options->commands_path) {
        const std::string& path = *options->commands_path;
        // Read in pieces: white space and blank lines between the batches are never held.
        Result<std::unique_ptr<JsonTextSource>> text = open_json_text(path, MAX_COMMANDS_FILE_BYTES);
        if (!text) return fail(text.message());
        Result<std::vector<RecordedBatch>> parsed = parse_command_lines(**text);
        if (!parsed) return fail(path + ": " + parsed.message());
        batches = std::move(*parsed);
    }

    const HeadlessRun run = run_headless(*options, batches, std::cout);
    if (run.replay) {
        const Status saved = run.replay->ok() ? (*run.replay)->save(*options->replay_out_path) : Status(run.replay->error());
        if (!saved) return fail("cannot save replay: " + saved.message());
    }
    std::cout << summary_line(run, max_rss_kb()) << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // A bot's helpers that leave its process group end with it; every bot ends before the runner.
    quill::adopt_orphaned_descendants();
    // Ctrl-C, a kill, a closed terminal: the bots (in groups of their own) end with the run.
    quill::end_children_on_signals({SIGINT, SIGTERM, SIGHUP});
    return quill::end_threads_before_exit(run(argc, argv));
}
