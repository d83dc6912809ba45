/*
 * Checks modePair over a table of data type values, negative and unlisted ones included, folding
 * an empty result into -1 so that one comparison covers both outcomes.
 */
#include "core/image/ModePair.h"

#include <gtest/gtest.h>

namespace qov {
namespace {

TEST(ModePair, GivesTheImageIndexOfEachDataType) {
    const struct {
        std::int32_t type;
        std::int32_t index; // -1: none
    } cases[] = {{-5, -1}, {-1, -1}, {0, 0}, {1, -1}, {2, 0},   {3, 0},   {4, 1},    {5, 1},
                 {6, 2},   {7, 0},   {8, 0}, {9, -1}, {12, -1}, {13, -1}, {1000, -1}};
    for (const auto& c : cases) {
        const auto index = modePair(static_cast<DataType>(c.type));
        EXPECT_EQ(index ? *index : -1, c.index) << c.type;
    }
}

} // namespace
} // namespace qov
