/*
 * Reads the boot checksum for an architecture number and returns it as a standard byte vector.
 */
#include "plugin/BootChecksums.h"

#include "core/util/BootMd5.h"

namespace qov::version {

std::vector<unsigned char> bootMd5Bytes(int architecture) {
    const QByteArray bytes = readBootMd5(static_cast<ArchType>(architecture));
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

} // namespace qov::version
