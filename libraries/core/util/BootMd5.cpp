/*
 * Opens the file that bootMd5Path names for the architecture and reads it whole; an empty path and
 * a failed open both end as an empty result instead of an error.
 */
#include "core/util/BootMd5.h"

#include "core/util/BootImages.h"

#include <QFile>

namespace qov::version {

QByteArray readBootMd5(ArchType arch) {
    QFile file(bootMd5Path(arch));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

std::vector<std::uint8_t> bootMd5Bytes(ArchType arch) {
    const QByteArray bytes = readBootMd5(arch);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace qov::version
