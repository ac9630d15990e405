// Unpacking a 100 MB update per method against a plain copy of the same bytes (the disk's
// speed here), our inflater against zlib on one stream, and each method's peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "process_memory.h"
#include "update/inflate64.h"
#include "update/unpack_update.h"
#include "update/update_test_support.h"
#include "update/zip_archive.h"

namespace quill {
namespace {

namespace fs = std::filesystem;
using update_test::FixtureEntry;
using update_test::make_zip;
using update_test::program_like_bytes;
using Json = nlohmann::json;

// The fixture holds this many entries, and each benchmark iteration unpacks all of them.
constexpr size_t FILES = 20;
// 5 << 20 is 5,242,880 bytes per entry, and 20 entries make 104,857,600 bytes.
constexpr size_t FILE_BYTES = 5 << 20;  // 100 MiB in all
// Every unpack iteration reports this many bytes processed. It counts the uncompressed bytes,
// whatever the archive's size, so each method's throughput compares directly with
// BM_CopySameBytes.
constexpr uint64_t TOTAL_BYTES = FILES * FILE_BYTES;

// The fixtures are made once per process (7-Zip and the slower compressors take a while).
struct Fixtures {
    // The temporary folder holds the cached archives and every work folder, so all of them go when
    // the Fixtures object is destroyed.
    update_test::TempDir dir;
    // Archives are cached by benchmark name, so "deflate" is built once although BM_UnpackUpdate,
    // BM_InflateOurs and BM_InflateZlib all use it.
    std::map<std::string, fs::path> archives;
    std::vector<FixtureEntry> entries;

    Fixtures() {
        const std::string mark = "#!/bin/sh\n";  // unpacking refuses a program that could not start
        // Subtracting mark.size() keeps this entry at exactly FILE_BYTES, like the others, so
        // TOTAL_BYTES stays exact.
        entries.push_back({"Q.app/Contents/MacOS/quillrow-rts", mark + program_like_bytes(FILE_BYTES - mark.size(), 1)});
        for (size_t i = 1; i < FILES; ++i) {
            // Each part passes a different second argument (2 to 20), so no two entries are built
            // the same way.
            entries.push_back({"Q.app/Contents/Resources/part" + std::to_string(i), program_like_bytes(FILE_BYTES, 1 + i)});
        }
    }
    // The lookup is by name only, so a later call with the same name but a different tool or
    // method gets the first archive. std::map nodes never move on insert, so the returned
    // reference stays valid.
    const fs::path& archive(const std::string& name, const std::string& tool, const Json& method) {
        auto it = archives.find(name);
        if (it != archives.end()) return it->second;
        const fs::path out = dir / (name + ".zip");
        // Only the 7zz tool is given an options object with a level. The other tools get an empty
        // object.
        make_zip(out, tool, method, entries, tool == "7zz" ? Json{{"level", 5}} : Json::object());
        return archives.emplace(name, out).first->second;
    }
};

// Shared by every benchmark of this process; destroyed (with its folder) at exit.
std::unique_ptr<Fixtures> FIXTURES;

// The fixtures are built on first use, so a run whose filter selects no benchmark never builds
// them.
Fixtures& fixtures() {
    if (!FIXTURES) FIXTURES = std::make_unique<Fixtures>();
    return *FIXTURES;
}

// Runs `job` in a child process and returns how far its resident memory peaked above where it
// started, in KiB (the child resets its peak, so the parent's fixtures do not count).
template <typename Job>
int64_t peak_growth_kib(Job job) {
    // The pipe carries the child's single 8-byte result back to the parent.
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::malloc_trim(0);  // free heap pages of the fixtures would hide the job's own
        std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM
        // The baseline is taken after trimming and resetting, so the fixtures the child inherited
        // count as starting memory.
        const int64_t before = status_kib("VmRSS");
        job();
        // VmHWM is the peak since the reset, so subtracting the baseline leaves only what the job
        // added.
        const int64_t growth = status_kib("VmHWM") - before;
        (void)!::write(fds[1], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[1]);
    // The result stays -1 unless exactly 8 bytes arrive. The parent has already closed its write
    // end, so a child that dies without writing gives end of file here instead of blocking.
    int64_t growth = -1;
    if (::read(fds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return growth;
}

void unpack_once(const fs::path& cached, const fs::path& work) {
    // The hard link is made under this name inside the work folder, on the same file system as the
    // cached archive.
    const fs::path archive = work / "QuillrowRTS-update.zip";
    // create_hard_link fails if the target exists, so a link left behind by an earlier failed run
    // is removed first.
    fs::remove(archive);
    fs::create_hard_link(cached, archive);  // unpacking deletes it
    // unpack_update clears the staging folder before it starts, so repeated iterations need no
    // cleanup between them.
    Status s = unpack_update(UnpackJob{archive, work / "Q.app.new", true});
    // Throwing ends the benchmark, so a failed unpack is never timed as if it had succeeded.
    if (!s) throw std::runtime_error(s.message());
}

void BM_UnpackUpdate(benchmark::State& state, const char* name, const char* tool, Json method) {
    const fs::path& cached = fixtures().archive(name, tool, method);
    const fs::path work = fixtures().dir / (std::string("work-") + name);
    fs::create_directories(work);
    for (auto _ : state) unpack_once(cached, work);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL_BYTES));
    state.counters["archive_MiB"] = static_cast<double>(fs::file_size(cached)) / (1 << 20);
    // Peak memory is measured after the timed loop, in a separate child, so it adds nothing to the
    // timings and the parent's fixtures are not counted.
    state.counters["peak_rss_growth_MiB"] =
        static_cast<double>(peak_growth_kib([&] { unpack_once(cached, work); })) / 1024.0;
    // Removing the work folder also removes the staging folder the last unpack left.
    fs::remove_all(work);
}

// The same bytes and files read and written in 64 KiB pieces: what the disk allows.
void BM_CopySameBytes(benchmark::State& state) {
    // The stored archive's entries are uncompressed, so reading it in order yields about the same
    // bytes. The local headers are included, and only the first TOTAL_BYTES bytes are used.
    const fs::path& source = fixtures().archive("stored", "zipfile", 0);
    const fs::path out_dir = fixtures().dir / "copy";
    fs::create_directories(out_dir);
    std::vector<char> buf(64 << 10);
    for (auto _ : state) {
        const int in = ::open(source.c_str(), O_RDONLY);
        for (size_t i = 0; i < FILES; ++i) {
            const fs::path target = out_dir / std::to_string(i);
            const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            for (size_t left = FILE_BYTES; left > 0;) {
                const ssize_t n = ::read(in, buf.data(), std::min(buf.size(), left));
                // A short or failed read or write ends that file early without reporting it.
                if (n <= 0) break;
                if (::write(out, buf.data(), static_cast<size_t>(n)) != n) break;
                left -= static_cast<size_t>(n);
            }
            ::close(out);
        }
        ::close(in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TOTAL_BYTES));
    fs::remove_all(out_dir);
}

// One entry's raw stream from a fixture archive.
std::string raw_stream(const fs::path& zip_path) {
    const std::string zip = read_whole_file(zip_path);
    const ReadAtFn read_at = update_test::memory_read_at(zip);
    Result<ZipDirectory> dir = read_zip_directory(read_at, zip.size());
    // Ties keep the earliest entry because the comparison is strict, and every entry here holds
    // FILE_BYTES, so the first entry is used.
    const ZipEntry* e = &dir->entries.front();
    for (const ZipEntry& x : dir->entries) {
        if (x.uncompressed_size > e->uncompressed_size) e = &x;
    }
    // The substring starts at the entry's data offset and is compressed_size long, so it holds the
    // compressed stream with no local header.
    return zip.substr(*zip_entry_data_offset(read_at, *dir, *e), e->compressed_size);
}

void BM_InflateOurs(benchmark::State& state, InflateMode mode, const char* name, const char* tool, Json method) {
    const std::string stream = raw_stream(fixtures().archive(name, tool, method));
    // out_bytes adds up across all iterations, which is the total SetBytesProcessed expects.
    uint64_t out_bytes = 0;
    const WriteFn sink = [&](std::span<const uint8_t> b) -> Status {
        out_bytes += b.size();
        return {};
    };
    for (auto _ : state) {
        // A fresh reader is made on each iteration, so every pass starts at the beginning of the
        // stream.
        const ReadFn in = update_test::memory_reader(stream);
        if (!inflate_stream(mode, in, sink)) state.SkipWithError("inflate failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(out_bytes));
}

void BM_InflateZlib(benchmark::State& state) {
    const std::string stream = raw_stream(fixtures().archive("deflate", "zipfile", 8));
    std::vector<uint8_t> out(64 << 10);
    uint64_t out_bytes = 0;
    for (auto _ : state) {
        z_stream z{};
        // Negative window bits select a raw deflate stream with no zlib header or trailer, which
        // is how zip entries store it.
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
        z.avail_in = static_cast<uInt>(stream.size());
        int rc = Z_OK;
        // Each pass fills up to 64 KiB of output. The loop ends at Z_STREAM_END or on any other
        // code, and anything but stream end is reported as a failure.
        while (rc == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            out_bytes += out.size() - z.avail_out;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END) state.SkipWithError("zlib failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(out_bytes));
}

// The iteration counts are fixed, and the three slowest methods (bzip2, lzma, xz) run only once.
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UnpackUpdate, stored, "stored", "zipfile", 0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UnpackUpdate, deflate, "deflate", "zipfile", 8)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UnpackUpdate, deflate64, "deflate64", "7zz", "Deflate64")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UnpackUpdate, zstd, "zstd", "raw", 93)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_UnpackUpdate, bzip2, "bzip2", "7zz", "BZip2")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_UnpackUpdate, lzma, "lzma", "7zz", "LZMA")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_UnpackUpdate, xz, "xz", "7zz", "xz")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InflateZlib)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_InflateOurs, deflate, InflateMode::Deflate, "deflate", "zipfile", 8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_InflateOurs, deflate64, InflateMode::Deflate64, "deflate64", "7zz", "Deflate64")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace quill
