#pragma once

#include "core/image/Image.h"

#include <cstdint>
#include <memory>

namespace qov::cine {

/// One stored pair: the image as received and as processed for display (the same object
/// when a stored cine is loaded back). Both are present.
struct StoredImage {
    std::shared_ptr<const Image> received;
    std::shared_ptr<const Image> processed;

    /// Bytes held; a shared object counts once.
    std::uint64_t bytes() const noexcept {
        const std::uint64_t size = received->size();
        return received == processed ? size : size + processed->size();
    }
    const std::shared_ptr<const Image>& get(bool unprocessed) const noexcept {
        return unprocessed ? received : processed;
    }
};

} // namespace qov::cine
