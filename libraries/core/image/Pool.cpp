#include "core/image/Pool.h"

#include <boost/pool/pool.hpp>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace qov {

namespace {

constexpr std::size_t chunkBuffers = 32;

std::atomic<std::uint64_t> defaultLimit{Pool::defaultByteLimit};

/// What the pool growing on this thread may still spend on buffers.
struct Budget {
    std::uint64_t remaining = 0;
    std::size_t partition = 1;
};

thread_local Budget* growing = nullptr;

/// What Boost.Pool adds to each chunk for its own bookkeeping (a pointer and a size).
constexpr std::size_t chunkBookkeeping = sizeof(void*) + sizeof(std::size_t);

/// Boost.Pool asks its allocator through static functions only: the pool's budget reaches
/// it through `growing`, set while the pool's mutex is held. Only the chunk's buffers are
/// charged, not the bookkeeping.
struct BoundedAllocator {
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;

    static char* malloc(size_type bytes) {
        if (!growing) {
            return nullptr;
        }
        const std::uint64_t buffers =
            (bytes - std::min(bytes, chunkBookkeeping)) / growing->partition;
        const std::uint64_t charge = buffers * growing->partition;
        if (charge > growing->remaining) {
            return nullptr;
        }
        char* chunk = new (std::nothrow) char[bytes];
        if (chunk) {
            growing->remaining -= charge;
        }
        return chunk;
    }
    static void free(char* chunk) { delete[] chunk; }
};

/// A buffer's share of a chunk: the size raised to a multiple of 8, at least 8 bytes.
std::size_t partitionOf(std::size_t bufferSize) {
    const std::size_t size = std::max<std::size_t>(bufferSize, 8);
    return size % 8 == 0 ? size : size + (8 - size % 8);
}

} // namespace

std::uint64_t poolByteLimit() noexcept {
    return defaultLimit.load();
}

void setPoolByteLimit(std::uint64_t bytes) noexcept {
    defaultLimit.store(bytes);
}

struct Pool::Impl {
    Impl(std::size_t bufferSize, std::size_t chunk, std::uint64_t limit)
        : budget{limit, partitionOf(bufferSize)}, buffers(bufferSize, chunk, chunk) {}

    Budget budget;
    boost::pool<BoundedAllocator> buffers;
};

Pool::Pool(std::size_t bufferSize, std::uint64_t byteLimit)
    : bufferSize_(bufferSize), byteLimit_(byteLimit),
      capacity_(static_cast<std::size_t>(std::min<std::uint64_t>(
          byteLimit / partitionOf(bufferSize), std::numeric_limits<std::size_t>::max()))),
      impl_(std::make_unique<Impl>(bufferSize, std::clamp<std::size_t>(capacity_, 1, chunkBuffers),
                                   byteLimit)) {}

Pool::~Pool() = default;

std::uint8_t* Pool::take() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    growing = &impl_->budget;
    auto* buffer = static_cast<std::uint8_t*>(impl_->buffers.malloc());
    growing = nullptr;
    return buffer;
}

void Pool::release(std::uint8_t* buffer) noexcept {
    if (!buffer) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    impl_->buffers.free(buffer);
}

} // namespace qov
