#pragma once

#include <QtGlobal>

namespace qov::cloud {

/// One piece of an upload body.
class Buffer {
public:
    virtual ~Buffer() = default;
    virtual qint64 size() const = 0;
    /// The piece's first byte, valid until release; null when the bytes cannot be made or
    /// their count differs from size().
    virtual const char* data() = 0;
    /// Drops bytes that data() had to make.
    virtual void release() = 0;
};

} // namespace qov::cloud
