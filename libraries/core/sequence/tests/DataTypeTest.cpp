#include "core/sequence/DataType.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace qov::sequence {
namespace {

TEST(DataType, SampleFormatsGiveTheirStreamType) {
    // Data types by number: B pre-scan 0, RF 9, I 10, Q 11, IQ 12.
    const struct {
        std::int32_t format;
        std::int32_t type;
    } cases[] = {{0, 0}, {1, 9}, {2, 10}, {3, 11}, {4, 12}, {5, 0}, {6, 0}, {7, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dataTypeOf(static_cast<IoType>(c.format)), c.type) << c.format;
    }
}

} // namespace
} // namespace qov::sequence
