/*
 * Hashes a name into a pass phrase and opens or creates an identity with it.
 */
#include "core/crypto/AppSSL.h"

#include <QCryptographicHash>
#include <QDir>

#include <stdexcept>

namespace qov {

std::string sha1Hex(const QString& text) {
    return sha1Hex(text.toUtf8());
}

std::string sha1Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().toStdString();
}

AppSSL::AppSSL(const QDir& directory, const QString& name) : passphrase_(sha1Hex(name)) {
    // Called from this body, where passphrase_ is set and the virtual passphrase() reaches this
    // class.
    if (!initialize(directory.absolutePath().toLocal8Bit().toStdString())) {
        throw std::runtime_error("ssl initialization failed");
    }
}

} // namespace qov
