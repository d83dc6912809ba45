/*
 * Pins down how a block of bytes holds its buffer: writes within its bounds, blocks without a
 * buffer, failed allocations and moves. Where the block has a buffer, the write tests compare its
 * whole contents afterwards, so a partial copy shows up as well as a wrong return value.
 */
#include "core/image/DataBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

namespace qov {
namespace {

std::vector<std::uint8_t> bytesOf(const DataBlock& block) {
    return {block.data(), block.data() + block.size()};
}

TEST(DataBlock, WriteCopiesOnlyWhatFits) {
    constexpr std::size_t size = 16;
    constexpr std::size_t max = std::numeric_limits<std::size_t>::max();
    // One byte longer than the block, so the write of 17 bytes has a full source and only the
    // block's end can refuse it.
    std::vector<std::uint8_t> source(size + 1);
    std::iota(source.begin(), source.end(), std::uint8_t{1});
    // An empty write may start at 16, the end, but not at 17. The sums with max wrap round: max +
    // 2 gives 1 and max - 1 + 4 gives 2, so a plain check of offset + length against the size
    // would accept them.
    const struct {
        std::size_t offset;
        std::size_t length;
        bool written;
    } cases[] = {
        {size - 4, 4, true}, {size - 4, 5, false}, {0, size, true}, {0, size + 1, false},
        {size, 0, true},     {size + 1, 0, false}, {max, 2, false}, {2, max, false},
        {max - 1, 4, false}, {0, 0, true},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> before(size, 0xee);
        DataBlock block(size, before.data());
        EXPECT_EQ(block.write(source.data(), c.offset, c.length), c.written)
            << c.offset << " + " << c.length;
        std::vector<std::uint8_t> expected = before;
        if (c.written) {
            std::copy_n(source.begin(), c.length,
                        expected.begin() + static_cast<std::ptrdiff_t>(c.offset));
        }
        EXPECT_EQ(bytesOf(block), expected) << c.offset << " + " << c.length;
    }
}

TEST(DataBlock, NullSourceWritesOnlyNothing) {
    DataBlock block(4, "abcd");
    EXPECT_FALSE(block.write(nullptr, 0, 1));
    EXPECT_TRUE(block.write(nullptr, 0, 0));
    EXPECT_EQ(bytesOf(block), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
}

// Even the empty write at offset 0, which a block with a buffer accepts, is refused here.
TEST(DataBlock, BlockWithoutBufferRefusesWrites) {
    const std::uint8_t byte = 1;
    DataBlock empty;
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_FALSE(empty.write(&byte, 0, 0));
    EXPECT_FALSE(empty.write(&byte, 0, 1));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The sanitizers' allocators abort on such a request instead of answering null.
TEST(DataBlock, FailedAllocationHoldsNoBufferAndSizeZero) {
    const std::size_t huge = std::numeric_limits<std::size_t>::max() - 4096;
    const std::uint8_t byte = 1;
    DataBlock block(huge);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(block.size(), 0u);
    EXPECT_FALSE(block.write(&byte, 0, 1));
    // The source holds a single byte, so after the failed allocation nothing may be copied from
    // it.
    DataBlock copy(huge, &byte);
    EXPECT_EQ(copy.data(), nullptr);
    EXPECT_EQ(copy.size(), 0u);
}
#endif

// An equal buffer address shows that a move hands the allocation over and copies nothing.
TEST(DataBlock, MoveLeavesTheSourceEmpty) {
    DataBlock block(3, "xyz");
    const std::uint8_t* buffer = block.data();
    DataBlock moved(std::move(block));
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_EQ(moved.size(), 3u);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(block.size(), 0u);

    DataBlock assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.data(), buffer);
    EXPECT_EQ(assigned.size(), 3u);
    // NOLINTNEXTLINE(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    EXPECT_EQ(moved.size(), 0u);
}

} // namespace
} // namespace qov
