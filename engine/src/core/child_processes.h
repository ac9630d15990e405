// Every child process the program starts (bots) is known here, so that ending one, and leaving
// the program, kills it with its whole process group and reaps it: no bot outlives the game.
//
// A child is started in a process group of its own (its pid is the group's id) through
// start_child_group, which registers it before any other thread can look. end_child_group and
// end_child_processes signal a pid only while it is registered, and a registered pid is reaped
// only under the registry's lock, so neither can ever signal a pid the system has given to
// another process.
//
// Descendants that leave the group (a helper started with setsid): on Linux, end_child_group
// stops the child's whole tree (found through /proc by parent links and group) before killing
// it, and after adopt_orphaned_descendants the program is the reaper of orphans of its
// descendants, so a helper whose parent has already gone is reaped and, once no registered child
// is left (and when the program leaves), killed. Elsewhere only the process group is killed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>

namespace quill {

// Leaving the program waits at most this long for killed children to be reaped.
inline constexpr std::chrono::milliseconds CHILD_REAP_BOUND{1000};

// Runs spawn(pid) (which starts a child in a process group of its own and sets pid, returning 0
// or an errno value) under the registry's lock and registers the child when it returns 0.
int start_child_group(pid_t& pid, const std::function<int(pid_t&)>& spawn);

// Kills the registered child's process group and its tree (see above), waits for it and forgets
// it. Does nothing for a pid that is not registered (already ended on the way out).
void end_child_group(pid_t pid);

// Kills every registered child's group and tree, and every orphan the program adopted, and reaps
// them, waiting at most `bound`. True when none is left.
bool end_child_processes(std::chrono::milliseconds bound = CHILD_REAP_BOUND);

// Linux: makes the program the reaper of its descendants' orphans (a child subreaper), so that
// end_child_group and end_child_processes can end a bot's helpers that left its process group
// and whose parent has gone. Call once at program start; elsewhere it does nothing. False when
// the system refused.
bool adopt_orphaned_descendants();

// For a program without a window to turn signals into its way out (the headless runner): blocks
// `signals` in this thread and every thread started after, and takes them on a background
// thread of their own, which, when one arrives, ends every child process and ends the program
// with 128 + the signal's number. Call before any other thread starts.
void end_children_on_signals(std::initializer_list<int> signals);

// The registered children still running or not yet reaped; for tests.
size_t registered_child_count();

}  // namespace quill
