#pragma once

#include "core/crypto/Ssl.h"

#include <QByteArray>
#include <QString>

#include <string>

class QDir;

namespace qov {

/// Lower-case hexadecimal SHA-1 of the text's UTF-8 bytes.
std::string sha1Hex(const QString& text);
/// Lower-case hexadecimal SHA-1 of the bytes.
std::string sha1Hex(const QByteArray& bytes);

/// The identity whose pass phrase is derived from a name (a user id, or the plugin's
/// fixed name): the same name unlocks the same key file on every start.
class AppSSL : public ssl {
public:
    /// Creates or loads the identity in `directory`; throws std::runtime_error
    /// "ssl initialization failed" when that fails.
    AppSSL(const QDir& directory, const QString& name);

    std::string passphrase() const override { return passphrase_; }

private:
    std::string passphrase_;
};

} // namespace qov
