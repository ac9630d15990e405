// Our own inflater for raw Deflate and Deflate64 streams (zip methods 8 and 9).
#include "update/inflate64.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace quill {
namespace {

constexpr int MAX_CODE_BITS = 15;
constexpr int FAST_BITS = 10;  // codes up to this long decode with one table look-up
constexpr size_t HISTORY = size_t{64} << 10;
constexpr size_t MAX_MATCH = 65538;  // Deflate64's longest; plain Deflate stops at 258
// Output is written straight after the history and handed on when this buffer is full, so
// copies never wrap around; 8 spare bytes let matches be copied in whole words.
constexpr size_t OUT_BUFFER = size_t{256} << 10;
constexpr size_t OUT_SPARE = 8;
constexpr size_t MAX_PAD_BYTES = 16;  // zero bytes fed past the end before giving up

constexpr std::array<uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint32_t, 32> DIST_BASE = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                                49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                                2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<uint8_t, 32> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
constexpr std::array<uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A canonical Huffman code: a table for short codes, counts and sorted symbols for the rest.
struct Huffman {
    struct Fast {
        uint16_t symbol = 0;
        uint8_t length = 0;  // 0: no code this short starts with these bits
    };
    std::array<Fast, 1 << FAST_BITS> fast{};
    std::array<uint16_t, MAX_CODE_BITS + 1> count{};
    std::array<uint16_t, 320> symbol{};
};

uint32_t reverse_bits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1u);
        code >>= 1;
    }
    return r;
}

// Builds the code for `lengths`. Over-subscribed sets fail; an incomplete set is allowed only
// when it has at most one code (as zlib allows), since a lone distance code is common.
Status build_huffman(Huffman& h, const uint8_t* lengths, int n) {
    h.count.fill(0);
    for (int s = 0; s < n; ++s) h.count[lengths[s]] += 1;
    h.count[0] = 0;
    int left = 1;
    int max_length = 0;
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return Error{"over-subscribed Huffman code"};
        if (h.count[len] != 0) max_length = len;
    }
    if (left > 0 && max_length > 1) return Error{"incomplete Huffman code"};

    std::array<uint16_t, MAX_CODE_BITS + 2> offset{};
    for (int len = 1; len <= MAX_CODE_BITS; ++len) offset[len + 1] = static_cast<uint16_t>(offset[len] + h.count[len]);
    for (int s = 0; s < n; ++s) {
        if (lengths[s] != 0) h.symbol[offset[lengths[s]]++] = static_cast<uint16_t>(s);
    }

    h.fast.fill(Huffman::Fast{});
    std::array<uint32_t, MAX_CODE_BITS + 1> next_code{};
    uint32_t code = 0;
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        code = (code + h.count[len - 1]) << 1;
        next_code[len] = code;
    }
    for (int s = 0; s < n; ++s) {
        const int len = lengths[s];
        if (len == 0) continue;
        const uint32_t c = next_code[len]++;
        if (len > FAST_BITS) continue;
        for (uint32_t i = reverse_bits(c, len); i < (1u << FAST_BITS); i += 1u << len) {
            h.fast[i] = Huffman::Fast{static_cast<uint16_t>(s), static_cast<uint8_t>(len)};
        }
    }
    return {};
}

// Least-significant-bit-first reader over pulled pieces of input. Past the end it feeds a few
// zero bytes so the last codes can be looked up whole; using any of them is a truncation.
class BitReader {
public:
    explicit BitReader(const ReadFn& in) : in_(in), buf_(STREAM_PIECE) {}

    // Makes at least 57 bits available (zeros past the end).
    void refill() {
        while (count_ <= 56) {
            if (pos_ + 8 <= len_) {
                uint64_t word;
                std::memcpy(&word, buf_.data() + pos_, 8);  // little-endian hosts only
                bits_ |= word << count_;
                const unsigned take = (63 - count_) >> 3;
                pos_ += take;
                count_ += take * 8;
                return;
            }
            if (pos_ < len_) {
                bits_ |= static_cast<uint64_t>(buf_[pos_++]) << count_;
                count_ += 8;
                continue;
            }
            if (!pull()) {
                if (pad_ >= MAX_PAD_BYTES) {
                    fail("unexpected end of compressed data");
                    count_ += 8;  // keeps callers' arithmetic sane until they see failed()
                } else {
                    pad_ += 1;
                    count_ += 8;
                }
            }
        }
    }

    uint32_t peek(unsigned n) const { return static_cast<uint32_t>(bits_ & ((uint64_t{1} << n) - 1)); }
    uint64_t peek_all() const { return bits_; }
    void drop(unsigned n) {
        bits_ >>= n;
        count_ -= n;
    }
    uint32_t take(unsigned n) {
        const uint32_t v = peek(n);
        drop(n);
        return v;
    }
    unsigned available() const { return count_; }
    void align_to_byte() { drop(count_ & 7u); }

    // Whether bits beyond the real input were consumed.
    bool overran() const { return count_ < pad_ * 8; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    void fail(std::string text) {
        if (!failed_) error_ = std::move(text);
        failed_ = true;
    }

    // Copies n whole bytes of a stored block (the reader is byte-aligned) to `to`.
    bool read_bytes(uint8_t* to, size_t n) {
        while (n > 0 && count_ >= 8) {
            if (overran() || count_ - 8 < pad_ * 8) return false;  // a padded byte
            *to++ = static_cast<uint8_t>(bits_);
            drop(8);
            n -= 1;
        }
        if (n > 0) bits_ = 0;  // empty now; its look-ahead bytes are about to be copied directly
        while (n > 0) {
            if (pos_ == len_ && !pull()) return false;
            const size_t chunk = std::min(n, len_ - pos_);
            std::memcpy(to, buf_.data() + pos_, chunk);
            pos_ += chunk;
            to += chunk;
            n -= chunk;
        }
        return true;
    }

private:
    bool pull() {
        if (ended_) return false;
        Result<size_t> got = in_(std::span<uint8_t>(buf_.data(), buf_.size()));
        if (!got) {
            fail(got.message());
            ended_ = true;
            return false;
        }
        pos_ = 0;
        len_ = *got;
        if (len_ == 0) ended_ = true;
        return len_ > 0;
    }

    const ReadFn& in_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t len_ = 0;
    bool ended_ = false;
    uint64_t bits_ = 0;
    unsigned count_ = 0;
    size_t pad_ = 0;
    bool failed_ = false;
    std::string error_;
};

// Decodes one symbol; needs at least 15 bits available. -1 for bits that are no code.
inline int decode_symbol(BitReader& br, const Huffman& h) {
    const Huffman::Fast f = h.fast[br.peek(FAST_BITS)];
    if (f.length != 0) {
        br.drop(f.length);
        return f.symbol;
    }
    uint64_t b = br.peek_all();
    int code = 0;
    int first = 0;
    int index = 0;
    for (int len = 1; len <= MAX_CODE_BITS; ++len) {
        code |= static_cast<int>(b & 1u);
        b >>= 1;
        const int count = h.count[len];
        if (code - count < first) {
            br.drop(static_cast<unsigned>(len));
            return h.symbol[index + (code - first)];
        }
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

class Inflater {
public:
    Inflater(InflateMode mode, const ReadFn& in, const WriteFn& out)
        : deflate64_(mode == InflateMode::Deflate64), br_(in), out_(out), window_(OUT_BUFFER + OUT_SPARE) {}

    Status run() {
        for (;;) {
            br_.refill();
            const uint32_t final_block = br_.take(1);
            const uint32_t type = br_.take(2);
            Status s;
            if (type == 0) {
                s = stored_block();
            } else if (type == 1) {
                s = fixed_block();
            } else if (type == 2) {
                s = dynamic_block();
            } else {
                s = Error{"invalid block type"};
            }
            // A failed read is the cause of whatever the block decoding made of the zeros after it.
            if (br_.failed()) return Error{br_.error()};
            if (!s) return s;
            if (br_.overran()) return Error{"unexpected end of compressed data"};
            if (final_block != 0) break;
        }
        return flush();
    }

private:
    Status flush() {
        if (pos_ > flushed_) {
            Status s = out_(std::span<const uint8_t>(window_.data() + flushed_, pos_ - flushed_));
            if (!s) return s;
        }
        flushed_ = pos_;
        return {};
    }

    // Makes room for `need` more bytes after pos_, keeping the last 64 KiB as history.
    Status make_room(size_t need) {
        if (pos_ + need <= OUT_BUFFER) return {};
        Status s = flush();
        if (!s) return s;
        const size_t keep = std::min(pos_, HISTORY);
        std::memmove(window_.data(), window_.data() + pos_ - keep, keep);
        pos_ = keep;
        flushed_ = keep;
        return {};
    }

    Status stored_block() {
        br_.align_to_byte();
        br_.refill();
        const uint32_t len = br_.take(16);
        const uint32_t nlen = br_.take(16);
        if (br_.overran()) return Error{"unexpected end of compressed data"};
        if ((len ^ 0xFFFFu) != nlen) return Error{"stored block length does not match its complement"};
        size_t left = len;
        while (left > 0) {
            const size_t chunk = std::min<size_t>(left, HISTORY);
            Status s = make_room(chunk);
            if (!s) return s;
            if (!br_.read_bytes(window_.data() + pos_, chunk)) {
                return Error{br_.failed() ? br_.error() : "unexpected end of compressed data"};
            }
            pos_ += chunk;
            left -= chunk;
        }
        return {};
    }

    Status fixed_block() {
        std::array<uint8_t, 320> lengths{};
        for (int s = 0; s < 144; ++s) lengths[s] = 8;
        for (int s = 144; s < 256; ++s) lengths[s] = 9;
        for (int s = 256; s < 280; ++s) lengths[s] = 7;
        for (int s = 280; s < 288; ++s) lengths[s] = 8;
        Status s = build_huffman(literals_, lengths.data(), 288);
        if (!s) return s;
        std::array<uint8_t, 32> dist_lengths;
        dist_lengths.fill(5);
        s = build_huffman(distances_, dist_lengths.data(), 32);
        if (!s) return s;
        return codes();
    }

    Status dynamic_block() {
        br_.refill();
        const int nlit = static_cast<int>(br_.take(5)) + 257;
        const int ndist = static_cast<int>(br_.take(5)) + 1;
        const int ncode = static_cast<int>(br_.take(4)) + 4;
        if (nlit > 286 || ndist > (deflate64_ ? 32 : 30)) return Error{"too many length or distance codes"};

        std::array<uint8_t, 19> code_lengths{};
        br_.refill();
        for (int i = 0; i < ncode; ++i) code_lengths[CODE_LENGTH_ORDER[i]] = static_cast<uint8_t>(br_.take(3));
        Huffman lencode;
        Status s = build_huffman(lencode, code_lengths.data(), 19);
        if (!s) return Error{"invalid code lengths code: " + s.message()};

        std::array<uint8_t, 320> lengths{};
        int index = 0;
        while (index < nlit + ndist) {
            br_.refill();
            if (br_.failed()) return Error{br_.error()};
            const int sym = decode_symbol(br_, lencode);
            if (sym < 0) return Error{"invalid code length"};
            if (sym < 16) {
                lengths[index++] = static_cast<uint8_t>(sym);
                continue;
            }
            uint8_t value = 0;
            int repeat = 0;
            if (sym == 16) {
                if (index == 0) return Error{"repeat with no previous code length"};
                value = lengths[index - 1];
                repeat = 3 + static_cast<int>(br_.take(2));
            } else if (sym == 17) {
                repeat = 3 + static_cast<int>(br_.take(3));
            } else {
                repeat = 11 + static_cast<int>(br_.take(7));
            }
            if (index + repeat > nlit + ndist) return Error{"code lengths run past their count"};
            while (repeat-- > 0) lengths[index++] = value;
        }
        if (lengths[256] == 0) return Error{"no end-of-block code"};
        s = build_huffman(literals_, lengths.data(), nlit);
        if (!s) return Error{"invalid literal/length code: " + s.message()};
        s = build_huffman(distances_, lengths.data() + nlit, ndist);
        if (!s) return Error{"invalid distance code: " + s.message()};
        return codes();
    }

    // The literal/length and distance codes of one block, up to its end-of-block code.
    Status codes() {
        const size_t max_match = deflate64_ ? MAX_MATCH : 258;
        uint8_t* const w = window_.data();
        for (;;) {
            // Room for two literals and a longest match.
            if (pos_ + max_match + 2 > OUT_BUFFER) {
                Status s = make_room(max_match + 2);
                if (!s) return s;
            }
            br_.refill();
            if (br_.failed()) return Error{br_.error()};
            int sym = decode_symbol(br_, literals_);
            if (sym < 256) {
                if (sym < 0) return Error{"invalid literal/length code"};
                w[pos_++] = static_cast<uint8_t>(sym);
                // A second literal without another refill: 57 - 15 bits are still there.
                sym = decode_symbol(br_, literals_);
                if (sym < 256) {
                    if (sym < 0) return Error{"invalid literal/length code"};
                    w[pos_++] = static_cast<uint8_t>(sym);
                    continue;
                }
                br_.refill();
            }
            if (sym == 256) return {};
            const int li = sym - 257;
            if (li >= 29) return Error{"invalid literal/length code"};
            size_t length;
            if (li == 28 && deflate64_) {
                length = 3 + br_.take(16);
            } else {
                length = LENGTH_BASE[li] + br_.take(LENGTH_EXTRA[li]);
            }
            if (br_.available() < 30) br_.refill();
            const int dsym = decode_symbol(br_, distances_);
            if (dsym < 0 || dsym >= (deflate64_ ? 32 : 30)) return Error{"invalid distance code"};
            const size_t dist = DIST_BASE[dsym] + br_.take(DIST_EXTRA[dsym]);
            if (dist > pos_) return Error{"distance too far back"};
            copy_match(w + pos_, dist, length);
            pos_ += length;
        }
    }

    static void copy_match(uint8_t* to, size_t dist, size_t length) {
        const uint8_t* from = to - dist;
        if (dist >= 8) {
            // Each word's source is already written; may write up to 7 spare bytes past the end.
            for (size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
        } else if (dist == 1) {
            std::memset(to, *from, length);
        } else {
            for (size_t i = 0; i < length; ++i) to[i] = from[i];
        }
    }

    const bool deflate64_;
    BitReader br_;
    const WriteFn& out_;
    std::vector<uint8_t> window_;
    size_t pos_ = 0;
    size_t flushed_ = 0;
    Huffman literals_;
    Huffman distances_;
};

}  // namespace

Status inflate_stream(InflateMode mode, const ReadFn& in, const WriteFn& out) {
    Inflater inflater(mode, in, out);
    return inflater.run();
}

}  // namespace quill
