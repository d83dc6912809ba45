#pragma once

// MD5 files and boot packages of the probe model tests, in a temporary folder that the boot
// image settings point to while the fixture lives.

#include "core/util/BootImages.h"
#include "core/zip/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace qov::test {

class BootFolder {
public:
    BootFolder() {
        version::setBootPackageFolder(dir_.path());
        version::setBootMd5Folder(dir_.path());
        version::clearEmbeddedVersionsForTest();
    }
    ~BootFolder() {
        version::setBootPackageFolder(QStringLiteral("assets:/boot"));
        version::setBootMd5Folder(QStringLiteral(":/firmware"));
        version::clearEmbeddedVersionsForTest();
    }
    BootFolder(const BootFolder&) = delete;
    BootFolder& operator=(const BootFolder&) = delete;

    /// "boot32.md5" or "boot64.md5".
    void writeMd5(const char* name, const QByteArray& bytes) const { write(name, bytes); }

    void write(const char* name, const QByteArray& bytes) const {
        QFile file(dir_.filePath(QLatin1String(name)));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }

    /// A zip named `name` holding "VERSION" with the text and a payload entry.
    void writePackage(const char* name, const QByteArray& version) const {
        const QString content = dir_.filePath(QStringLiteral("content"));
        QDir(dir_.path()).mkpath(QStringLiteral("content"));
        write("content/VERSION", version);
        write("content/image.bin", "boot image");
        zip::compress({"VERSION", "image.bin"}, content.toStdString(),
                      dir_.filePath(QLatin1String(name)).toStdString(), {});
    }

    QByteArray read(const char* name) const {
        QFile file(dir_.filePath(QLatin1String(name)));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

inline std::vector<std::uint8_t> bytesOf(const QByteArray& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace qov::test
