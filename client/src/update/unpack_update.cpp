// Unpacking a downloaded update archive into its staging folder.
#include "update/unpack_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "update/entry_decoders.h"
#include "update/entry_names.h"
#include "update/folder_tree.h"
#include "update/program_format.h"
#include "update/unique_fd.h"
#include "update/update_paths.h"
#include "update/zip_archive.h"

namespace quill {
namespace {

// pread takes an explicit offset and leaves the file position alone, so calls that share one
// descriptor cannot disturb each other. Short reads continue, EINTR retries, and end of file
// before the buffer is full is an error.
Status read_exactly_at(int fd, uint64_t offset, std::span<uint8_t> buf) {
    size_t done = 0;
    while (done < buf.size()) {
        const ssize_t n = ::pread(fd, buf.data() + done, buf.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{errno_text(errno)};
        if (n == 0) return Error{"unexpected end of file"};
        done += static_cast<size_t>(n);
    }
    return {};
}

// Short writes continue from where they stopped, and EINTR retries. Any other error returns its
// errno text.
Status write_entry_bytes(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{errno_text(errno)};
        done += static_cast<size_t>(n);
    }
    return {};
}

// Opens (and with `create`, first makes) each folder below `root` in turn, never through a
// link: a component that is a link or a file fails.
Result<UniqueFd> open_folders(int root, const std::vector<std::string>& components, size_t count, bool create) {
    // The root is duplicated so the loop can replace cur without closing the caller's descriptor.
    UniqueFd cur(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!cur.valid()) return Error{errno_text(errno)};
    // Callers pass count as size - 1 to open only the parent folders of a file, or as size to open
    // all of them.
    for (size_t i = 0; i < count; ++i) {
        if (create) ::mkdirat(cur.get(), components[i].c_str(), 0777);  // may exist; opening tells
        UniqueFd next(::openat(cur.get(), components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid()) return Error{components[i] + ": " + errno_text(errno)};
        // Move-assigning closes the previous folder, so at most two folder descriptors are open at
        // any moment.
        cur = std::move(next);
    }
    return cur;
}

enum class EntryKind : uint8_t { Folder, File, Special };

// The folder flag is checked first. Then the Unix type bits decide, and an entry with no mode, or
// type 0, counts as a plain file.
EntryKind entry_kind(const ZipEntry& e) {
    if (zip_entry_is_folder(e)) return EntryKind::Folder;
    const std::optional<uint32_t> mode = zip_unix_mode(e);
    const uint32_t type = mode ? (*mode & S_IFMT) : 0;
    if (type == 0 || type == S_IFREG) return EntryKind::File;
    if (type == S_IFDIR) return EntryKind::Folder;
    return EntryKind::Special;  // links, devices, pipes: never created
}

// How many folders the paths create, each counted once: every "/" ends one. In sorted order a
// folder that any earlier path shares, the path right before shares too.
uint64_t count_distinct_folders(std::vector<std::string>& paths) {
    // The caller's vector is sorted in place.
    std::sort(paths.begin(), paths.end());
    uint64_t folders = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& cur = paths[i];
        size_t shared = 0;
        if (i > 0) {
            const std::string& prev = paths[i - 1];
            while (shared < cur.size() && shared < prev.size() && cur[shared] == prev[shared]) ++shared;
        }
        // For example, the sorted paths "a/b/c", "a/b/d" and "a/e/" give 2 (a and a/b). Then "d"
        // after the shared "a/b/" gives 0, and "e/" after the shared "a/" gives 1, for 3 folders
        // in all.
        folders += static_cast<uint64_t>(std::count(cur.begin() + static_cast<ptrdiff_t>(shared), cur.end(), '/'));
    }
    return folders;
}

// The unit the file system allocates in (f_frsize, which f_bavail counts; some leave it 0).
uint64_t block_bytes_of(const struct statvfs& fs) {
    // If both sizes are 0, 4096 is assumed.
    if (fs.f_frsize > 0) return fs.f_frsize;
    return fs.f_bsize > 0 ? fs.f_bsize : 4096;
}

// Writes one file entry's data to `fd`: at most its declared size, then checks size and CRC-32.
Status copy_entry(int archive, uint64_t data_offset, const ZipEntry& e, int fd) {
    // at and left track the read position and the compressed bytes still unread. The reader
    // returns 0 once compressed_size bytes are used, so the decoder cannot read into the next
    // entry.
    uint64_t at = data_offset;
    uint64_t left = e.compressed_size;
    const ReadFn in = [&](std::span<uint8_t> buf) -> Result<size_t> {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), left));
        if (n == 0) return size_t{0};
        Status s = read_exactly_at(archive, at, buf.first(n));
        if (!s) return s.error();
        at += n;
        left -= n;
        return n;
    };
    uint64_t written = 0;
    // crc32 with a null buffer returns the starting CRC value.
    uLong crc = crc32(0, nullptr, 0);
    const WriteFn out = [&](std::span<const uint8_t> bytes) -> Status {
        // Output is checked against the remaining declared size before it is written, so a stream
        // that expands past its declared size never writes the extra bytes. Subtracting instead of
        // adding cannot overflow, because written never exceeds uncompressed_size.
        if (bytes.size() > e.uncompressed_size - written) return Error{"entry data is longer than its declared size"};
        Status s = write_entry_bytes(fd, bytes);
        if (!s) return s;
        crc = crc32_z(crc, bytes.data(), bytes.size());
        written += bytes.size();
        return {};
    };
    Status s = decompress_entry(e, in, out);
    if (!s) return s;
    if (written != e.uncompressed_size) return Error{"entry data is shorter than its declared size"};
    if (static_cast<uint32_t>(crc) != e.crc32) return Error{"CRC-32 mismatch"};
    return {};
}

}  // namespace

Result<UnpackTotals> unpack_totals(const ZipDirectory& dir, bool bundle, uint64_t block_bytes) {
    // A block size of at least 1 keeps the rounding below from dividing by zero.
    const uint64_t block = std::max<uint64_t>(block_bytes, 1);
    UnpackTotals t;
    // Every folder a name creates ends in "/" here: "a/b/" for a folder entry, "a/b/c" for a file.
    std::vector<std::string> paths;
    for (const ZipEntry& e : dir.entries) {
        const EntryKind kind = entry_kind(e);
        if (kind == EntryKind::Special) continue;
        const std::optional<std::vector<std::string>> to = staging_components(e.name, bundle);
        // The same entries that unpack_update skips are skipped here, so the totals match what is
        // actually written.
        if (!to || to->empty()) continue;
        std::string path;
        for (const std::string& c : *to) path += c + "/";
        if (kind == EntryKind::File) {
            // Dropping the last "/" keeps a file's own name from counting as a folder. For
            // example, "Q.app/Contents/MacOS/x" counts 3 folders.
            path.pop_back();
            t.files += 1;
            // The size is compared with the headroom left under the limit, so the sum cannot
            // overflow.
            if (e.uncompressed_size > MAX_UNPACKED_BYTES - t.bytes) {
                return Error{"Invalid zip: the update unpacks to more than " +
                             std::to_string(MAX_UNPACKED_BYTES >> 20) + " MiB"};
            }
            t.bytes += e.uncompressed_size;
            // Sizes round up to whole blocks, and an empty file still counts one block. With
            // 4096-byte blocks, 5000 bytes becomes 8192 and 0 bytes becomes 4096.
            t.disk_bytes += std::max<uint64_t>(1, (e.uncompressed_size + block - 1) / block) * block;
        }
        paths.push_back(std::move(path));
    }
    t.folders = count_distinct_folders(paths);
    // Each folder is counted as one block.
    t.disk_bytes += t.folders * block;
    if (t.files + t.folders > MAX_UNPACKED_ITEMS) {
        return Error{"Invalid zip: the update unpacks to more than " + std::to_string(MAX_UNPACKED_ITEMS) +
                     " files and folders"};
    }
    return t;
}

Status unpack_update(const UnpackJob& job) {
    // Clearing the staging folder first keeps files from an earlier attempt out of this one.
    if (Status cleared = remove_tree(job.staging); !cleared) {
        return Error{"Extract write error: can't clear " + job.staging.filename().string() + ": " + cleared.message()};
    }

    // O_NONBLOCK keeps open from waiting on a pipe, and the fstat check then rejects anything that
    // is not a regular file. O_NOFOLLOW refuses a link as the archive.
    UniqueFd archive(::open(job.archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!archive.valid()) return Error{"Can't open zip: " + errno_text(errno)};
    struct stat st {};
    if (::fstat(archive.get(), &st) != 0) return Error{"Can't open zip: " + errno_text(errno)};
    if (!S_ISREG(st.st_mode)) return Error{"Can't open zip: not a regular file"};
    const int zip_fd = archive.get();
    const ReadAtFn read_at = [zip_fd](uint64_t offset, std::span<uint8_t> buf) {
        return read_exactly_at(zip_fd, offset, buf);
    };
    Result<ZipDirectory> read = read_zip_directory(read_at, static_cast<uint64_t>(st.st_size));
    if (!read) return Error{"Invalid zip: " + read.message()};
    const ZipDirectory& dir = *read;

    // Measured on the folder the staging folder goes into, before anything is created there.
    const std::filesystem::path beside = folder_holding(job.staging);
    struct statvfs fs {};
    const bool fs_known = ::statvfs(beside.c_str(), &fs) == 0;
    // If statvfs fails, 4096 is used for rounding and the free-space check is skipped.
    const Result<UnpackTotals> totals = unpack_totals(dir, job.bundle, fs_known ? block_bytes_of(fs) : 4096);
    if (!totals) return totals.error();
    if (fs_known) {
        // f_bavail counts f_frsize units. For example, 1,000,000 free units of 4096 bytes is
        // 4,096,000,000 bytes.
        const uint64_t free_bytes = static_cast<uint64_t>(fs.f_bavail) * block_bytes_of(fs);
        const uint64_t need = totals->disk_bytes + MIN_FREE_AFTER_UNPACK;
        if (need > free_bytes) {
            return Error{"Extract write error: not enough disk space (" + std::to_string(need >> 20) + " MiB needed, " +
                         std::to_string(free_bytes >> 20) + " MiB free)"};
        }
    }

    ::mkdir(job.staging.c_str(), 0777);
    // The mkdir result is not checked. This open fails if the staging path is not a folder or is a
    // link.
    UniqueFd root(::open(job.staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid()) return Error{"Extract write error: " + errno_text(errno)};

    for (const ZipEntry& e : dir.entries) {
        // Every entry is checked, including ones skipped later, so one encrypted or unsupported
        // entry fails the whole archive before its data is read.
        if ((e.flags & (ZIP_FLAG_ENCRYPTED | ZIP_FLAG_STRONG_ENCRYPTION)) != 0) {
            return Error{"Zip entry error: " + e.name + ": encrypted entries are not supported"};
        }
        if (!zip_method_supported(e.method)) {
            return Error{"Zip entry error: " + e.name + ": unsupported compression method " + std::to_string(e.method)};
        }
        Result<uint64_t> data_offset = zip_entry_data_offset(read_at, dir, e);
        if (!data_offset) return Error{"Zip entry error: " + e.name + ": " + data_offset.message()};

        const std::optional<std::vector<std::string>> to = staging_components(e.name, job.bundle);
        if (!to || to->empty()) continue;  // unsafe, or the staging folder itself
        const EntryKind kind = entry_kind(e);
        if (kind == EntryKind::Special) continue;
        if (kind == EntryKind::Folder) {
            (void)open_folders(root.get(), *to, to->size(), true);  // failures ignored
            continue;
        }

        // Parent folders are created as needed. The last component is the file's own name.
        Result<UniqueFd> parent = open_folders(root.get(), *to, to->size() - 1, true);
        if (!parent) return Error{"Extract write error: " + parent.message()};
        UniqueFd file(::openat(parent->get(), to->back().c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
        if (!file.valid()) return Error{"Extract write error: " + e.name + ": " + errno_text(errno)};
        struct stat fst {};
        if (::fstat(file.get(), &fst) != 0 || !S_ISREG(fst.st_mode)) {
            return Error{"Extract write error: " + e.name + ": not a regular file"};
        }
        Status copied = copy_entry(zip_fd, *data_offset, e, file.get());
        if (!copied) return Error{"Extract copy error: " + e.name + ": " + copied.message()};
        // Modes are applied only for bundles, and only the permission bits are kept.
        if (job.bundle) {
            if (const std::optional<uint32_t> mode = zip_unix_mode(e)) ::fchmod(file.get(), *mode & 0777);
        }
    }

    // The program the swap will start must be there, or nothing is swapped in.
    const std::string program = job.bundle ? BUNDLE_EXECUTABLE : FOLDER_EXECUTABLE;
    const std::optional<std::vector<std::string>> parts = staging_components(program, false);
    // create is false here, so a missing folder fails instead of being made empty.
    Result<UniqueFd> folder = open_folders(root.get(), *parts, parts->size() - 1, false);
    UniqueFd exe;
    if (folder) exe = UniqueFd(::openat(folder->get(), parts->back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat est {};
    if (!exe.valid() || ::fstat(exe.get(), &est) != 0 || !S_ISREG(est.st_mode)) {
        return Error{"Invalid zip: the update holds no " + program};
    }
    std::array<uint8_t, PROGRAM_HEAD_BYTES> head{};
    // A file shorter than PROGRAM_HEAD_BYTES is read and checked whole.
    const size_t head_size = static_cast<size_t>(std::min<off_t>(est.st_size, static_cast<off_t>(head.size())));
    if (Status s = read_exactly_at(exe.get(), 0, std::span(head).first(head_size)); !s) {
        return Error{"Extract copy error: " + program + ": " + s.message()};
    }
    if (!runnable_here(std::string_view(reinterpret_cast<const char*>(head.data()), head_size))) {
        return Error{"Invalid zip: the update's " + program + " is not a program this system can start"};
    }
    ::fchmod(exe.get(), 0755);

    ::unlink(job.archive.c_str());  // failure ignored
    // Every earlier return leaves the downloaded archive in place. Only this path deletes it.
    return {};
}

}  // namespace quill
