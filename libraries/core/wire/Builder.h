#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace flatbuffers {
class FlatBufferBuilder;
} // namespace flatbuffers

namespace qov::comm {

/// Owns the flatbuffers builder of one sub-packet. A request keeps one per sub-packet and
/// reuses it: packing clears the builder without giving its buffer back.
class Builder {
public:
    Builder();
    ~Builder();
    Builder(Builder&& other) noexcept;
    Builder& operator=(Builder&& other) noexcept;
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// The first byte of the content, or null when the content is empty.
    const std::uint8_t* data() const;
    /// The number of content bytes.
    std::uint32_t size() const;

    /// The owned builder, made anew for a moved-from handle.
    flatbuffers::FlatBufferBuilder& get();

private:
    std::unique_ptr<flatbuffers::FlatBufferBuilder> builder;
};

/// Makes `size` bytes the builder's whole, finished content (no padding, no root offset).
/// Null data with a non-zero size throws after the builder was cleared.
void copyIntoBuilder(const void* data, std::size_t size, Builder& builder);

} // namespace qov::comm
