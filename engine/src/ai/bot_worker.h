// A bot process on a thread of its own, so that the match only ever polls it.
//
// The thread starts the bot itself (the process and its init exchange, up to BOT_INIT_TIMEOUT),
// so a match starting its bots never waits: it polls start_state() meanwhile, and the bots of
// several seats start side by side. The thread is registered with the program's background
// threads: leaving the program stops it, which kills its bot.
// The match side and the worker thread share two slots of capacity one: tick lines go out,
// command batches come back. The match side only try-sends and try-receives; the thread blocks on
// its slot and on the bot's pipes. At most one line and one batch are in flight. Dropping the
// worker ends the thread at once, even while the bot is thinking (its answer could no longer be
// used), and the thread then kills and reaps the bot.
//
// A bot that fails is stopped and its seat gets no more orders: by the thread when its output
// ends or it stops reading (PythonAiProxy says why), or here when its answer is overdue at
// BOT_LATE_STEPS_TO_STOP steps in a row. The first late step of a bot is said, and the number of
// late steps when the worker is dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ai/python_ai.h"
#include "sim/command.h"

namespace quill {

class GameView;
struct BotGameObs;
struct BotLink;
struct GameState;

// Lets a caller wait until a worker thread has ended and its bot has been reaped (a tool that
// must not leave bot processes behind, a test).
class BotWorkerEnd {
public:
    explicit BotWorkerEnd(std::shared_ptr<BotLink> link) : link_(std::move(link)) {}
    // True once the thread has ended; false when the timeout passed first.
    bool wait_for(std::chrono::milliseconds timeout) const;

private:
    std::shared_ptr<BotLink> link_;
};

// How long after its observation a bot's answer is due in a match (a tool stepping in lockstep
// passes its own wait instead).
inline constexpr std::chrono::milliseconds BOT_ANSWER_TIMEOUT{10000};
// Steps in a row at which an overdue answer is still missing before the bot is stopped.
inline constexpr uint32_t BOT_LATE_STEPS_TO_STOP = 8;

// Where a worker's bot is: being started by its thread, running, or failed to start (then the
// thread has ended and start_error() says why).
enum class BotStartState : uint8_t { Starting, Ready, Failed };

class BotWorker {
public:
    // Starts the worker thread with a running proxy. When no thread can be started the program
    // stops with "failed to spawn thread".
    explicit BotWorker(PythonAiProxy proxy);
    // Starts the worker thread, which starts the script for the seat as PythonAiProxy::spawn
    // does (or exactly as `launch` says); dropping the worker meanwhile cuts the start short.
    BotWorker(std::string script, PlayerId seat);
    BotWorker(BotLaunch launch, PlayerId seat);
    BotWorker(BotWorker&& other) noexcept;
    BotWorker& operator=(BotWorker&& other) noexcept;
    BotWorker(const BotWorker&) = delete;
    BotWorker& operator=(const BotWorker&) = delete;
    // Never blocks: tells the thread to end and lets it go.
    ~BotWorker();

    // One decision step of the seat, never blocking: collects a finished batch if one has arrived
    // (otherwise, while a line is in flight, returns the last batch at once), sends a new
    // observation, and returns the latest batch held. The caller recomputes the seat's fog first.
    // The answer to the observation is cut to bot_answer_cap of the seat's units and buildings in it.
    std::vector<PlayerCommand> tick_nonblocking(const GameState& state);
    // The same, observing through a view (a network match).
    std::vector<PlayerCommand> tick_nonblocking_view(const GameView& view);
    // One step of a tool that applies every answer once (a headless run): waits up to `wait` for
    // the answer in flight, then steps as tick_nonblocking does, but returns only an answer
    // collected by this step; empty when none came in time (a late one is taken by a later step).
    std::vector<PlayerCommand> tick_lockstep(const GameState& state, std::chrono::milliseconds wait);

    // A tick line is in flight: sent, its batch not yet collected.
    bool waiting() const { return waiting_; }
    // The bot has been stopped (it failed); the seat gets no more orders.
    bool stopped() const { return stopped_; }
    // Why, as "it exited with code 3"; empty while the bot plays.
    const std::string& stop_reason() const { return stop_reason_; }
    // Steps at which the bot's answer was overdue, in all.
    uint32_t late_steps() const { return late_steps_; }
    // When an answer is due after its observation in tick_nonblocking and tick_nonblocking_view.
    void set_answer_timeout(std::chrono::milliseconds timeout) { answer_timeout_ = timeout; }
    const std::vector<PlayerCommand>& last_batch() const { return last_batch_; }
    PlayerId seat() const { return seat_; }
    // The bot's process id once it has started; -1 before and after a failed start.
    pid_t bot_pid() const;
    const std::string& script() const { return script_; }

    // Never blocks.
    BotStartState start_state() const;
    // Why the bot did not start, once start_state() is Failed.
    std::string start_error() const;
    // Blocks until the start is over (Ready or Failed); false on timeout. For tools and tests.
    bool wait_started(std::chrono::milliseconds timeout) const;

    // Blocks until a batch is ready to be collected or the thread has ended; false on timeout.
    // For tests and tools that step bots in lockstep; the match never calls it.
    bool wait_for_batch(std::chrono::milliseconds timeout) const;
    BotWorkerEnd end_signal() const { return BotWorkerEnd(link_); }

private:
    // Step 1: takes a finished batch; false when a line is still in flight (a late one counted
    // against `due`) or the bot has stopped.
    bool collect_batch(std::chrono::milliseconds due);
    // Ends the thread and its bot, with the line saying why.
    void stop_bot(std::string reason);
    // Steps 2 to 4 with the observation.
    std::vector<PlayerCommand> send_observation(const BotGameObs& obs);
    void release();

    std::shared_ptr<BotLink> link_;
    std::vector<PlayerCommand> last_batch_;
    bool waiting_ = false;
    PlayerId seat_ = 0;
    std::string script_;
    std::chrono::milliseconds answer_timeout_ = BOT_ANSWER_TIMEOUT;
    std::chrono::steady_clock::time_point sent_at_{};
    uint32_t late_steps_ = 0;
    uint32_t late_in_row_ = 0;
    bool stopped_ = false;
    std::string stop_reason_;
};

// One optional worker per seat, in seat order: seat i runs bot_scripts[i] when it holds a script
// path; seats without a script get none. Returns at once: the bots start on their threads, side
// by side (settle_bot_starts tells when they have).
std::vector<std::optional<BotWorker>> spawn_bot_workers(std::span<const std::optional<std::string>> bot_scripts);

// Never blocks. Each worker whose bot failed to start prints
// "[python_ai] WARNING: failed to spawn '{script}' for player {seat}: {error}" and the venv hint,
// and is dropped, so that the built-in AI plays its seat; not_started[seat] is set for it (where
// not_started reaches), so the screen can say so too. Returns how many bots are still starting.
size_t settle_bot_starts(std::span<std::optional<BotWorker>> workers, std::span<bool> not_started = {});

}  // namespace quill
