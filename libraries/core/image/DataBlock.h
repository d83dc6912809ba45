#pragma once

// The bytes of one frame or image. A block is filled by one thread through `write` and
// then only read, shared as std::shared_ptr<const DataBlock>.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qov {

class DataBlock {
public:
    /// No buffer, size 0.
    DataBlock() = default;
    /// `size` bytes, not cleared. When the memory cannot be had the block holds no buffer
    /// and its size is 0.
    explicit DataBlock(std::size_t size);
    /// `size` bytes copied from `source` (nothing is copied when the memory cannot be had).
    DataBlock(std::size_t size, const void* source);

    DataBlock(DataBlock&& other) noexcept;
    DataBlock& operator=(DataBlock&& other) noexcept;
    DataBlock(const DataBlock&) = delete;
    DataBlock& operator=(const DataBlock&) = delete;
    ~DataBlock() = default;

    std::uint8_t* data() noexcept { return buffer_.get(); }
    const std::uint8_t* data() const noexcept { return buffer_.get(); }
    std::size_t size() const noexcept { return size_; }

    /// Copies `length` bytes to `offset`; false, with nothing copied, when they do not fit,
    /// when the block has no buffer, or for a null source with a non-zero length.
    bool write(const void* source, std::size_t offset, std::size_t length) noexcept;

private:
    struct Release {
        void operator()(std::uint8_t* buffer) const noexcept;
    };

    std::size_t size_ = 0;
    std::unique_ptr<std::uint8_t, Release> buffer_;
};

} // namespace qov
