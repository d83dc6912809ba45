/*
 * Finds the boot packages and MD5 files by build and reads the version text out of each package.
 * Paths are put together from two folders that can be changed at run time under a lock. Reading
 * opens the package afresh each time, while embeddedVersion goes through a cache that fills once.
 * Setting another folder after that fill does not change the cached texts.
 */
#include "core/util/BootImages.h"

#include "core/log/Log.h"
#include "core/zip/Archive.h"

#include <QFile>

#include <boost/optional.hpp>

#include <array>
#include <cstddef>
#include <mutex>

namespace qov::version {

namespace {

constexpr std::size_t versionLimit = 4096;

// The mutex guards both folder strings; the getters return copies, so a caller never holds a
// reference to a string that a setter may replace.
struct Folders {
    std::mutex mutex;
    QString packages = QStringLiteral("assets:/boot");
    QString md5s = QStringLiteral(":/firmware");
};

Folders& folders() {
    static Folders* instance = new Folders; // outlives static destruction
    return *instance;
}

struct Cache {
    std::mutex mutex;
    // Indexed by the ArchType value. An unset slot means not read yet, while "?" and an empty text
    // are kept as results.
    std::array<boost::optional<QString>, 2> texts;
};

Cache& cache() {
    static Cache* instance = new Cache;
    return *instance;
}

QString buildFile(ArchType arch, const QString& folder, const char* extension) {
    const char* stem = arch == ArchType::bit32   ? "boot32"
                       : arch == ArchType::bit64 ? "boot64"
                                                 : nullptr;
    // A value outside the enumeration gives an empty path, which readPackageVersion turns into
    // "?".
    if (stem == nullptr) {
        return {};
    }
    return folder + QLatin1Char('/') + QLatin1String(stem) + QLatin1String(extension);
}

const QString& cachedText(std::size_t index) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (!c.texts[index]) {
        // The read runs under the cache lock, so other threads wait instead of reading the package
        // twice. It also takes the folder lock, so code that holds the folder lock must not call
        // in here. If the read throws, the slot stays unset.
        c.texts[index] = readPackageVersion(static_cast<ArchType>(index));
    }
    // The reference is used after the lock is released, which works because a filled slot changes
    // only when the cache is cleared.
    return *c.texts[index];
}

} // namespace

QString bootPackageFolder() {
    std::lock_guard<std::mutex> lock(folders().mutex);
    return folders().packages;
}

void setBootPackageFolder(const QString& folder) {
    std::lock_guard<std::mutex> lock(folders().mutex);
    folders().packages = folder;
}

QString bootMd5Folder() {
    std::lock_guard<std::mutex> lock(folders().mutex);
    return folders().md5s;
}

void setBootMd5Folder(const QString& folder) {
    std::lock_guard<std::mutex> lock(folders().mutex);
    folders().md5s = folder;
}

QString bootPackagePath(ArchType arch) {
    return buildFile(arch, bootPackageFolder(), ".zip");
}

QString bootMd5Path(ArchType arch) {
    return buildFile(arch, bootMd5Folder(), ".md5");
}

QString readPackageVersion(ArchType arch) {
    const QString path = bootPackagePath(arch);
    QFile file(path);
    if (path.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("?");
    }
    const QByteArray bytes = file.readAll();
    // A version is a short text: a package whose entry inflates further is read no further.
    const zip::EntryStart version = zip::readEntryStart(
        bytes.constData(), static_cast<std::size_t>(bytes.size()), "VERSION", versionLimit);
    if (version.cut) {
        QOV_LOG(warn) << "The VERSION entry of " << path.toStdString() << " is longer than "
                      << versionLimit << " bytes; only its start is read";
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(version.bytes.data()),
                             static_cast<int>(version.bytes.size()));
}

QString embeddedVersion(ArchType arch) {
    // Both texts are fetched before the choice, so an exception from either package reaches the
    // caller, whichever build was asked for.
    const QString& bit32 = cachedText(0);
    const QString& bit64 = cachedText(1);
    return arch == ArchType::bit32 ? bit32 : arch == ArchType::bit64 ? bit64 : QString();
}

void clearEmbeddedVersionsForTest() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // This ends the life of texts that cachedText handed out, so no other thread may be inside
    // embeddedVersion.
    c.texts = {};
}

} // namespace qov::version
