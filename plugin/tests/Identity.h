#pragma once

// One identity for all tests: making a 4096-bit key takes seconds, so it is made once per
// build tree (QOV_TEST_IDENTITY_DIR, by tests/identity/MakeIdentity.cpp) and its files are
// copied where a test needs them.

#include "core/crypto/AppSSL.h"
#include "plugin/VantelImpl.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qov::test {

/// Loads a copy of the identity made for the build tree, placed in `directory`.
inline std::shared_ptr<const AppSSL> loadBuildIdentity(const QString& directory) {
    QDir().mkpath(directory);
    for (const char* name : {"pri.pem", "tls.crt"}) {
        QFile::copy(QDir(QStringLiteral(QOV_TEST_IDENTITY_DIR)).filePath(name),
                    QDir(directory).filePath(name));
    }
    return std::make_shared<const AppSSL>(QDir(directory), Vantel::Impl::identityName());
}

struct SharedIdentity {
    QTemporaryDir root;
    QString directory = root.filePath("shared/identity");
    std::shared_ptr<const AppSSL> identity = loadBuildIdentity(directory);
};

inline const SharedIdentity& sharedIdentity() {
    static const SharedIdentity shared;
    return shared;
}

/// Puts copies of the shared identity's files into `directory` (made when missing).
inline void copyIdentity(const QString& directory) {
    QDir().mkpath(directory);
    for (const char* name : {"pri.pem", "tls.crt"}) {
        const QString target = QDir(directory).filePath(name);
        QFile::remove(target);
        QFile::copy(QDir(sharedIdentity().directory).filePath(name), target);
    }
}

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace qov::test
