#include "tools/examstore/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

namespace qov::examstore {

namespace {

constexpr QFileDevice::Permissions ownerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void cannotCreate(const QString& path) {
    throw std::runtime_error("Could not create '" + path.toStdString() + "'");
}

/// One folder, made with the owner's bits alone so that it is never open to others, then
/// set to exactly those bits, which a umask could narrow further.
void makeOwnerFolder(const QString& path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 &&
        (errno != EEXIST || !QFileInfo(path).isDir())) {
        cannotCreate(path);
    }
    if (!QFile::setPermissions(path, ownerFolder)) {
        throw std::runtime_error("Could not make '" + path.toStdString() + "' private");
    }
}

} // namespace

void makePrivateRoot(const QDir& root) {
    const QString path = root.absolutePath();
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) {
        cannotCreate(parent);
    }
    makeOwnerFolder(path);
}

void makePrivateFolder(const QDir& root, const QDir& dir) {
    const QString base = root.absolutePath();
    const QString relative = root.relativeFilePath(dir.absolutePath());
    if (relative.isEmpty() || relative == QStringLiteral(".") ||
        relative.startsWith(QStringLiteral(".."))) {
        throw std::runtime_error("Not a folder of the store: '" + dir.path().toStdString() + "'");
    }
    QString path = base;
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        makeOwnerFolder(path);
    }
}

WriteError savePrivate(const QString& path, const char* data, qint64 size) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // On the temporary file, before a byte is in it: it takes the target's name whole, with
    // these bits, whatever the umask or the bits of the file it replaces.
    if (!file.setPermissions(ownerFile) || file.write(data, size) != size) {
        const QString why = file.errorString();
        file.cancelWriting();
        file.commit(); // removes the temporary file
        return why;
    }
    return commitWhole(file);
}

} // namespace qov::examstore
