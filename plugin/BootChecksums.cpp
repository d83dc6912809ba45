#include "plugin/BootChecksums.h"

#include <QFile>

namespace qov::version {

std::vector<unsigned char> bootMd5Bytes(int architecture) {
    QFile file(architecture == 0 ? QStringLiteral(":/firmware/boot32.md5")
                                 : QStringLiteral(":/firmware/boot64.md5"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace qov::version
