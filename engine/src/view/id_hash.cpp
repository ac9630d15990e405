// The slot hash of the tables that look up entities by the ids a server sends.
#include "view/id_hash.h"

#include <random>

#include "core/rng.h"

namespace quill {

const IdHash& IdHash::process() {
    static const IdHash HASH = [] {
        std::random_device source;
        ChaChaKey key{};
        for (uint32_t& word : key) word = source();
        ChaCha8Rng rng = ChaCha8Rng::from_key(key);
        IdHash h;
        for (std::array<uint32_t, 256>& table : h.tables_) {
            for (uint32_t& word : table) word = rng.next_u32();
        }
        return h;
    }();
    return HASH;
}

}  // namespace quill
