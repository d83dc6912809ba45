#pragma once

// The checksum text of the scanner boot image that the host application ships as a Qt
// resource, if it ships one.

#include "core/util/Architecture.h"

#include <QByteArray>

namespace qov::version {

/// The whole content of ":/firmware/boot32.md5" or ":/firmware/boot64.md5", read again at
/// every call; empty when it cannot be opened.
QByteArray readBootMd5(ArchType arch);

} // namespace qov::version
