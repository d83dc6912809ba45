#pragma once

// The newest image set as a Qt value ("qov::ImageWrapper"); copies share the images.
// Header-only, so areas below the parameter and capture areas can take it.

#include "core/image/Image.h"

#include <QMetaType>

#include <memory>
#include <utility>
#include <vector>

namespace qov {

struct ImageWrapper {
    ImageWrapper() = default;
    explicit ImageWrapper(std::shared_ptr<const std::vector<Image>> images_)
        : images(std::move(images_)) {}

    /// Empty when there is no image: how a view is cleared.
    std::shared_ptr<const std::vector<Image>> images;
};

} // namespace qov

Q_DECLARE_METATYPE(qov::ImageWrapper)

namespace qov {

/// Registers the wrapper under its qualified name for queued connections; safe to call more
/// than once and from any thread.
inline void registerImageWrapper() {
    static const int id = qRegisterMetaType<ImageWrapper>("qov::ImageWrapper");
    (void)id;
}

} // namespace qov
