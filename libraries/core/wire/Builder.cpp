#include "core/wire/Builder.h"

#include <flatbuffers/flatbuffers.h>

#include <stdexcept>
#include <string>

namespace qov::comm {

namespace {

std::unique_ptr<flatbuffers::FlatBufferBuilder> makeBuilder() {
    return std::make_unique<flatbuffers::FlatBufferBuilder>(1024, nullptr, false, 8);
}

} // namespace

Builder::Builder() : builder(makeBuilder()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&& other) noexcept = default;
Builder& Builder::operator=(Builder&& other) noexcept = default;

const std::uint8_t* Builder::data() const {
    // The flatbuffers buffer is allocated lazily; an empty builder may have none.
    return size() == 0 ? nullptr : builder->GetCurrentBufferPointer();
}

std::uint32_t Builder::size() const {
    return builder ? builder->GetSize() : 0;
}

flatbuffers::FlatBufferBuilder& Builder::get() {
    if (!builder) {
        builder = makeBuilder();
    }
    return *builder;
}

void copyIntoBuilder(const void* data, std::size_t size, Builder& builder) {
    auto& fbb = builder.get();
    fbb.Clear();
    if (!data && size > 0) {
        throw std::runtime_error("Could not copy " + std::to_string(size) +
                                 " bytes into a builder (null pointer)");
    }
    // Marks the builder finished; an empty copy leaves a finished, empty builder.
    fbb.PushFlatBuffer(static_cast<const std::uint8_t*>(data), size);
}

} // namespace qov::comm
