// The system's processes as /proc shows them (Linux): what ending a bot's whole tree and reaping
// the program's adopted orphans look through. Where there is no /proc the lists are empty.
#pragma once

#include <sys/types.h>

#include <vector>

namespace quill {

struct ProcEntry {
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgrp = 0;
    pid_t session = 0;
    char state = '?';  // 'R', 'S', 'T' (stopped), 'Z' (ended, not yet reaped) ...
};

// Every process /proc shows, read from each one's stat line. One that ends meanwhile is left out.
std::vector<ProcEntry> list_processes();

// This program's children (of any of its threads), started or adopted, ended or not.
std::vector<pid_t> own_children();

// A process that can start nothing any more: stopped, traced, ended or being reaped.
inline bool cannot_start_anything(char state) {
    return state == 'T' || state == 't' || state == 'Z' || state == 'X' || state == 'x';
}

inline bool has_ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }

}  // namespace quill
