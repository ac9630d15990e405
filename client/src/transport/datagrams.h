// Outgoing datagrams of one step, kept in one flat buffer so a busy step allocates nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "transport/connect_token.h"

namespace quill {

class Datagrams {
public:
    // The open buffer a packet is appended to; `close` ends it as one datagram to `to`.
    std::vector<uint8_t>& buffer() { return data_; }
    void close(const Ipv4Address& to) {
        entries_.push_back({to, start_, data_.size()});
        start_ = data_.size();
    }
    size_t size() const { return entries_.size(); }
    std::span<const uint8_t> bytes(size_t i) const {
        return std::span<const uint8_t>(data_).subspan(entries_[i].begin, entries_[i].end - entries_[i].begin);
    }
    const Ipv4Address& to(size_t i) const { return entries_[i].to; }
    void clear() {
        data_.clear();
        entries_.clear();
        start_ = 0;
    }

private:
    struct Entry {
        Ipv4Address to;
        size_t begin = 0;
        size_t end = 0;
    };
    std::vector<uint8_t> data_;
    std::vector<Entry> entries_;
    size_t start_ = 0;
};

}  // namespace quill
