#pragma once

// Where the boot images that the host application ships live, and the version text inside
// each package. The library ships neither packages nor MD5 files.

#include "core/util/Architecture.h"

#include <QString>

namespace qov::version {

/// The folder of "boot32.zip"/"boot64.zip"; "assets:/boot" unless set.
QString bootPackageFolder();
void setBootPackageFolder(const QString& folder);
/// The folder of "boot32.md5"/"boot64.md5"; ":/firmware" unless set.
QString bootMd5Folder();
void setBootMd5Folder(const QString& folder);

/// Empty for a value that is no build.
QString bootPackagePath(ArchType arch);
QString bootMd5Path(ArchType arch);

/// The "VERSION" entry of the build's package, read now: "?" when the package is missing or
/// unreadable, empty when it has no such entry; an entry over 4 KiB gives its first 4 KiB
/// (logged at warn). Throws std::runtime_error when the package is not a zip archive.
QString readPackageVersion(ArchType arch);

/// The version text of the build's package. The first call reads both packages and keeps
/// both texts until exit; a package that throws is not kept and is read again next time.
/// Empty for a value that is no build.
QString embeddedVersion(ArchType arch);

/// Forgets the two kept version texts (tests only).
void clearEmbeddedVersionsForTest();

} // namespace qov::version
