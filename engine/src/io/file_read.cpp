// Reading a whole file from outside with a size limit that holds before anything is read.
#include "io/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill {
namespace {

// Closes the descriptor on every path out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

Error system_error(const std::string& path, int err) {
    return Error{"cannot read " + path + ": " + std::strerror(err)};
}

Error too_large(const std::string& path, uint64_t max_bytes) {
    return Error{path + " is larger than " + byte_limit_text(max_bytes)};
}

// An open file that is no folder, and whether it is a regular file (of at most max_bytes).
struct OpenedFile {
    FileDescriptor file;
    bool regular = false;
    uint64_t size = 0;  // regular files only
};

enum class FileKinds { AnyButFolders, RegularOnly };

Result<std::unique_ptr<OpenedFile>> open_at_most(const std::string& path, uint64_t max_bytes,
                                                 FileKinds kinds = FileKinds::AnyButFolders) {
    auto opened = std::make_unique<OpenedFile>();  // built in place: the descriptor is never copied
    // O_NONBLOCK when only a regular file will do: opening a FIFO would otherwise wait for a
    // writer; a regular file ignores it.
    const int flags = O_RDONLY | O_CLOEXEC | (kinds == FileKinds::RegularOnly ? O_NONBLOCK : 0);
    opened->file.fd = ::open(path.c_str(), flags);
    if (opened->file.fd < 0) return system_error(path, errno);
    struct stat info{};
    if (::fstat(opened->file.fd, &info) != 0) return system_error(path, errno);
    if (kinds == FileKinds::RegularOnly && !S_ISREG(info.st_mode)) return Error{path + " is not a regular file"};
    if (S_ISDIR(info.st_mode)) return system_error(path, EISDIR);
    opened->regular = S_ISREG(info.st_mode);
    opened->size = opened->regular ? static_cast<uint64_t>(info.st_size) : 0;
    if (opened->regular && opened->size > max_bytes) return too_large(path, max_bytes);
    return opened;
}

// A regular file handed over in pieces; it is read again only to place an error.
class FileInPieces final : public JsonTextSource {
public:
    FileInPieces(std::unique_ptr<OpenedFile> opened, std::string path, uint64_t max_bytes)
        : opened_(std::move(opened)), path_(std::move(path)), max_bytes_(max_bytes), piece_(PIECE_BYTES, '\0') {}

    Result<std::string_view> next_piece() override {
        size_t filled = 0;
        while (filled < piece_.size()) {
            const ssize_t got = ::read(opened_->file.fd, piece_.data() + filled, piece_.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return system_error(path_, errno);
            if (got == 0) break;
            filled += static_cast<size_t>(got);
        }
        read_ += filled;
        if (read_ > max_bytes_) return too_large(path_, max_bytes_);  // it grew while being read
        return std::string_view(piece_.data(), filled);
    }

    JsonTextPosition position(uint32_t offset) override {
        uint32_t lines = 0;
        uint64_t line_start = 0;
        std::string chunk(PIECE_BYTES, '\0');
        for (uint64_t at = 0; at < offset;) {
            const ssize_t got = ::pread(opened_->file.fd, chunk.data(), std::min<uint64_t>(chunk.size(), offset - at),
                                        static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i) {
                if (chunk[static_cast<size_t>(i)] == '\n') {
                    lines += 1;
                    line_start = at + static_cast<uint64_t>(i) + 1;
                }
            }
            at += static_cast<uint64_t>(got);
        }
        return {lines + 1, static_cast<uint32_t>(offset - line_start)};
    }

private:
    static constexpr size_t PIECE_BYTES = size_t{256} << 10;
    std::unique_ptr<OpenedFile> opened_;
    std::string path_;
    uint64_t max_bytes_;
    uint64_t read_ = 0;
    std::string piece_;
};

// A text read whole, with the memory it lives in.
class WholeText final : public JsonTextSource {
public:
    explicit WholeText(std::string text) : text_(std::move(text)), source_(text_) {}
    Result<std::string_view> next_piece() override { return source_.next_piece(); }
    JsonTextPosition position(uint32_t offset) override { return source_.position(offset); }

private:
    std::string text_;
    JsonTextInMemory source_;
};

}  // namespace

std::string byte_limit_text(uint64_t bytes) {
    if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

namespace {

Result<std::string> read_opened_file(const OpenedFile& opened, const std::string& path, uint64_t max_bytes) {
    const FileDescriptor& file = opened.file;
    // A regular file's size is known. Anything else is read a piece at a time into a text set
    // aside once at the limit, never grown by doubling: a device such as /dev/zero holds the
    // limit and one piece at most, and only the pages written to are ever touched.
    std::string text;
    text.reserve(static_cast<size_t>(opened.regular ? opened.size : max_bytes));
    constexpr size_t PIECE_BYTES = size_t{64} << 10;
    std::string piece(PIECE_BYTES, '\0');
    for (;;) {
        const ssize_t got = ::read(file.fd, piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return system_error(path, errno);
        if (got == 0) break;
        if (text.size() + static_cast<uint64_t>(got) > max_bytes) return too_large(path, max_bytes);
        text.append(piece.data(), static_cast<size_t>(got));
    }
    return text;
}

}  // namespace

Result<std::string> read_file_at_most(const std::string& path, uint64_t max_bytes) {
    Result<std::unique_ptr<OpenedFile>> opened = open_at_most(path, max_bytes);
    if (!opened) return std::move(opened).error();
    return read_opened_file(**opened, path, max_bytes);
}

Result<std::string> read_regular_file_at_most(const std::string& path, uint64_t max_bytes) {
    Result<std::unique_ptr<OpenedFile>> opened = open_at_most(path, max_bytes, FileKinds::RegularOnly);
    if (!opened) return std::move(opened).error();
    return read_opened_file(**opened, path, max_bytes);
}

Result<std::unique_ptr<JsonTextSource>> open_json_text(const std::string& path, uint64_t max_bytes) {
    Result<std::unique_ptr<OpenedFile>> opened = open_at_most(path, max_bytes);
    if (!opened) return std::move(opened).error();
    if ((*opened)->regular) return std::unique_ptr<JsonTextSource>(std::make_unique<FileInPieces>(std::move(*opened), path, max_bytes));
    // A pipe or a device cannot be read twice, and has no size to check first.
    Result<std::string> text = read_opened_file(**opened, path, max_bytes);
    if (!text) return std::move(text).error();
    return std::unique_ptr<JsonTextSource>(std::make_unique<WholeText>(std::move(*text)));
}

}  // namespace quill
