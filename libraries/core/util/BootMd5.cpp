#include "core/util/BootMd5.h"

#include <QFile>

namespace qov::version {

QByteArray readBootMd5(ArchType arch) {
    QFile file(arch == ArchType::bit32   ? QStringLiteral(":/firmware/boot32.md5")
               : arch == ArchType::bit64 ? QStringLiteral(":/firmware/boot64.md5")
                                         : QString());
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

} // namespace qov::version
