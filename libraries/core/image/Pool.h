#pragma once

// A free list of equal-size buffers for producers that make many blocks of one size, so
// that the per-frame path allocates nothing once the pool has grown to its working set.
// Made with make_shared; every block taken from it keeps it alive. Its buffers never
// take more than its byte limit, since their size may come from outside (a scanner's
// stream description).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qov {

/// The byte limit of pools made without one: a setting of the image area, 256 MiB until
/// changed. Any thread; pools made earlier keep theirs.
std::uint64_t poolByteLimit() noexcept;
void setPoolByteLimit(std::uint64_t bytes) noexcept;

class Pool {
public:
    static constexpr std::uint64_t defaultByteLimit = std::uint64_t{256} << 20;

    /// An empty pool for buffers of `bufferSize` bytes whose buffers together never take
    /// more than `byteLimit` bytes; it grows by chunks of 32 buffers (fewer when 32 would
    /// not fit).
    explicit Pool(std::size_t bufferSize, std::uint64_t byteLimit = poolByteLimit());
    /// Frees every chunk; no block taken from it may still live (blocks keep their pool).
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::size_t bufferSize() const noexcept { return bufferSize_; }
    std::uint64_t byteLimit() const noexcept { return byteLimit_; }
    /// How many buffers fit the limit; 0 when not even one does, and `take` never gives one.
    std::size_t capacity() const noexcept { return capacity_; }

    /// One buffer, the most recently released first; null when the pool must grow and the
    /// memory cannot be had or would pass the byte limit. Any thread.
    std::uint8_t* take() noexcept;
    /// Gives a buffer taken from this pool back. Any thread.
    void release(std::uint8_t* buffer) noexcept;

private:
    struct Impl;

    std::size_t bufferSize_;
    std::uint64_t byteLimit_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
