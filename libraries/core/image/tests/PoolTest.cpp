/*
 * Exercises Pool and the DataBlock that borrows from it: growth in chunks, the byte limit, reuse
 * order, shared ownership and use from several threads. Allocation counts read before and after a
 * run of calls show whether take() went to the heap, so a vector filled while counting is reserved
 * beforehand. Tests that call take() themselves hand the buffers back through release(); those
 * that use blocks leave that to the block's destruction or assignment.
 */
#include "core/image/Pool.h"
#include "core/image/DataBlock.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace qov {
namespace {

using testsupport::allocationCount;

constexpr std::size_t frameBytes = std::size_t{640} * 480;

TEST(Pool, GrowsByChunksOf32AndReusesReleasedBuffers) {
    Pool pool(frameBytes);
    std::vector<std::uint8_t*> taken;
    taken.reserve(66);

    const long start = allocationCount();
    for (int i = 0; i < 32; ++i) {
        taken.push_back(pool.take());
    }
    // One allocation served all 32 takes; the 33rd take below finds the chunk used up and costs a
    // second one.
    EXPECT_EQ(allocationCount() - start, 1);
    taken.push_back(pool.take());
    EXPECT_EQ(allocationCount() - start, 2);
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).size(), 33u);
    // Distinctness alone would let a single null through, since the set counts it as one more
    // value.
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).count(nullptr), 0u);

    for (std::uint8_t* buffer : taken) {
        pool.release(buffer);
    }
    const long again = allocationCount();
    // clear() keeps the vector's capacity, so the refill below allocates nothing of its own and
    // the counter sees the pool alone.
    taken.clear();
    for (int i = 0; i < 33; ++i) {
        taken.push_back(pool.take());
    }
    EXPECT_EQ(allocationCount(), again);
    for (std::uint8_t* buffer : taken) {
        pool.release(buffer);
    }
}

TEST(Pool, NeverHoldsMoreThanItsByteLimit) {
    // Ten buffers of 1000 bytes fit 10000 bytes: one chunk of ten, then nothing more, even
    // after buffers come back.
    Pool pool(1000, 10000);
    EXPECT_EQ(pool.capacity(), 10u);
    std::vector<std::uint8_t*> taken;
    taken.reserve(11);
    const long start = allocationCount();
    for (int i = 0; i < 11; ++i) {
        taken.push_back(pool.take());
    }
    // With all ten buffers out, giving one back leaves room for exactly one take: `again` must be
    // that same buffer and `beyond` must be null.
    pool.release(taken[9]);
    std::uint8_t* const again = pool.take();
    std::uint8_t* const beyond = pool.take();
    // Read before the sets below are built, because their nodes are allocations too.
    const long grown = allocationCount() - start;
    EXPECT_EQ(grown, 1);
    EXPECT_EQ(taken[10], nullptr);
    // Drops the null of the eleventh take, leaving the ten real buffers for the checks and the
    // release loop.
    taken.pop_back();
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).size(), 10u);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), nullptr), 0);
    EXPECT_EQ(again, taken[9]);
    EXPECT_EQ(beyond, nullptr);
    for (std::uint8_t* buffer : taken) {
        pool.release(buffer);
    }

    // Small buffers too: one of 8 bytes in 8.
    Pool tiny(5, 8);
    std::uint8_t* const only = tiny.take();
    EXPECT_NE(only, nullptr);
    EXPECT_EQ(tiny.take(), nullptr);
    tiny.release(only);

    // Past 32 buffers the chunks that still fit are taken: 40 of 1000 bytes in 40000.
    Pool wider(1000, 40000);
    taken.clear();
    for (std::uint8_t* buffer = wider.take(); buffer; buffer = wider.take()) {
        taken.push_back(buffer);
    }
    // The first 32 buffers are certain and 40 is the ceiling, as 40 * 1000 = 40000; how many of
    // the last eight a further chunk supplies is left open.
    EXPECT_GE(taken.size(), 32u);
    EXPECT_LE(taken.size(), 40u);
    for (std::uint8_t* buffer : taken) {
        wider.release(buffer);
    }
}

TEST(Pool, ABufferLargerThanTheLimitIsNeverAllocated) {
    // The image area's setting: 256 MiB unless changed. A frame size of nearly 4 GiB, as a
    // scanner's description may give, makes a pool that gives nothing and costs nothing.
    EXPECT_EQ(poolByteLimit(), Pool::defaultByteLimit);
    EXPECT_EQ(Pool::defaultByteLimit, 268435456u);
    // 0xFFFF0000 is 4294901760 bytes, above the limit of 268435456, so not even one buffer fits
    // and the capacity is 0.
    auto huge = std::make_shared<Pool>(std::size_t{0xFFFF0000u});
    const long made = allocationCount();
    EXPECT_EQ(huge->capacity(), 0u);
    EXPECT_EQ(huge->take(), nullptr);
    EXPECT_EQ(DataBlock(huge).size(), 0u);
    EXPECT_EQ(allocationCount(), made);

    // Pools made after a change take the new limit; earlier ones keep theirs.
    setPoolByteLimit(4 << 20);
    // The limit is now 4 << 20 = 4194304 bytes, which four buffers of 1048576 fill exactly; the
    // fifth take below must fail.
    Pool large(1 << 20);
    // The setting is shared by later pools, so it goes back to the default before another test can
    // see it.
    setPoolByteLimit(Pool::defaultByteLimit);
    EXPECT_EQ(large.byteLimit(), 4u << 20);
    EXPECT_EQ(huge->byteLimit(), Pool::defaultByteLimit);
    std::vector<std::uint8_t*> taken;
    for (int i = 0; i < 4; ++i) {
        taken.push_back(large.take());
        EXPECT_NE(taken.back(), nullptr);
    }
    EXPECT_EQ(large.take(), nullptr);
    for (std::uint8_t* buffer : taken) {
        large.release(buffer);
    }
}

// Released buffers come back in last-in, first-out order: releasing a, then b, gives b, then a.
TEST(Pool, TakesTheLastReleasedBufferFirst) {
    Pool pool(4096);
    std::uint8_t* a = pool.take();
    std::uint8_t* b = pool.take();
    pool.release(a);
    pool.release(b);
    EXPECT_EQ(pool.take(), b);
    EXPECT_EQ(pool.take(), a);
    pool.release(a);
    pool.release(b);
}

TEST(Pool, BlocksKeepTheirPoolAliveAndGiveTheirBuffersBack) {
    auto pool = std::make_shared<Pool>(4096);
    // Watches the pool's lifetime without extending it.
    const std::weak_ptr<Pool> weak = pool;
    auto first = std::make_shared<DataBlock>(pool);
    auto second = std::make_shared<DataBlock>(pool);
    EXPECT_EQ(first->size(), 4096u);
    ASSERT_NE(first->data(), nullptr);
    const std::uint8_t* firstBuffer = first->data();
    pool.reset();

    first.reset();
    // Fatal on failure, since lock() below would otherwise yield a null pool.
    ASSERT_FALSE(weak.expired());
    // The buffer went back to the pool that its creator no longer holds.
    EXPECT_EQ(DataBlock(weak.lock()).data(), firstBuffer);

    // The temporary block above has already ended, so `second` is the last owner and the pool goes
    // with it.
    second.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(Pool, BlockWritesStayInsideTheBuffer) {
    constexpr std::size_t size = 640;
    auto pool = std::make_shared<Pool>(size);
    DataBlock block(pool);
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
    // The end of the write decides: 636 + 4 = 640 just fits, while 636 + 5 = 641 is refused.
    EXPECT_TRUE(block.write(bytes.data(), size - 4, 4));
    EXPECT_FALSE(block.write(bytes.data(), size - 4, 5));
    EXPECT_EQ(std::vector<std::uint8_t>(block.data() + size - 4, block.data() + size),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Pool, NullPoolGivesAnEmptyBlock) {
    // Braces are needed here: with parentheses the line would declare a function.
    const DataBlock block{std::shared_ptr<Pool>()};
    EXPECT_EQ(block.size(), 0u);
    EXPECT_EQ(block.data(), nullptr);
}

TEST(Pool, MovedBlocksReleaseOnce) {
    auto pool = std::make_shared<Pool>(64);
    DataBlock own(16);
    DataBlock pooled(pool);
    const std::uint8_t* buffer = pooled.data();
    own = std::move(pooled); // frees the malloc'd buffer, keeps the pool buffer
    EXPECT_EQ(own.data(), buffer);
    EXPECT_EQ(own.size(), 64u);
    own = DataBlock(); // the pool buffer goes back
    // Had the buffer not come back through the assignment, take() would give a different one.
    EXPECT_EQ(pool->take(), buffer);
    pool->release(const_cast<std::uint8_t*>(buffer));
}

TEST(Pool, ThreadsTakeAndReleaseTogether) {
    auto pool = std::make_shared<Pool>(256);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([pool, t] {
            const std::uint8_t byte = static_cast<std::uint8_t>(t);
            for (int i = 0; i < 2000; ++i) {
                auto block = std::make_shared<DataBlock>(pool);
                // Index 255 is the last byte of the 256-byte buffer; each thread writes its own
                // number there, so a buffer shared by two live blocks could show the wrong value.
                block->write(&byte, 255, 1);
                std::shared_ptr<const DataBlock> published = std::move(block);
                EXPECT_EQ(published->data()[255], byte);
            }
        });
    }
    // After the joins every block has been destroyed, so the count below sees a pool at rest.
    for (auto& thread : threads) {
        thread.join();
    }
    // At most one block per thread was out at a time: one chunk served them all.
    std::vector<std::uint8_t*> taken;
    taken.reserve(32);
    const long start = allocationCount();
    for (int i = 0; i < 32; ++i) {
        taken.push_back(pool->take());
    }
    // If even one buffer had stayed out, a single chunk of 32 could not have met these 32 takes.
    EXPECT_EQ(allocationCount(), start);
    for (std::uint8_t* buffer : taken) {
        pool->release(buffer);
    }
}

} // namespace
} // namespace qov
