// The update download and the whole update job of the version thread.
#include "update/download_update.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "update/unique_fd.h"
#include "update/unpack_update.h"
#include "update/update_paths.h"
#include "web/http.h"
#include "web/update_requests.h"

namespace quill {

bool download_to_file(const std::string& url, const std::filesystem::path& path, UpdateCells& cells,
                      const UpdateSetup& setup) {
    HttpRequest request = download_request(url);
    request.test_ca_file = setup.test_ca_file;

    UniqueFd file;
    std::string open_error;
    bool write_failed = false;
    bool too_large = false;
    bool file_created = false;
    UpdateProgress progress;
    DownloadSink sink;
    sink.max_content_length = MAX_UPDATE_ARCHIVE_BYTES;
    sink.on_start = [&](uint64_t content_length) {
        progress = UpdateProgress{0, content_length};
        cells.set_progress(progress);
        // Refused at its headers: no file, no byte of it read.
        too_large = content_length > MAX_UPDATE_ARCHIVE_BYTES;
        if (too_large) return;
        // A fresh file: whatever sat at this name (a link included) is replaced, not followed.
        ::unlink(path.c_str());
        file = UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file.valid()) open_error = errno_text(errno);
        file_created = file.valid();
    };
    sink.on_bytes = [&](std::span<const uint8_t> bytes) {
        if (!file.valid()) return false;
        if (bytes.size() > MAX_UPDATE_ARCHIVE_BYTES - progress.done) {
            too_large = true;
            return false;
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                write_failed = true;
                return false;
            }
            done += static_cast<size_t>(n);
        }
        progress.done += bytes.size();
        cells.set_progress(progress);
        return true;
    };

    WebResult<uint64_t> got = download(request, sink);
    const bool failed = !open_error.empty() || write_failed || too_large || !got || !file.close_checked();
    // A partial archive is of no use and may be gigabytes: it goes at once, not at the next start.
    if (failed && file_created) ::unlink(path.c_str());
    if (!open_error.empty()) {
        cells.error.set("Can't write update: " + open_error);
        return true;
    }
    if (write_failed) {
        cells.error.set("Write error during update");
        return true;
    }
    if (too_large) {
        cells.error.set("Download read error: the update is larger than " +
                        std::to_string(MAX_UPDATE_ARCHIVE_BYTES >> 20) + " MiB");
        return true;
    }
    if (!got) {
        // Reached with an answer whose body then failed: a read error; else the request failed.
        const bool reading = got.error().kind == WebFailure::Read;
        cells.error.set((reading ? "Download read error: " : "Download failed: ") + got.message());
        return true;
    }
    if (failed) {  // the file's close failed
        cells.error.set("Write error during update");
        return true;
    }
    return false;
}

void download_update_macos(const std::string& url, UpdateCells& cells, const UpdateSetup& setup) {
    if (!setup.exe) {
        cells.error.set("Can't locate exe: " + setup.exe.message());
        return;
    }
    Result<UpdatePaths> paths = update_paths(*setup.exe);
    if (!paths) {
        cells.error.set(paths.message());
        return;
    }
    if (download_to_file(url, paths->archive, cells, setup)) return;
    Status unpacked = unpack_update(UnpackJob{paths->archive, paths->staging, paths->bundle.has_value()});
    if (!unpacked) {
        cells.error.set(unpacked.message());
        return;
    }
    cells.ready.set(paths->staging.string());
}

}  // namespace quill
