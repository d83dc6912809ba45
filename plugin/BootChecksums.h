#pragma once

#include <vector>

namespace qov::version {

/// The boot image checksum that a host may supply as ":/firmware/boot32.md5"
/// (architecture 0) or ":/firmware/boot64.md5" (1); empty when it has none.
std::vector<unsigned char> bootMd5Bytes(int architecture);

} // namespace qov::version
