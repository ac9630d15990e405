// quillrow-unpack-update EXE_PATH: the updater's unpacking, run on the archive already beside
// the program at EXE_PATH (for tests and checks from outside; not shipped).
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "update/unpack_update.h"
#include "update/update_paths.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "Usage: %s EXE_PATH\n", argc > 0 ? argv[0] : "quillrow-unpack-update");
        return 2;
    }
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::absolute(argv[1], ec);  // as the system reports it
    if (ec) {
        std::printf("error Can't locate exe: %s\n", ec.message().c_str());
        return 1;
    }
    const quill::Result<quill::UpdatePaths> paths = quill::update_paths(exe);
    if (!paths) {
        std::printf("error %s\n", paths.message().c_str());
        return 1;
    }
    const quill::Status s = quill::unpack_update(quill::UnpackJob{paths->archive, paths->staging, paths->bundle.has_value()});
    if (!s) {
        std::printf("error %s\n", s.message().c_str());
        return 1;
    }
    std::printf("ready %s\n", paths->staging.c_str());
    return 0;
}
