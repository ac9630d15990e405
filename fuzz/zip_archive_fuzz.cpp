// Fuzz target: the update archive's central directory and every entry it lists, decompressed
// by its method into a sink bounded by the declared size, as unpacking does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "update/entry_decoders.h"
#include "update/zip_archive.h"

namespace {

constexpr uint64_t MAX_FUZZ_OUTPUT = uint64_t{4} << 20;  // keeps each run short

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const quill::ReadAtFn read_at = [&](uint64_t off, std::span<uint8_t> buf) -> quill::Status {
        if (off > size || buf.size() > size - off) return quill::Error{"past the end"};
        if (!buf.empty()) std::memcpy(buf.data(), data + off, buf.size());
        return {};
    };
    quill::Result<quill::ZipDirectory> dir = quill::read_zip_directory(read_at, size);
    if (!dir) return 0;
    for (const quill::ZipEntry& e : dir->entries) {
        if (!quill::zip_method_supported(e.method) || e.uncompressed_size > MAX_FUZZ_OUTPUT) continue;
        quill::Result<uint64_t> at = quill::zip_entry_data_offset(read_at, *dir, e);
        if (!at) continue;
        if (*at + e.compressed_size > size) __builtin_trap();  // the offset check must hold
        uint64_t pos = *at;
        uint64_t left = e.compressed_size;
        const quill::ReadFn in = [&](std::span<uint8_t> buf) -> quill::Result<size_t> {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), left));
            if (n > 0) std::memcpy(buf.data(), data + pos, n);
            pos += n;
            left -= n;
            return n;
        };
        uint64_t written = 0;
        const quill::WriteFn out = [&](std::span<const uint8_t> bytes) -> quill::Status {
            if (bytes.size() > e.uncompressed_size - written) return quill::Error{"longer than declared"};
            written += bytes.size();
            return {};
        };
        (void)quill::decompress_entry(e, in, out);
        if (written > e.uncompressed_size) __builtin_trap();
    }
    return 0;
}
