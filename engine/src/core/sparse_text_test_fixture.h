// A text of any length that costs memory only for what is written into it: its bytes past the
// written start are zero pages never touched unless read, so a test can hand a reader a text just
// past a limit of gigabytes and see it refused by its length before a byte of it is read.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <gtest/gtest.h>

namespace quill::test {

class SparseText {
public:
    // `size` bytes starting with `start`, NUL bytes after it.
    SparseText(std::string_view start, size_t size) : size_(size) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            ADD_FAILURE() << "cannot map " << size << " bytes";
            size_ = 0;
            return;
        }
        data_ = static_cast<char*>(p);
        std::memcpy(data_, start.data(), std::min(start.size(), size));
    }
    ~SparseText() {
        if (data_ != nullptr) ::munmap(data_, size_);
    }
    SparseText(const SparseText&) = delete;
    SparseText& operator=(const SparseText&) = delete;

    std::string_view text() const { return {data_, size_}; }

private:
    char* data_ = nullptr;
    size_t size_;
};

}  // namespace quill::test
