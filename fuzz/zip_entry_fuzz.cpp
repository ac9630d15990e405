// Fuzz target: each zip entry decompressor on its own. The first byte picks the method, the
// next two give the declared size (the LZMA decoder reads it); the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "update/entry_decoders.h"
#include "update/zip_archive.h"

namespace {

constexpr uint16_t METHODS[] = {quill::ZIP_STORED, quill::ZIP_DEFLATE, quill::ZIP_DEFLATE64, quill::ZIP_BZIP2,
                                quill::ZIP_LZMA,   quill::ZIP_ZSTD,    quill::ZIP_XZ};
constexpr uint64_t MAX_FUZZ_OUTPUT = uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    quill::ZipEntry e;
    e.method = METHODS[data[0] % (sizeof METHODS / sizeof METHODS[0])];
    e.uncompressed_size = static_cast<uint64_t>(data[1] | (data[2] << 8)) << 4;
    const uint8_t* stream = data + 3;
    size_t left = size - 3;
    // Small and uneven pieces, so every decoder resumes in the middle of its input.
    size_t turn = 0;
    const quill::ReadFn in = [&](std::span<uint8_t> buf) -> quill::Result<size_t> {
        const size_t want = (turn++ % 3 == 0) ? 1 : 777;
        const size_t n = std::min({buf.size(), want, left});
        if (n > 0) std::memcpy(buf.data(), stream, n);
        stream += n;
        left -= n;
        return n;
    };
    uint64_t written = 0;
    const quill::WriteFn out = [&](std::span<const uint8_t> bytes) -> quill::Status {
        written += bytes.size();
        if (written > MAX_FUZZ_OUTPUT) return quill::Error{"enough"};
        return {};
    };
    (void)quill::decompress_entry(e, in, out);
    return 0;
}
