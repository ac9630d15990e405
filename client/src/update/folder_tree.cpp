// Removing and flushing a whole folder tree, however deep, without following links.
#include "update/folder_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "update/unique_fd.h"

namespace quill {
namespace {

Error failed(const std::string& name, int err) { return Error{name + ": " + errno_text(err)}; }

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// What the walk does with each entry: `entry` for anything that is not a folder (in `dir`,
// as `name`, and whether it is a regular file), `folder_done` for a folder once everything in
// it was visited (open as `folder`, named `name` in the open `parent`).
struct TreeVisitor {
    std::function<Status(int dir, const std::string& name, bool regular)> entry;
    std::function<Status(int folder, int parent, const std::string& name)> folder_done;
};

// Reads every name in `dir` first, so the visitor may remove entries without disturbing the
// listing; hands non-folders to the visitor and returns the subfolders.
Result<std::vector<std::string>> list_folder(int dir, const TreeVisitor& visit) {
    UniqueFd listing_fd(::dup(dir));
    if (!listing_fd.valid()) return failed(".", errno);
    DIR* listing = ::fdopendir(listing_fd.get());
    if (listing == nullptr) return failed(".", errno);
    (void)listing_fd.release();  // the stream owns it now
    ::rewinddir(listing);
    std::vector<std::pair<std::string, unsigned char>> names;
    errno = 0;
    while (const dirent* d = ::readdir(listing)) {
        const std::string name = d->d_name;
        if (name != "." && name != "..") names.emplace_back(name, d->d_type);
        errno = 0;
    }
    const int read_error = errno;
    ::closedir(listing);
    if (read_error != 0) return failed(".", read_error);

    std::vector<std::string> folders;
    for (auto& [name, type] : names) {
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) continue;  // gone meanwhile
                return failed(name, errno);
            }
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
        }
        if (type == DT_DIR) {
            folders.push_back(std::move(name));
            continue;
        }
        Status s = visit.entry(dir, name, type == DT_REG);
        if (!s) return s.error();
    }
    return folders;
}

// One folder on the way down: the subfolders still to visit, and how to recognise it from
// below.
struct Level {
    std::vector<std::string> folders;
    std::string name;
    dev_t dev = 0;
    ino_t ino = 0;
};

// Visits everything below the open folder `root` (not `root` itself), children before their
// folder.
Status walk_bottom_up(int root, const TreeVisitor& visit) {
    UniqueFd cur(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!cur.valid()) return failed(".", errno);
    struct stat st {};
    if (::fstat(cur.get(), &st) != 0) return failed(".", errno);
    Result<std::vector<std::string>> top = list_folder(cur.get(), visit);
    if (!top) return std::move(top).error();
    std::vector<Level> stack;
    stack.push_back(Level{std::move(*top), "", st.st_dev, st.st_ino});

    while (true) {
        if (!stack.back().folders.empty()) {
            std::string name = std::move(stack.back().folders.back());
            stack.back().folders.pop_back();
            UniqueFd next(::openat(cur.get(), name.c_str(), FOLDER_FLAGS));
            if (!next.valid()) {
                if (errno == ENOENT) continue;
                return failed(name, errno);
            }
            if (::fstat(next.get(), &st) != 0) return failed(name, errno);
            Result<std::vector<std::string>> inside = list_folder(next.get(), visit);
            if (!inside) return std::move(inside).error();
            stack.push_back(Level{std::move(*inside), std::move(name), st.st_dev, st.st_ino});
            cur = std::move(next);
            continue;
        }
        if (stack.size() == 1) return {};
        // Back up one level; ".." must be the folder we came down from.
        UniqueFd up(::openat(cur.get(), "..", FOLDER_FLAGS));
        if (!up.valid()) return failed("..", errno);
        const Level& parent = stack[stack.size() - 2];
        if (::fstat(up.get(), &st) != 0) return failed("..", errno);
        if (st.st_dev != parent.dev || st.st_ino != parent.ino) {
            return Error{stack.back().name + ": moved while its folder was walked"};
        }
        Status s = visit.folder_done(cur.get(), up.get(), stack.back().name);
        if (!s) return s;
        stack.pop_back();
        cur = std::move(up);
    }
}

// A flush refused because the file system has no such thing for this kind of file.
bool cannot_flush(int err) { return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP; }

Status flush_fd(int fd, const std::string& name, const FsyncFn& sync) {
    if (sync(fd) == 0 || cannot_flush(errno)) return {};
    return failed(name, errno);
}

}  // namespace

int flush_to_disk(int fd) {
#if defined(__APPLE__)
    if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
    return ::fsync(fd);
}

Status remove_tree(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Status{} : Status{failed(name, errno)};
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failed(name, errno);
        return {};
    }
    {
        UniqueFd root(::open(path.c_str(), FOLDER_FLAGS));
        if (!root.valid()) return failed(name, errno);
        const TreeVisitor remove{
            [](int dir, const std::string& entry, bool) -> Status {
                if (::unlinkat(dir, entry.c_str(), 0) != 0 && errno != ENOENT) return failed(entry, errno);
                return {};
            },
            [](int, int parent, const std::string& folder) -> Status {
                if (::unlinkat(parent, folder.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                    return failed(folder, errno);
                }
                return {};
            }};
        Status s = walk_bottom_up(root.get(), remove);
        if (!s) return s;
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return failed(name, errno);
    return {};
}

Status flush_tree(const std::filesystem::path& root, const FsyncFn& sync) {
    UniqueFd fd(::open(root.c_str(), FOLDER_FLAGS));
    if (!fd.valid()) return failed(root.filename().string(), errno);
    const TreeVisitor flush{
        [&sync](int dir, const std::string& entry, bool regular) -> Status {
            if (!regular) return {};  // a link's own entry is flushed with its folder
            UniqueFd file(::openat(dir, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
            if (!file.valid()) return failed(entry, errno);
            return flush_fd(file.get(), entry, sync);
        },
        [&sync](int folder, int, const std::string& name) { return flush_fd(folder, name, sync); }};
    Status s = walk_bottom_up(fd.get(), flush);
    if (!s) return s;
    return flush_fd(fd.get(), root.filename().string(), sync);
}

Status flush_folder(const std::filesystem::path& folder, const FsyncFn& sync) {
    UniqueFd fd(::open(folder.c_str(), FOLDER_FLAGS));
    if (!fd.valid()) return failed(folder.filename().string(), errno);
    return flush_fd(fd.get(), folder.filename().string(), sync);
}

}  // namespace quill
