/*
 * Keeps a frame's bytes in a malloc buffer that the unique_ptr's deleter frees. The size is 0
 * whenever there is no buffer, after a failed allocation and after a move alike.
 */
#include "core/image/DataBlock.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace qov {

void DataBlock::Release::operator()(std::uint8_t* buffer) const noexcept {
    std::free(buffer);
}

DataBlock::DataBlock(std::size_t size) {
    if (size == 0) {
        return;
    }
    buffer_.reset(static_cast<std::uint8_t*>(std::malloc(size)));
    size_ = buffer_ ? size : 0;
}

DataBlock::DataBlock(std::size_t size, const void* source) : DataBlock(size) {
    if (buffer_ && source) {
        std::memcpy(buffer_.get(), source, size_);
    }
}

// The size is reset by hand because a defaulted move would copy it and leave the source claiming
// bytes it no longer holds.
DataBlock::DataBlock(DataBlock&& other) noexcept
    : size_(std::exchange(other.size_, 0)), buffer_(std::move(other.buffer_)) {}

DataBlock& DataBlock::operator=(DataBlock&& other) noexcept {
    if (this != &other) {
        size_ = std::exchange(other.size_, 0);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

// With 10 bytes and a length of 4, the last offset accepted is 6. The length is tested before the
// subtraction, which would otherwise wrap.
bool DataBlock::write(const void* source, std::size_t offset, std::size_t length) noexcept {
    // Written as two comparisons so that no sum can wrap around.
    if (!buffer_ || (!source && length != 0) || length > size_ || offset > size_ - length) {
        return false;
    }
    if (length != 0) {
        std::memcpy(buffer_.get() + offset, source, length);
    }
    return true;
}

} // namespace qov
