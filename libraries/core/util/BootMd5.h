#pragma once

// The checksum text of the scanner boot image that the host application ships, if it ships
// one.

#include "core/util/Architecture.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace qov::version {

/// The whole content of the build's MD5 file ("boot32.md5" or "boot64.md5" in the MD5
/// folder), read again at every call; empty when it cannot be opened.
QByteArray readBootMd5(ArchType arch);
/// The same bytes, in order.
std::vector<std::uint8_t> bootMd5Bytes(ArchType arch);

} // namespace qov::version
