// The spectator feed's frame: one MessagePack snapshot of a live match, and its decoder.
#include "io/spectator_frame.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/bytes.h"
#include "io/msgpack.h"
#include "io/spectator_records.h"

namespace quill {

// Maps the phase byte of a frame to its display label: codes 0 to 4 have names, and any other
// value reads "Unknown" instead of failing.
std::string_view spectator_phase_label(uint8_t phase) {
    switch (phase) {
    case 0: return "Waiting for Players";
    case 1: return "Mulligan";
    case 2: return "Running";
    case 3: return "Betting";
    case 4: return "Ended";
    default: return "Unknown";
    }
}

namespace {

using msgpack::Head;
using msgpack::Kind;

// Type tests that let value() route a field's C++ type to list, optional or fixed-array decoding.
template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsArray : std::false_type {};
template <typename T, size_t N> struct IsArray<std::array<T, N>> : std::true_type {};

// The fewest bytes one encoded element can take, so a declared count can be checked against
// the bytes left before anything is reserved.
template <typename T>
constexpr size_t min_encoded_bytes() {
    // A record needs at least its head byte plus one byte for each required field, so a record
    // with three required bits costs at least 4 bytes; every other element type costs at least 1.
    if constexpr (requires { SpectatorRecord<T>::required; })
        return 1 + static_cast<size_t>(std::popcount(SpectatorRecord<T>::required));
    else
        return 1;
}

// The record's fields that are lists indexed by seat, a bit per field; none unless it names them.
template <typename Spec>
constexpr uint32_t seat_lists() {
    if constexpr (requires { Spec::seat_lists; }) return Spec::seat_lists;
    else return 0;
}

// EntityKind takes its names from ENTITY_KIND_NAMES, and every other enum decoded here takes
// PLAYER_TYPE_NAMES.
template <typename E>
constexpr const auto& variant_names() {
    if constexpr (std::is_same_v<E, EntityKind>) return ENTITY_KIND_NAMES;
    else return PLAYER_TYPE_NAMES;
}

// Copying through memcpy reads a word from any address, aligned or not, without breaking aliasing
// rules.
template <typename Word>
Word load(const char* p) {
    Word w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Keys are short and compared some 150,000 times per large frame: whole words, inline, with an
// overlapping last word, and no load outside either text.
inline bool same_name(std::string_view a, std::string_view b) {
    // Worked case for 13 bytes: the loop compares bytes 0 to 7, stops since 8 + 8 is not below 13,
    // then the last word compares bytes 5 to 12. For exactly 8 bytes the loop never runs and the
    // last word covers the whole key.
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            if (load<uint64_t>(x + i) != load<uint64_t>(y + i)) return false;
        return load<uint64_t>(x + n - 8) == load<uint64_t>(y + n - 8);
    }
    // Four to seven bytes are covered by two overlapping 4-byte words; shorter keys fall through
    // to the byte loop.
    if (n >= 4) return load<uint32_t>(x) == load<uint32_t>(y) && load<uint32_t>(x + n - 4) == load<uint32_t>(y + n - 4);
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// Index of the name in the list, or N when it is not there.
template <size_t N>
uint32_t name_index(const std::string_view (&names)[N], std::string_view key) {
    // A linear scan in list order; callers treat any index of N or more as an unknown name.
    for (uint32_t i = 0; i < N; ++i)
        if (same_name(names[i], key)) return i;
    return N;
}

// Decodes one MessagePack value at a time by reading its head and dispatching on the C++ type
// being filled. The first failure is kept together with its byte offset, and every allocation is
// charged against a budget derived from the message size before it is made.
class FrameDecoder {
public:
    explicit FrameDecoder(std::span<const uint8_t> bytes) : r_(bytes), budget_left_(spectator_decode_budget(bytes.size())) {}

    // Nothing is read after the top-level record, so bytes past it are not looked at.
    bool frame(SpectatorFrame& out) {
        Head h;
        return head(h) && record(h, out);
    }

    std::string error_text() const {
        return "at byte " + std::to_string(error_at_) + ": " + (error_ != nullptr ? error_ : "unknown error");
    }

private:
    // Only the first failure is recorded, so the false results returned while callers unwind
    // cannot overwrite it. Returning false lets callers write `return ok || fail(...)`.
    bool fail(const char* why) {
        if (error_ == nullptr) {
            error_ = why;
            error_at_ = head_at_;
        }
        return false;
    }

    // The position is taken before the read so that an error points at the start of this value.
    bool head(Head& h) {
        head_at_ = r_.position();
        return r_.read(h) || fail(msgpack::fault_text(r_.fault()));
    }

    // Takes `bytes` of the message's allocation budget before they are allocated.
    bool charge(size_t bytes) {
        if (bytes > budget_left_) return fail("the message decodes to more memory than its size allows");
        budget_left_ -= bytes;
        return true;
    }

    // Charges `count` elements of E, refusing a count that would overflow first.
    template <typename E>
    bool charge_elements(size_t count) {
        // Dividing the budget by the element size, rather than multiplying the count, means a huge
        // declared count cannot wrap the product past the check.
        if (count > budget_left_ / sizeof(E)) return fail("the message decodes to more memory than its size allows");
        budget_left_ -= count * sizeof(E);
        return true;
    }

    template <typename T>
    bool next(T& out) {
        Head h;
        return head(h) && value(h, out);
    }

    template <typename T>
    bool value(const Head& h, T& out) {
        // bool is tested before the integral branch because bool is itself an integral type.
        if constexpr (std::is_same_v<T, bool>) {
            if (h.kind != Kind::Bool) return fail("expected a boolean");
            out = h.boolean;
            return true;
        } else if constexpr (std::is_integral_v<T>) {
            return integer(h, out);
        } else if constexpr (std::is_same_v<T, float>) {
            // A float field also accepts either integer encoding, converted to the nearest float.
            switch (h.kind) {
            case Kind::F32: out = h.f32; return true;
            case Kind::F64: out = static_cast<float>(h.f64); return true;  // rounded to nearest
            case Kind::UInt: out = static_cast<float>(h.u); return true;
            case Kind::Int: out = static_cast<float>(h.i); return true;
            default: return fail("expected a float");
            }
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Text may arrive as Str or Bin; it is checked for UTF-8 before its length is charged
            // and copied.
            if (h.kind != Kind::Str && h.kind != Kind::Bin) return fail("expected text");
            if (!is_valid_utf8(h.bytes)) return fail("text is not valid UTF-8");
            if (!charge(h.bytes.size())) return false;
            out.assign(h.text());
            return true;
        } else if constexpr (std::is_enum_v<T>) {
            return variant(h, out);
        } else if constexpr (IsOptional<T>::value) {
            // Nil clears the optional; any other head is decoded into a freshly emplaced value.
            if (h.kind == Kind::Nil) {
                out.reset();
                return true;
            }
            return value(h, out.emplace());
        } else if constexpr (IsVector<T>::value) {
            return list(h, out);
        } else if constexpr (IsArray<T>::value) {
            return fixed_array(h, out);
        } else {
            // Every remaining type is decoded as a record, so it needs a SpectatorRecord
            // description.
            return record(h, out);
        }
    }

    template <typename T>
    bool integer(const Head& h, T& out) {
        using Lim = std::numeric_limits<T>;
        // Each encoding is range-checked against T: a UInt of 300 fails for uint8_t, and an Int of
        // -1 fails for any unsigned T.
        if (h.kind == Kind::UInt) {
            if (h.u > static_cast<uint64_t>(Lim::max())) return fail("integer out of range");
            out = static_cast<T>(h.u);
            return true;
        }
        if (h.kind == Kind::Int) {
            if constexpr (std::is_unsigned_v<T>) {
                // The sign is tested first, so the cast to uint64_t only ever sees a non-negative
                // value.
                if (h.i < 0 || static_cast<uint64_t>(h.i) > static_cast<uint64_t>(Lim::max()))
                    return fail("integer out of range");
            } else {
                if (h.i < static_cast<int64_t>(Lim::min()) || h.i > static_cast<int64_t>(Lim::max()))
                    return fail("integer out of range");
            }
            out = static_cast<T>(h.i);
            return true;
        }
        return fail("expected an integer");
    }

    // A bare index must come in an unsigned encoding; the key of the one-entry map form may
    // take any integer encoding of a value in range.
    template <typename E>
    bool variant(const Head& h, E& out) {
        // Accepts three forms: a name, an unsigned index, or a one-entry map whose key is a name
        // or index and whose value is nil.
        constexpr const auto& names = variant_names<E>();
        constexpr uint32_t count = std::size(names);
        uint64_t index = count;
        if (h.kind == Kind::Str || h.kind == Kind::Bin) {
            index = name_index(names, h.text());
            if (index >= count) return fail("unknown variant name");
        } else if (h.kind == Kind::UInt) {
            if (h.u >= count) return fail("variant index out of range");
            index = h.u;
        } else if (h.kind == Kind::Map) {
            if (h.count != 1) return fail("a variant map must hold exactly one entry");
            Head k;
            if (!head(k)) return false;
            if (k.kind == Kind::Str || k.kind == Kind::Bin) {
                index = name_index(names, k.text());
                if (index >= count) return fail("unknown variant name");
            } else if (k.kind == Kind::UInt) {
                if (k.u >= count) return fail("variant index out of range");
                index = k.u;
            } else if (k.kind == Kind::Int) {
                if (k.i < 0 || k.i >= static_cast<int64_t>(count)) return fail("variant index out of range");
                index = static_cast<uint64_t>(k.i);
            } else {
                return fail("expected a variant name or index");
            }
            Head v;
            if (!head(v)) return false;
            if (v.kind != Kind::Nil) return fail("a variant without data must map to nil");
            // The map's single key and value have been consumed at this point, so the map can be
            // left.
            r_.leave();
        } else {
            return fail("expected a variant");
        }
        out = static_cast<E>(index);
        return true;
    }

    template <typename E>
    bool list(const Head& h, std::vector<E>& out) {
        // The seat cap applies to this list only; resetting it here stops nested lists from
        // inheriting it.
        const uint32_t max_entries = std::exchange(max_entries_, UINT32_MAX);
        out.clear();
        if (h.kind == Kind::Array) {
            if (h.count > max_entries) return fail("more entries than a match has seats");
            // Once fewer bytes are left than one more element needs, the list cannot be
            // complete: stopping there keeps the vector within this reservation.
            constexpr size_t min_bytes = min_encoded_bytes<E>();
            // Worked case: a declared count of 1,000,000 with 40 bytes left and 4-byte elements
            // reserves and charges only 10 entries.
            const size_t reserved = std::min<size_t>(h.count, r_.remaining() / min_bytes);
            if (!charge_elements<E>(reserved)) return false;
            out.reserve(reserved);
            for (uint32_t i = 0; i < h.count; ++i) {
                // Checked before each element, so a truncated list ends here with an end-of-input
                // error instead of growing the vector past its reservation.
                if (r_.remaining() < min_bytes) {
                    head_at_ = r_.position();
                    return fail(msgpack::fault_text(msgpack::Fault::EndOfInput));
                }
                if (!next(out.emplace_back())) return false;
            }
            r_.leave();
            return true;
        }
        // In the Bin form each byte becomes one element, decoded as an unsigned integer; only
        // arithmetic element types are charged and reserved up front.
        if (h.kind == Kind::Bin) {
            if (h.bytes.size() > max_entries) return fail("more entries than a match has seats");
            if constexpr (std::is_arithmetic_v<E>) {
                if (!charge_elements<E>(h.bytes.size())) return false;
                out.reserve(h.bytes.size());
            }
            for (const uint8_t b : h.bytes)
                if (!value(byte_head(b), out.emplace_back())) return false;
            return true;
        }
        return fail("expected a list");
    }

    template <typename E, size_t N>
    bool fixed_array(const Head& h, std::array<E, N>& out) {
        if (h.kind == Kind::Array) {
            // A fixed array must match its length exactly, in either the array form or the bytes
            // form.
            if (h.count != N) return fail("fixed-size array of the wrong length");
            for (E& e : out)
                if (!next(e)) return false;
            r_.leave();
            return true;
        }
        if (h.kind == Kind::Bin) {
            if (h.bytes.size() != N) return fail("fixed-size array of the wrong length");
            for (size_t i = 0; i < N; ++i)
                if (!value(byte_head(h.bytes[i]), out[i])) return false;
            return true;
        }
        return fail("expected a fixed-size array");
    }

    // Builds a UInt head for one byte of a Bin list so that it reuses the ordinary value checks.
    static Head byte_head(uint8_t b) {
        Head h;
        h.kind = Kind::UInt;
        h.u = b;
        return h;
    }

    // Field I of a record described by Spec; a list indexed by seat gets the seat cap.
    template <typename Spec, size_t I, typename F>
    bool field_value(F& f) {
        // The cap is set just before the read, and list() takes it and clears it.
        if constexpr (((seat_lists<Spec>() >> I) & 1u) != 0) max_entries_ = SPECTATOR_MAX_SEAT_ENTRIES;
        return next(f);
    }

    template <typename Spec, typename Tuple, size_t... I>
    bool field_at(Tuple t, uint32_t index, std::index_sequence<I...>) {
        bool ok = false;
        static_cast<void>(((index == I ? (ok = field_value<Spec, I>(std::get<I>(t)), true) : false) || ...));
        return ok;
    }

    // The array form: the first `count` fields one after the other, stopping at the first failure.
    template <typename Spec, typename Tuple, size_t... I>
    bool first_fields(Tuple t, uint32_t count, std::index_sequence<I...>) {
        // Fields at positions of count or more are skipped as true, and the && fold stops at the
        // first field that fails.
        return ((I >= count || field_value<Spec, I>(std::get<I>(t))) && ...);
    }

    template <typename T>
    bool field(T& out, uint32_t index) {
        using Spec = SpectatorRecord<T>;
        return field_at<Spec>(Spec::fields(out), index, std::make_index_sequence<std::size(Spec::names)>{});
    }

    template <typename T>
    bool record(const Head& h, T& out) {
        using Spec = SpectatorRecord<T>;
        constexpr uint32_t field_count = std::size(Spec::names);
        if (h.kind == Kind::Array) {
            // The array form must hold at least array_min fields; trailing fields it omits keep
            // whatever out held before.
            if (h.count < Spec::array_min) return fail("record array with too few fields");
            if (h.count > field_count) return fail("record array with too many fields");
            if (!first_fields<Spec>(Spec::fields(out), h.count, std::make_index_sequence<field_count>{})) return false;
            r_.leave();
            return true;
        }
        if (h.kind != Kind::Map) return fail("expected a record");
        uint32_t seen = 0;
        // When keys come in field order, each one matches on the first comparison and the full
        // name search is never run.
        uint32_t expected = 0;  // writers mostly keep wire order: try the next field's name first
        for (uint32_t e = 0; e < h.count; ++e) {
            Head k;
            if (!head(k)) return false;
            uint32_t index = field_count;
            if (k.kind == Kind::Str || k.kind == Kind::Bin)
                index = expected < field_count && same_name(Spec::names[expected], k.text()) ? expected : name_index(Spec::names, k.text());
            else if (k.kind == Kind::UInt) index = k.u < field_count ? static_cast<uint32_t>(k.u) : field_count;
            else return fail("a record key must be a field name or an unsigned field index");
            if (index == field_count) {
                // Unknown entries are skipped whole; moving head_at_ makes any error inside one
                // point at the skipped value.
                head_at_ = r_.position();
                if (!r_.skip_value()) return fail(msgpack::fault_text(r_.fault()));
                continue;
            }
            // seen keeps one bit per field index, so a repeated key is refused instead of decoding
            // the field twice.
            if ((seen >> index) & 1u) return fail("a field given twice");
            seen |= 1u << index;
            expected = index + 1;
            if (!field(out, index)) return false;
        }
        // Required fields are checked only after every entry has been read, so their order on the
        // wire does not matter.
        if ((seen & Spec::required) != Spec::required) return fail("a required field is missing");
        r_.leave();
        return true;
    }

    msgpack::Reader r_;
    // Starts at spectator_decode_budget of the input size and only ever shrinks as allocations are
    // charged.
    size_t budget_left_;                // bytes the frame may still allocate
    uint32_t max_entries_ = UINT32_MAX; // for the list about to be read: set for seat lists only
    // Null until the first failure, and then fixed for the rest of the decode.
    const char* error_ = nullptr;
    size_t error_at_ = 0;
    size_t head_at_ = 0;  // where the value being read starts: errors point at it
};

}  // namespace

// Decodes a single frame; on failure the error text gives the byte offset of the value that failed
// and the reason.
Decoded<SpectatorFrame> decode_spectator_frame(std::span<const uint8_t> bytes) {
    FrameDecoder d(bytes);
    SpectatorFrame frame;
    if (!d.frame(frame)) return DecodeError{d.error_text()};
    return frame;
}

}  // namespace quill
