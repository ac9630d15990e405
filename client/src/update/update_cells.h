// The four cells through which the version thread reports to the window thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace quill {

// A value stored at most once and readable from any thread; later stores are dropped.
template <typename T>
class SetOnce {
public:
    SetOnce() = default;
    SetOnce(const SetOnce&) = delete;
    SetOnce& operator=(const SetOnce&) = delete;
    ~SetOnce() { delete value_.load(std::memory_order_acquire); }

    // False when a value was already there (this one is dropped).
    bool set(T value) {
        const T* fresh = new T(std::move(value));
        const T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) return true;
        delete fresh;
        return false;
    }
    // The stored value, or null; once set it never changes or goes away.
    const T* get() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<const T*> value_{nullptr};
};

struct UpdateNotice {
    std::string version;  // exactly as the service wrote it
    std::string download_url;
    // The version the relaunch that started this run installed, offered again: the program
    // that update brought still calls itself older, so nothing is downloaded this time.
    bool installed_already = false;
};

struct UpdateProgress {
    uint64_t done = 0;
    uint64_t total = 0;  // 0: unknown
};

struct UpdateCells {
    SetOnce<UpdateNotice> notice;
    SetOnce<std::string> ready;  // the staged update's path
    SetOnce<std::string> error;  // the first failure message

    void set_progress(UpdateProgress p) {
        const std::lock_guard<std::mutex> lock(progress_mutex_);
        progress_ = p;
    }
    UpdateProgress progress() const {
        const std::lock_guard<std::mutex> lock(progress_mutex_);
        return progress_;
    }

private:
    mutable std::mutex progress_mutex_;
    UpdateProgress progress_;
};

// The process-wide cells: UPDATE_NOTICE, UPDATE_PROGRESS, UPDATE_READY and UPDATE_ERROR.
UpdateCells& update_cells();

// UPDATE_NOTICE: false when it was already set.
bool publish_update_notice(UpdateNotice notice);
// The notice once published, else null; safe from any thread.
const UpdateNotice* update_notice();

}  // namespace quill
