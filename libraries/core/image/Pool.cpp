#include "core/image/Pool.h"

#include <boost/pool/pool.hpp>

namespace qov {

namespace {
constexpr std::size_t chunkBuffers = 32;
} // namespace

struct Pool::Impl {
    explicit Impl(std::size_t bufferSize) : buffers(bufferSize, chunkBuffers, chunkBuffers) {}

    boost::pool<boost::default_user_allocator_new_delete> buffers;
};

Pool::Pool(std::size_t bufferSize)
    : bufferSize_(bufferSize), impl_(std::make_unique<Impl>(bufferSize)) {}

Pool::~Pool() = default;

std::uint8_t* Pool::take() noexcept {
    const std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::uint8_t*>(impl_->buffers.malloc());
}

void Pool::release(std::uint8_t* buffer) noexcept {
    if (!buffer) {
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    impl_->buffers.free(buffer);
}

} // namespace qov
