#include "gui/driverhooks/FrameSize.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QSize>

#include <cstdint>
#include <limits>

namespace qov {

Size jpegFrameSize(const unsigned char* data, unsigned long size) {
    QSize dimensions(-1, -1);
    // A Qt byte array holds at most INT_MAX bytes; a larger frame counts as unreadable.
    if (size <= static_cast<unsigned long>(std::numeric_limits<int>::max())) {
        QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPG");
        dimensions = reader.size();
    }
    return Size{static_cast<std::uint32_t>(dimensions.width()),
                static_cast<std::uint32_t>(dimensions.height()), 1};
}

} // namespace qov
