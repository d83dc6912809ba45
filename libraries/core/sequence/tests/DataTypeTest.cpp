#include "core/sequence/DataType.h"
#include "core/enums/types/Image.h"

#include <gtest/gtest.h>

namespace qov::sequence {
namespace {

TEST(DataType, SampleFormatsGiveTheirStreamType) {
    const struct {
        std::int32_t format;
        std::int32_t type;
    } cases[] = {{0, static_cast<std::int32_t>(DataType::bPreScan)},
                 {1, static_cast<std::int32_t>(DataType::rf)},
                 {2, static_cast<std::int32_t>(DataType::i)},
                 {3, static_cast<std::int32_t>(DataType::q)},
                 {4, static_cast<std::int32_t>(DataType::iq)},
                 {5, static_cast<std::int32_t>(DataType::bPreScan)},
                 {6, static_cast<std::int32_t>(DataType::bPreScan)},
                 {7, -1},
                 {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(dataTypeOf(static_cast<IoType>(c.format)), c.type) << c.format;
    }
}

} // namespace
} // namespace qov::sequence
