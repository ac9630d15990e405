// A bot process on a thread of its own: the two one-slot channels, the thread loop, a failed
// bot's stop and the start of a match's bot seats.
#include "ai/bot_worker.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "ai/bot_obs.h"
#include "core/background_threads.h"
#include "core/bytes.h"
#include "core/diagnostics.h"

namespace quill {

// A tick line, and how much of its answer the seat may take.
struct BotTickLine {
    std::string text;
    size_t cap = 0;
};

// What the match side and the worker thread share.
struct BotLink {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<BotTickLine> line;                   // tick line slot, capacity 1
    std::optional<std::vector<PlayerCommand>> batch;   // batch slot, capacity 1
    bool match_gone = false;                           // the BotWorker was dropped, or the program leaves
    std::string stop_reason;                           // the thread stopped a failed bot: why
    bool thread_done = false;                          // the thread ended; its bot is reaped
    BotStartState start = BotStartState::Starting;
    std::string start_error;
    pid_t pid = -1;
    int cancel_write = -1;  // closing it wakes the thread out of a wait on the bot
};

namespace {

using Clock = std::chrono::steady_clock;

// How the thread gets its bot: already running, or started by the thread.
struct BotStartPlan {
    std::optional<PythonAiProxy> proxy;
    std::optional<BotLaunch> launch;
    std::string script;
    PlayerId seat = 0;
};

// Tells the thread to end, from the match side or from the way out of the program, whichever
// comes first.
void cancel_link(BotLink& link) {
    {
        std::lock_guard lock(link.mu);
        link.match_gone = true;
        if (link.cancel_write >= 0) close(link.cancel_write);
        link.cancel_write = -1;
    }
    link.cv.notify_all();
}

Result<PythonAiProxy> start_bot(BotStartPlan& plan, int cancel_fd) {
    if (plan.proxy) return std::move(*plan.proxy);
    if (plan.launch) {
        plan.launch->cancel_fd = cancel_fd;
        return PythonAiProxy::spawn_launch(*plan.launch, plan.seat);
    }
    return PythonAiProxy::spawn(plan.script, plan.seat, cancel_fd);
}

void serve_bot(BotLink& link, PythonAiProxy& proxy) {
    for (;;) {
        BotTickLine line;
        {
            std::unique_lock lock(link.mu);
            link.cv.wait(lock, [&] { return link.line.has_value() || link.match_gone; });
            if (link.match_gone) return;
            line = std::move(*link.line);
            link.line.reset();
        }
        std::vector<PlayerCommand> batch = proxy.tick_raw(line.text, line.cap);
        bool stopped = false;
        {
            std::lock_guard lock(link.mu);
            if (link.match_gone) return;
            // The proxy has said why; the match learns it at its next step, without waiting.
            stopped = proxy.stopped();
            if (stopped) {
                link.stop_reason = proxy.stop_reason();
            } else if (!link.batch.has_value()) {
                link.batch = std::move(batch);
            }
        }
        link.cv.notify_all();
        if (stopped) return;
    }
}

void run_bot_worker(const std::shared_ptr<BotLink>& link, BotStartPlan plan, int cancel_fd) {
    {
        Result<PythonAiProxy> proxy = start_bot(plan, cancel_fd);
        {
            std::lock_guard lock(link->mu);
            link->start = proxy ? BotStartState::Ready : BotStartState::Failed;
            if (proxy) link->pid = proxy->pid();
            else link->start_error = proxy.message();
        }
        link->cv.notify_all();
        if (proxy) {
            proxy->set_cancel_fd(cancel_fd);
            serve_bot(*link, *proxy);
        }
    }  // the proxy goes here: kills and reaps the bot
    if (cancel_fd >= 0) close(cancel_fd);
    {
        std::lock_guard lock(link->mu);
        link->thread_done = true;
        link->pid = -1;
    }
    link->cv.notify_all();
}

// Starts the thread with the plan; the program stops when no thread can be started.
std::shared_ptr<BotLink> start_worker_thread(BotStartPlan plan) {
    auto link = std::make_shared<BotLink>();
    int cancel[2] = {-1, -1};
    if (!make_cloexec_pipe(cancel)) cancel[0] = cancel[1] = -1;  // works on, but cannot cut a wait short
    link->cancel_write = cancel[1];
    if (plan.proxy) {  // already running
        link->start = BotStartState::Ready;
        link->pid = plan.proxy->pid();
    }
    // std::function copies what it holds: the plan (a proxy among it) is shared, used once.
    auto shared_plan = std::make_shared<BotStartPlan>(std::move(plan));
    try {
        start_background_thread(
            "bot-worker",
            [link, shared_plan, cancel_read = cancel[0]] { run_bot_worker(link, std::move(*shared_plan), cancel_read); },
            [link] { cancel_link(*link); }, AtExit::Stop);
    } catch (const std::system_error&) {
        abort_with("failed to spawn thread\n");
    }
    return link;
}

}  // namespace

bool BotWorkerEnd::wait_for(std::chrono::milliseconds timeout) const {
    if (!link_) return true;
    std::unique_lock lock(link_->mu);
    return link_->cv.wait_for(lock, timeout, [&] { return link_->thread_done; });
}

BotWorker::BotWorker(PythonAiProxy proxy) : seat_(proxy.seat()) {
    BotStartPlan plan;
    plan.seat = proxy.seat();
    plan.proxy.emplace(std::move(proxy));
    link_ = start_worker_thread(std::move(plan));
}

BotWorker::BotWorker(std::string script, PlayerId seat) : seat_(seat), script_(std::move(script)) {
    BotStartPlan plan;
    plan.script = script_;
    plan.seat = seat;
    link_ = start_worker_thread(std::move(plan));
}

BotWorker::BotWorker(BotLaunch launch, PlayerId seat) : seat_(seat), script_(launch.script) {
    BotStartPlan plan;
    plan.launch.emplace(std::move(launch));
    plan.seat = seat;
    link_ = start_worker_thread(std::move(plan));
}

BotWorker::BotWorker(BotWorker&& o) noexcept
    : link_(std::move(o.link_)), last_batch_(std::move(o.last_batch_)), waiting_(o.waiting_), seat_(o.seat_),
      script_(std::move(o.script_)), answer_timeout_(o.answer_timeout_), sent_at_(o.sent_at_),
      late_steps_(o.late_steps_), late_in_row_(o.late_in_row_), stopped_(o.stopped_),
      stop_reason_(std::move(o.stop_reason_)) {
    o.waiting_ = false;
    o.late_steps_ = 0;
}

BotWorker& BotWorker::operator=(BotWorker&& o) noexcept {
    if (this != &o) {
        release();
        link_ = std::move(o.link_);
        last_batch_ = std::move(o.last_batch_);
        waiting_ = o.waiting_;
        seat_ = o.seat_;
        script_ = std::move(o.script_);
        answer_timeout_ = o.answer_timeout_;
        sent_at_ = o.sent_at_;
        late_steps_ = o.late_steps_;
        late_in_row_ = o.late_in_row_;
        stopped_ = o.stopped_;
        stop_reason_ = std::move(o.stop_reason_);
        o.waiting_ = false;
        o.late_steps_ = 0;
    }
    return *this;
}

BotWorker::~BotWorker() { release(); }

void BotWorker::release() {
    if (late_steps_ > 0) {
        diag_printf("[python_ai] the bot of player %u missed its answer deadline at %u step%s\n",
                    static_cast<unsigned>(seat_), late_steps_, late_steps_ == 1 ? "" : "s");
        late_steps_ = 0;
    }
    if (!link_) return;
    cancel_link(*link_);
    link_.reset();
}

pid_t BotWorker::bot_pid() const {
    if (!link_) return -1;
    std::lock_guard lock(link_->mu);
    return link_->pid;
}

BotStartState BotWorker::start_state() const {
    if (!link_) return BotStartState::Failed;
    std::lock_guard lock(link_->mu);
    return link_->start;
}

std::string BotWorker::start_error() const {
    if (!link_) return "the worker was moved";
    std::lock_guard lock(link_->mu);
    return link_->start_error;
}

bool BotWorker::wait_started(std::chrono::milliseconds timeout) const {
    if (!link_) return true;
    std::unique_lock lock(link_->mu);
    return link_->cv.wait_for(lock, timeout, [&] { return link_->start != BotStartState::Starting; });
}

void BotWorker::stop_bot(std::string reason) {
    diag_printf("[python_ai] WARNING: the bot of player %u stopped (%s); its seat gets no more orders\n",
                static_cast<unsigned>(seat_), reason.c_str());
    stopped_ = true;
    stop_reason_ = std::move(reason);
    last_batch_.clear();
    waiting_ = false;
    // Wakes the thread out of its wait on the bot; it then kills the bot. The link stays, so the
    // end can still be waited for.
    if (link_) cancel_link(*link_);
}

bool BotWorker::collect_batch(std::chrono::milliseconds due) {
    if (stopped_) return false;
    if (!link_) return true;
    {
        std::lock_guard lock(link_->mu);
        if (link_->batch.has_value()) {
            last_batch_ = std::move(*link_->batch);
            link_->batch.reset();
            waiting_ = false;
            late_in_row_ = 0;
            return true;
        }
        if (!link_->stop_reason.empty()) {
            // The thread has said why already.
            stopped_ = true;
            stop_reason_ = link_->stop_reason;
            last_batch_.clear();
            waiting_ = false;
            return false;
        }
    }
    if (!waiting_) return true;
    if (Clock::now() - sent_at_ >= due) {
        late_steps_ += 1;
        late_in_row_ += 1;
        const double secs = std::chrono::duration<double>(due).count();
        if (late_steps_ == 1) {
            diag_printf("[python_ai] WARNING: the bot of player %u has not answered within %.1f s; its seat keeps "
                        "its last orders, and after %u such steps in a row the bot is stopped\n",
                        static_cast<unsigned>(seat_), secs, BOT_LATE_STEPS_TO_STOP);
        }
        if (late_in_row_ >= BOT_LATE_STEPS_TO_STOP) {
            char why[128];
            std::snprintf(why, sizeof why, "no answer at %u steps in a row past its %.1f s deadline", late_in_row_, secs);
            stop_bot(why);
        }
    }
    return false;
}

std::vector<PlayerCommand> BotWorker::send_observation(const BotGameObs& obs) {
    const Result<std::string> obs_json = obs_to_json(obs);
    if (!obs_json || !link_) return last_batch_;
    BotTickLine line{bot_tick_line(*obs_json), bot_answer_cap(obs.my_units.size(), obs.my_buildings.size())};
    bool sent = false;
    {
        std::lock_guard lock(link_->mu);
        if (!link_->line.has_value() && !link_->thread_done) {
            link_->line = std::move(line);
            sent = true;
        }
    }
    if (sent) {
        link_->cv.notify_all();
        waiting_ = true;
        sent_at_ = Clock::now();
    }
    return last_batch_;
}

std::vector<PlayerCommand> BotWorker::tick_nonblocking(const GameState& state) {
    if (!collect_batch(answer_timeout_)) return last_batch_;
    return send_observation(observe(state, seat_));
}

std::vector<PlayerCommand> BotWorker::tick_nonblocking_view(const GameView& view) {
    if (!collect_batch(answer_timeout_)) return last_batch_;
    return send_observation(observe_view(view, seat_));
}

std::vector<PlayerCommand> BotWorker::tick_lockstep(const GameState& state, std::chrono::milliseconds wait) {
    if (stopped_) return {};
    // An answer is due `wait` after its observation left: once overdue, later steps do not wait
    // for it again.
    if (waiting_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(sent_at_ + wait - Clock::now());
        if (left.count() > 0) wait_for_batch(left);
    }
    const bool was_waiting = waiting_;
    if (!collect_batch(wait)) return {};
    std::vector<PlayerCommand> answer = was_waiting ? last_batch_ : std::vector<PlayerCommand>{};
    send_observation(observe(state, seat_));
    return answer;
}

bool BotWorker::wait_for_batch(std::chrono::milliseconds timeout) const {
    if (!link_) return false;
    std::unique_lock lock(link_->mu);
    return link_->cv.wait_for(lock, timeout, [&] {
        return link_->batch.has_value() || link_->thread_done || !link_->stop_reason.empty();
    });
}

std::vector<std::optional<BotWorker>> spawn_bot_workers(std::span<const std::optional<std::string>> bot_scripts) {
    std::vector<std::optional<BotWorker>> workers;
    workers.reserve(bot_scripts.size());
    for (size_t seat = 0; seat < bot_scripts.size(); ++seat) {
        workers.emplace_back();
        if (const std::optional<std::string>& script = bot_scripts[seat]) {
            workers.back().emplace(*script, static_cast<PlayerId>(seat));
        }
    }
    return workers;
}

size_t settle_bot_starts(std::span<std::optional<BotWorker>> workers, std::span<bool> not_started) {
    size_t starting = 0;
    for (size_t seat = 0; seat < workers.size(); ++seat) {
        std::optional<BotWorker>& w = workers[seat];
        if (!w.has_value()) continue;
        const BotStartState state = w->start_state();
        if (state == BotStartState::Starting) {
            starting += 1;
        } else if (state == BotStartState::Failed) {
            diag_printf("[python_ai] WARNING: failed to spawn '%s' for player %u: %s\n"
                        "Falling back to built-in AI. Set QUILLROW_PYTHON to your venv python.\n",
                        printable_text(w->script()).c_str(), static_cast<unsigned>(w->seat()),
                        printable_text(w->start_error()).c_str());
            if (seat < not_started.size()) not_started[seat] = true;
            w.reset();
        }
    }
    return starting;
}

}  // namespace quill
