// Processes as /proc shows them: each one's parent, group, session and state.
#include "core/process_tree.h"

#include <unistd.h>

#if defined(__linux__)
#include <dirent.h>
#include <fcntl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

namespace quill {

#if defined(__linux__)
namespace {

// Reads at most size - 1 bytes in a single read call and NUL-terminates them, so a longer stat
// line is cut. Returns false when the file can't be opened (the process has ended) or reads
// nothing.
bool read_small_file(const std::string& path, char* buf, size_t size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, buf, size - 1);
    close(fd);
    if (n <= 0) return false;
    buf[n] = '\0';
    return true;
}

// "pid (name) state ppid pgrp session ...": the name may hold anything, so it reads after the
// last ')'.
bool parse_stat(const char* line, ProcEntry& p) {
    // This uses strrchr rather than strchr: a name holding ')' would otherwise end early and shift
    // every field after it.
    const char* close_paren = std::strrchr(line, ')');
    if (close_paren == nullptr) return false;
    // atoi stops at the space before '(', so this reads the leading pid.
    p.pid = static_cast<pid_t>(std::atoi(line));
    const char* s = close_paren + 1;
    while (*s == ' ') ++s;
    if (*s == '\0') return false;
    p.state = *s++;
    char* end = nullptr;
    // Each strtol skips leading spaces and leaves end just past its number, so the three calls
    // read ppid, pgrp and session in order.
    p.ppid = static_cast<pid_t>(std::strtol(s, &end, 10));
    p.pgrp = static_cast<pid_t>(std::strtol(end, &end, 10));
    p.session = static_cast<pid_t>(std::strtol(end, &end, 10));
    return p.pid > 0;
}

}  // namespace

std::vector<ProcEntry> list_processes() {
    std::vector<ProcEntry> out;
    DIR* dir = opendir("/proc");
    if (dir == nullptr) return out;
    char buf[512];
    while (const dirent* e = readdir(dir)) {
        // Only names starting with 1-9 are process directories; others such as "self" are skipped.
        if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
        if (!read_small_file(std::string("/proc/") + e->d_name + "/stat", buf, sizeof buf)) continue;
        ProcEntry p;
        if (parse_stat(buf, p)) out.push_back(p);
    }
    closedir(dir);
    return out;
}

std::vector<pid_t> own_children() {
    std::vector<pid_t> out;
    DIR* tasks = opendir("/proc/self/task");
    bool listed = false;
    if (tasks != nullptr) {
        std::string text;
        char buf[4096];
        while (const dirent* e = readdir(tasks)) {
            if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
            const std::string path = std::string("/proc/self/task/") + e->d_name + "/children";
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            // Any readable children file means the kernel keeps the lists, so the fallback below
            // is skipped even when every list is empty.
            listed = true;
            text.clear();
            // Reads to end of file, since a long child list can exceed one buffer.
            for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
            close(fd);
            const char* s = text.c_str();
            // strtol skips the separating spaces; when it consumes nothing (end == s) the list is
            // done.
            for (char* end = nullptr;; s = end) {
                const long pid = std::strtol(s, &end, 10);
                if (end == s) break;
                if (pid > 0) out.push_back(static_cast<pid_t>(pid));
            }
        }
        closedir(tasks);
    }
    if (listed) return out;
    // A kernel without the children lists: the whole table, by parent.
    const pid_t self = getpid();
    for (const ProcEntry& p : list_processes())
        if (p.ppid == self) out.push_back(p.pid);
    return out;
}

#else

std::vector<ProcEntry> list_processes() { return {}; }
std::vector<pid_t> own_children() { return {}; }

#endif

}  // namespace quill
