#include "core/util/BootMd5.h"

#include <gtest/gtest.h>

namespace qov::version {
namespace {

TEST(ReadBootMd5, WholeResourceOrNothing) {
    // Only the 32-bit checksum is in the test resources.
    EXPECT_EQ(readBootMd5(ArchType::bit32), QByteArray("0123456789abcdef0123456789abcdef\n"));
    EXPECT_TRUE(readBootMd5(ArchType::bit64).isEmpty());
    EXPECT_TRUE(readBootMd5(static_cast<ArchType>(7)).isEmpty());
}

} // namespace
} // namespace qov::version
