#pragma once

// A free list of equal-size buffers for producers that make many blocks of one size, so
// that the per-frame path allocates nothing once the pool has grown to its working set.
// Made with make_shared; every block taken from it keeps it alive.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qov {

class Pool {
public:
    /// An empty pool for buffers of `bufferSize` bytes; it grows by chunks of 32 buffers.
    explicit Pool(std::size_t bufferSize);
    /// Frees every chunk; no block taken from it may still live (blocks keep their pool).
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::size_t bufferSize() const noexcept { return bufferSize_; }

    /// One buffer, the most recently released first; null when the pool must grow and the
    /// memory cannot be had. Any thread.
    std::uint8_t* take() noexcept;
    /// Gives a buffer taken from this pool back. Any thread.
    void release(std::uint8_t* buffer) noexcept;

private:
    struct Impl;

    std::size_t bufferSize_;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
