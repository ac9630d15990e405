// Files written at a match's end on background threads, finished before the program leaves.
#include "local/replay_save.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "core/background_threads.h"
#include "core/diagnostics.h"
#include "io/file_write.h"
#include "local/match_end.h"
#include "local/match_stepping.h"

namespace quill {

// What the save's thread and the window share; the thread keeps it alive after the match goes.
struct ReplaySave::Shared {
    std::atomic<bool> cancel{false};  // set only when leaving the program past the save's bound
    std::atomic<Phase> phase{Phase::Saving};
    std::mutex mutex;
    std::string path;
    std::string failure;  // under `mutex`, written once before `phase` turns Failed
};

namespace {

// Names handed to a writer that has not made its file yet: the next file of the same second
// must not take the same name.
struct ReservedNames {
    std::mutex mutex;
    std::set<std::string> names;
};

ReservedNames& reserved_names() {
    static ReservedNames* r = new ReservedNames;  // writers may outlive static clean-up
    return *r;
}

void release_name(const std::string& path) {
    ReservedNames& r = reserved_names();
    std::lock_guard lock(r.mutex);
    r.names.erase(path);
}

void finish(ReplaySave::Shared& shared, const Status& saved) {
    if (saved) {
        diag_printf("[Replay] Saved to %s\n", shared.path.c_str());
        shared.phase.store(ReplaySave::Phase::Saved, std::memory_order_release);
        return;
    }
    diag_printf("[Replay] Save failed: %s\n", saved.message().c_str());
    {
        std::lock_guard lock(shared.mutex);
        shared.failure = saved.message();
    }
    shared.phase.store(ReplaySave::Phase::Failed, std::memory_order_release);
}

// Leaving the program past a writer's bound: it is told to stop, and its temporary file goes on
// a thread of its own, since the writer may be held inside opening that very file (a stuck
// network disk) and the way out waits on no disk. A writer that gets on afterwards sees the stop.
void abandon_write(std::atomic<bool>& cancel, const std::string& path) {
    cancel.store(true, std::memory_order_relaxed);
    try {
        start_background_thread("abandon-write", [temp = temporary_path_of(path)] { ::unlink(temp.c_str()); }, [] {}, AtExit::Stop);
    } catch (const std::system_error& e) {
        diag_printf("[Replay] Cannot remove %s: %s\n", temporary_path_of(path).c_str(), e.what());
    }
}

}  // namespace

ReplaySave::ReplaySave(Result<ReplayData> replay, std::string path, std::chrono::milliseconds exit_bound)
    : shared_(std::make_shared<Shared>()) {
    shared_->path = std::move(path);
    if (!replay) {
        release_name(shared_->path);
        finish(*shared_, Status(std::move(replay).error()));
        return;
    }
    std::shared_ptr<Shared> shared = shared_;
    auto data = std::make_shared<ReplayData>(std::move(*replay));
    try {
        start_background_thread(
            "replay-save",
            [shared, data]() mutable {
                const Status saved = data->save(shared->path, &shared->cancel);
                data.reset();  // the replay's memory goes before the result shows
                release_name(shared->path);
                finish(*shared, saved);
            },
            [shared] { abandon_write(shared->cancel, shared->path); }, AtExit::FinishFirst, exit_bound);
    } catch (const std::system_error& e) {
        release_name(shared_->path);
        finish(*shared_, Status(Error{std::string("cannot start the writer: ") + e.what()}));
    }
}

ReplaySave::Phase ReplaySave::phase() const { return shared_->phase.load(std::memory_order_acquire); }

std::string ReplaySave::status_text() const {
    switch (phase()) {
        case Phase::Saving: return "Saving replay...";
        case Phase::Saved: return "Replay saved: " + shared_->path;
        case Phase::Failed: {
            std::lock_guard lock(shared_->mutex);
            return "[Replay] Save failed: " + shared_->failure;
        }
    }
    return {};
}

std::string reserve_unused_path(const std::string& path) {
    ReservedNames& r = reserved_names();
    std::lock_guard lock(r.mutex);
    std::string name = unused_path(path, [&](const std::string& p) { return r.names.count(p) > 0; });
    r.names.insert(name);
    return name;
}

void export_chart_in_background(PerfReport perf) {
    if (perf.tick_records.empty()) return;  // no chart is written for a match without ticks
    const std::string path = reserve_unused_path(perf_chart_path(date_stamp(wall_clock_seconds())));
    auto chart = std::make_shared<PerfReport>(std::move(perf));
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    try {
        start_background_thread(
            "perf-chart",
            [chart, path, cancel] {
                const std::optional<std::string> failed = chart->export_svg(path, TICKS_PER_SECOND, cancel.get());
                release_name(path);
                if (failed) diag_printf("[PerfReport] Cannot write %s: %s\n", path.c_str(), failed->c_str());
            },
            [cancel, path] { abandon_write(*cancel, path); }, AtExit::FinishFirst);
    } catch (const std::system_error& e) {
        release_name(path);
        diag_printf("[PerfReport] Cannot write %s: %s\n", path.c_str(), e.what());
    }
}

}  // namespace quill
