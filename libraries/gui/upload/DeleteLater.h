#pragma once

#include <QObject>

#include <memory>

namespace qov::upload {

/// Releases a model that a row owns with deleteLater: a view may still hold it.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) {
            object->deleteLater();
        }
    }
};

template <class T>
using LaterPtr = std::unique_ptr<T, DeleteLater>;

} // namespace qov::upload
