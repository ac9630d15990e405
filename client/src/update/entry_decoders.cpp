// Decompression of one zip entry's data, by method.
#include "update/entry_decoders.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "update/inflate64.h"

namespace quill {
namespace {

// One step of a library decoder: how much it took and gave, and whether its stream ended.
struct Step {
    size_t consumed = 0;
    size_t produced = 0;
    // Set when the decoder reports its stream's end; pump then stops, even if input bytes are
    // still unread.
    bool finished = false;
};

// Drives a decoder step function over pieces of input until its stream ends.
template <typename StepFn>
Status pump(const ReadFn& in, const WriteFn& out, StepFn&& step) {
    // Two fixed 64 KiB buffers, so memory stays bounded however large the entry is.
    std::vector<uint8_t> input(STREAM_PIECE);
    std::vector<uint8_t> output(STREAM_PIECE);
    size_t in_pos = 0;
    size_t in_len = 0;
    bool in_ended = false;
    for (;;) {
        // Reads again only when the last piece is used up, and never after a zero-byte read.
        if (in_pos == in_len && !in_ended) {
            Result<size_t> got = in(input);
            if (!got) return got.error();
            in_pos = 0;
            in_len = *got;
            // A zero-byte read marks the end; from then on each step gets the leftover input,
            // possibly empty, together with ended = true.
            in_ended = in_len == 0;
        }
        // The step sees only the part of the input not yet consumed. The whole output buffer is
        // offered each time, because out() has already taken the previous output.
        Result<Step> r = step(std::span<const uint8_t>(input.data() + in_pos, in_len - in_pos),
                              std::span<uint8_t>(output), in_ended);
        if (!r) return r.error();
        in_pos += r->consumed;
        if (r->produced > 0) {
            Status s = out(std::span<const uint8_t>(output.data(), r->produced));
            if (!s) return s;
        }
        // A finished stream ends the entry, and any input after it is left unread.
        if (r->finished) return {};
        // A decoder that neither took nor gave while it had room and input left is stuck.
        if (r->consumed == 0 && r->produced == 0 && (in_ended || in_pos < in_len)) {
            return Error{"compressed data ends early"};
        }
    }
}

// A stored entry is copied piece by piece until the read returns 0.
Status copy_stored(const ReadFn& in, const WriteFn& out) {
    std::vector<uint8_t> buf(STREAM_PIECE);
    for (;;) {
        Result<size_t> got = in(buf);
        if (!got) return got.error();
        if (*got == 0) return {};
        Status s = out(std::span<const uint8_t>(buf.data(), *got));
        if (!s) return s;
    }
}

Status inflate_zlib(const ReadFn& in, const WriteFn& out) {
    z_stream z{};
    // A negative window size makes zlib read raw deflate, with no zlib header or trailer, as zip
    // entries hold it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error{"cannot start the deflate decoder"};
    // The guard calls inflateEnd on every return path, including the errors pump returns.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&z, inflateEnd);
    return pump(in, out, [&](std::span<const uint8_t> src, std::span<uint8_t> dst, bool) -> Result<Step> {
        z.next_in = const_cast<Bytef*>(src.data());
        z.avail_in = static_cast<uInt>(src.size());
        z.next_out = dst.data();
        z.avail_out = static_cast<uInt>(dst.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        // What was taken and given is worked out from what inflate left in avail_in and avail_out.
        Step st{src.size() - z.avail_in, dst.size() - z.avail_out, rc == Z_STREAM_END};
        // Z_BUF_ERROR means no progress was possible. It is passed on as a zero step, so pump
        // decides whether more input is due or the stream is stuck.
        if (rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR) return st;
        return Error{std::string("deflate: ") + (z.msg != nullptr ? z.msg : "corrupt data")};
    });
}

Status decode_bzip2(const ReadFn& in, const WriteFn& out) {
    bz_stream b{};
    // Verbosity 0 and small = 0, the library's normal, faster decoding mode.
    if (BZ2_bzDecompressInit(&b, 0, 0) != BZ_OK) return Error{"cannot start the bzip2 decoder"};
    std::unique_ptr<bz_stream, int (*)(bz_stream*)> guard(&b, BZ2_bzDecompressEnd);
    return pump(in, out, [&](std::span<const uint8_t> src, std::span<uint8_t> dst, bool) -> Result<Step> {
        b.next_in = reinterpret_cast<char*>(const_cast<uint8_t*>(src.data()));
        b.avail_in = static_cast<unsigned>(src.size());
        b.next_out = reinterpret_cast<char*>(dst.data());
        b.avail_out = static_cast<unsigned>(dst.size());
        const int rc = BZ2_bzDecompress(&b);
        Step st{src.size() - b.avail_in, dst.size() - b.avail_out, rc == BZ_STREAM_END};
        if (rc == BZ_OK || rc == BZ_STREAM_END) return st;
        // Every other bzip2 return code is an error, reported with its number.
        return Error{"bzip2: corrupt data (" + std::to_string(rc) + ")"};
    });
}

// Turns liblzma codes into text; a code not listed is given by its number.
std::string lzma_text(lzma_ret rc) {
    switch (rc) {
        case LZMA_MEM_ERROR: return "out of memory";
        case LZMA_MEMLIMIT_ERROR: return "needs more memory than allowed";
        case LZMA_FORMAT_ERROR: return "not in the expected format";
        case LZMA_OPTIONS_ERROR: return "unsupported options";
        case LZMA_DATA_ERROR: return "corrupt data";
        case LZMA_BUF_ERROR: return "compressed data ends early";
        default: return "error " + std::to_string(static_cast<int>(rc));
    }
}

// Runs a liblzma decoder (raw LZMA or xz) that is already set up.
Status pump_lzma(lzma_stream& z, const char* what, const ReadFn& in, const WriteFn& out) {
    // pump_lzma takes over the already set-up stream, and lzma_end runs on every way out.
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&z, lzma_end);
    return pump(in, out, [&](std::span<const uint8_t> src, std::span<uint8_t> dst, bool ended) -> Result<Step> {
        z.next_in = src.data();
        z.avail_in = src.size();
        z.next_out = dst.data();
        z.avail_out = dst.size();
        // LZMA_FINISH is passed only after the input has ended, so the decoder can then report
        // that the data ends early.
        const lzma_ret rc = lzma_code(&z, ended ? LZMA_FINISH : LZMA_RUN);
        Step st{src.size() - z.avail_in, dst.size() - z.avail_out, rc == LZMA_STREAM_END};
        if (rc == LZMA_OK || rc == LZMA_STREAM_END) return st;
        // Before the input ends, LZMA_BUF_ERROR with no progress only means more input is needed.
        // It becomes a zero step, and pump reads more.
        if (rc == LZMA_BUF_ERROR && st.produced == 0 && st.consumed == 0 && !ended) return st;
        return Error{std::string(what) + ": " + lzma_text(rc)};
    });
}

// Zip's LZMA: a 2-byte version, a 2-byte properties size (5), the properties, then raw LZMA1
// with or without an end marker; the declared size tells where it ends without one.
Status decode_lzma(const ZipEntry& entry, const ReadFn& in, const WriteFn& out) {
    // Nine bytes: a 2-byte version, a 2-byte properties size and 5 bytes of properties. The loop
    // is needed because a read may return fewer bytes than asked.
    std::array<uint8_t, 9> header{};
    size_t have = 0;
    while (have < header.size()) {
        Result<size_t> got = in(std::span<uint8_t>(header.data() + have, header.size() - have));
        if (!got) return got.error();
        if (*got == 0) return Error{"LZMA: header cut short"};
        have += *got;
    }
    // Bytes 2 and 3 are the properties size, little-endian.
    if ((header[2] | (header[3] << 8)) != 5) return Error{"LZMA: unexpected properties size"};
    // The first property byte packs (pb × 5 + lp) × 9 + lc, so it must be below 225. For example,
    // 93 gives pb 2, then 93 % 45 = 3 gives lp 0 and lc 3.
    uint32_t d = header[4];
    if (d >= 9 * 5 * 5) return Error{"LZMA: invalid properties"};
    lzma_options_lzma opt{};
    // The preset fills the remaining fields; pb, lp, lc and the dictionary size are then
    // overwritten.
    if (lzma_lzma_preset(&opt, 0)) return Error{"LZMA: cannot set up the decoder"};
    opt.pb = d / 45;
    d %= 45;
    opt.lp = d / 9;
    opt.lc = d % 9;
    // Bytes 5 to 8 are the dictionary size, little-endian.
    opt.dict_size = static_cast<uint32_t>(header[5]) | (static_cast<uint32_t>(header[6]) << 8) |
                    (static_cast<uint32_t>(header[7]) << 16) | (static_cast<uint32_t>(header[8]) << 24);
    // Nothing can refer further back than the whole output, so a smaller window decodes alike.
    const uint64_t enough = std::max<uint64_t>(entry.uncompressed_size, 4096);
    // The dictionary is clamped to the larger of the entry's size and 4096. A declared 64 MiB
    // dictionary becomes 10,000 bytes for a 10,000-byte entry, and 4096 for a 100-byte one.
    if (opt.dict_size > enough) opt.dict_size = static_cast<uint32_t>(enough);
    if (opt.dict_size < 4096) opt.dict_size = 4096;
    // The limit is checked after the clamp, so a large declared dictionary fails only when the
    // entry's own output is larger than the limit.
    if (opt.dict_size > MAX_LZMA_DICTIONARY) return Error{"LZMA: dictionary larger than allowed"};
    // Accepts an end marker, while the size set below lets the stream end without one.
    opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    // The 64-bit uncompressed size is split into low and high 32-bit halves.
    opt.ext_size_low = static_cast<uint32_t>(entry.uncompressed_size);
    opt.ext_size_high = static_cast<uint32_t>(entry.uncompressed_size >> 32);

    // The filter list ends with LZMA_VLI_UNKNOWN, as liblzma requires.
    const std::array<lzma_filter, 2> filters = {lzma_filter{LZMA_FILTER_LZMA1EXT, &opt},
                                                lzma_filter{LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream z = LZMA_STREAM_INIT;
    const lzma_ret rc = lzma_raw_decoder(&z, filters.data());
    if (rc != LZMA_OK) return Error{"LZMA: " + lzma_text(rc)};
    return pump_lzma(z, "LZMA", in, out);
}

Status decode_xz(const ReadFn& in, const WriteFn& out) {
    lzma_stream z = LZMA_STREAM_INIT;
    // The xz decoder is capped at MAX_XZ_MEMORY, and no flags are set.
    const lzma_ret rc = lzma_stream_decoder(&z, MAX_XZ_MEMORY, 0);
    if (rc != LZMA_OK) return Error{"xz: " + lzma_text(rc)};
    return pump_lzma(z, "xz", in, out);
}

Status decode_zstd(const ReadFn& in, const WriteFn& out) {
    std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> ctx(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!ctx) return Error{"cannot start the zstd decoder"};
    // Frames that need a larger window than this log fail with a zstd error when they are decoded.
    ZSTD_DCtx_setParameter(ctx.get(), ZSTD_d_windowLogMax, MAX_ZSTD_WINDOW_LOG);
    // Holds the last return of ZSTD_decompressStream, which is 0 only when a frame is fully
    // decoded and flushed.
    size_t last = 1;  // 0 once a frame is complete
    bool any_input = false;
    return pump(in, out, [&](std::span<const uint8_t> src, std::span<uint8_t> dst, bool ended) -> Result<Step> {
        // The end is judged only once the input has ended. It succeeds when some input came and
        // the last call completed a frame, so an entry with no bytes at all is an error.
        if (ended && src.empty()) {
            if (any_input && last == 0) return Step{0, 0, true};
            return Error{"zstd: compressed data ends early"};
        }
        any_input = true;
        ZSTD_inBuffer ib{src.data(), src.size(), 0};
        ZSTD_outBuffer ob{dst.data(), dst.size(), 0};
        last = ZSTD_decompressStream(ctx.get(), &ob, &ib);
        if (ZSTD_isError(last)) return Error{std::string("zstd: ") + ZSTD_getErrorName(last)};
        // Never reports finished itself, so pump keeps reading and frames that follow one another
        // are all decoded.
        return Step{ib.pos, ob.pos, false};
    });
}

}  // namespace

// The same methods decompress_entry handles, so an entry can be checked before any data is read.
bool zip_method_supported(uint16_t method) {
    switch (method) {
        case ZIP_STORED:
        case ZIP_DEFLATE:
        case ZIP_DEFLATE64:
        case ZIP_BZIP2:
        case ZIP_LZMA:
        case ZIP_ZSTD:
        case ZIP_XZ: return true;
        default: return false;
    }
}

// Picks the decoder by entry.method. Only LZMA also needs the entry itself, for its uncompressed
// size.
Status decompress_entry(const ZipEntry& entry, const ReadFn& in, const WriteFn& out) {
    switch (entry.method) {
        case ZIP_STORED: return copy_stored(in, out);
        case ZIP_DEFLATE: return inflate_zlib(in, out);
        case ZIP_DEFLATE64: return inflate_stream(InflateMode::Deflate64, in, out);
        case ZIP_BZIP2: return decode_bzip2(in, out);
        case ZIP_LZMA: return decode_lzma(entry, in, out);
        case ZIP_ZSTD: return decode_zstd(in, out);
        case ZIP_XZ: return decode_xz(in, out);
        // An unknown method is named by its number in the error.
        default: return Error{"unsupported compression method " + std::to_string(entry.method)};
    }
}

}  // namespace quill
