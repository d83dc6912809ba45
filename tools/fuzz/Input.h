#pragma once

// Reading a fuzz input piece by piece: bytes, small numbers and slices, with zeros and empty
// slices once it is used up, so that every input means something.

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qov::fuzz {

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

    bool empty() const { return at_ == size_; }
    std::size_t left() const { return size_ - at_; }
    const std::uint8_t* here() const { return data_ + at_; }

    std::uint8_t byte() { return empty() ? 0 : data_[at_++]; }
    /// Two bytes, low first.
    std::uint16_t u16() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    std::uint32_t u32() {
        const std::uint32_t low = u16();
        return low | std::uint32_t{u16()} << 16;
    }
    /// Up to `count` bytes.
    QByteArray take(std::size_t count) {
        const std::size_t n = std::min(count, left());
        const QByteArray bytes(reinterpret_cast<const char*>(here()), static_cast<int>(n));
        at_ += n;
        return bytes;
    }
    /// Up to the next line feed (dropped), or the rest.
    QByteArray line() {
        const auto* end = std::find(here(), data_ + size_, std::uint8_t('\n'));
        const QByteArray bytes = take(static_cast<std::size_t>(end - here()));
        byte();
        return bytes;
    }
    QByteArray rest() { return take(left()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace qov::fuzz
