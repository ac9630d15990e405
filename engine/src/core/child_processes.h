// Every child process the program starts (bots) is known here, so that ending one, and leaving
// the program, kills it with its whole process group and reaps it: no bot outlives the game.
//
// A child is started in a process group of its own (its pid is the group's id) through
// start_child_group, which registers it before any other thread can look. end_child_group and
// end_child_processes signal a pid only while it is registered, and a registered pid is reaped
// only under the registry's lock, so neither can ever signal a pid the system has given to
// another process. (What a child started is signalled by the pid /proc showed a moment before.)
//
// What a child starts (Linux): end_child_group and end_child_processes end the child with its
// whole tree, even one that keeps growing: every process tied to it (by parent links, its
// process group, and the groups and sessions its processes made with setsid) and, after
// adopt_orphaned_descendants, the program's adopted orphans, are stopped look after look through
// /proc until two looks find nothing new and everything stopped, so that nothing more is born;
// then all of it is killed and reaped, look after look, until nothing of it runs and no child
// of the program from it is left, all within the bound. An orphan whose tie was lost before the
// end began cannot be told apart from another child's: it is killed unless a child that is not
// being ended runs, then let go on. Adopted orphans are reaped as they end (a background thread,
// every 100 ms), never a registered child, whose end its owner may still be reading. Elsewhere
// only the process group is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace quill {

// Ending a child (or, leaving the program, every child) with what it started, stopped, killed
// and reaped, takes at most this long; half of it at most for the stopping.
inline constexpr std::chrono::milliseconds CHILD_REAP_BOUND{1000};

// Runs spawn(pid) (which starts a child in a process group of its own and sets pid, returning 0
// or an errno value) under the registry's lock and registers the child when it returns 0.
int start_child_group(pid_t& pid, const std::function<int(pid_t&)>& spawn);

// Ends the registered child with its tree (see above) within CHILD_REAP_BOUND, reaps it and
// forgets it; a child the system still holds past the bound (never one that can run) is waited
// for. Does nothing for a pid that is not registered (already ended on the way out).
void end_child_group(pid_t pid);

// Ends every registered child with its tree, and every orphan the program adopted, and reaps
// them, within `bound`. True when none is left.
bool end_child_processes(std::chrono::milliseconds bound = CHILD_REAP_BOUND);

// Linux: makes the program the reaper of its descendants' orphans (a child subreaper), so that
// end_child_group and end_child_processes can end a bot's helpers that left its process group
// and whose parent has gone, and starts the thread that reaps them as they end. Call at program
// start, before any thread that takes signals of its own (the reaper blocks every signal);
// elsewhere it does nothing. False when the system refused.
bool adopt_orphaned_descendants();

// For a program without a window to turn signals into its way out (the headless runner): blocks
// `signals` in this thread and every thread started after, and takes them on a background
// thread of their own, which, when one arrives, ends every child process and ends the program
// with 128 + the signal's number. Call before any other thread starts.
void end_children_on_signals(std::initializer_list<int> signals);

// The registered children still running or not yet reaped; for tests.
size_t registered_child_count();

}  // namespace quill
