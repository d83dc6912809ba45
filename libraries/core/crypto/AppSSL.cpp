#include "core/crypto/AppSSL.h"

#include <QCryptographicHash>
#include <QDir>

#include <stdexcept>

namespace qov {

std::string sha1Hex(const QString& text) {
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().toStdString();
}

AppSSL::AppSSL(const QDir& directory, const QString& name) : passphrase_(sha1Hex(name)) {
    if (!initialize(directory.absolutePath().toLocal8Bit().toStdString())) {
        throw std::runtime_error("ssl initialization failed");
    }
}

} // namespace qov
