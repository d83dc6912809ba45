#include "core/image/Pool.h"
#include "core/image/DataBlock.h"
#include "core/testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(allocationCount() - start, 1);
    taken.push_back(pool.take());
    EXPECT_EQ(allocationCount() - start, 2);
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).size(), 33u);
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).count(nullptr), 0u);

    for (std::uint8_t* buffer : taken) {
        pool.release(buffer);
    }
    const long again = allocationCount();
    taken.clear();
    for (int i = 0; i < 33; ++i) {
        taken.push_back(pool.take());
    }
    EXPECT_EQ(allocationCount(), again);
    for (std::uint8_t* buffer : taken) {
        pool.release(buffer);
    }
}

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
    const std::weak_ptr<Pool> weak = pool;
    auto first = std::make_shared<DataBlock>(pool);
    auto second = std::make_shared<DataBlock>(pool);
    EXPECT_EQ(first->size(), 4096u);
    ASSERT_NE(first->data(), nullptr);
    const std::uint8_t* firstBuffer = first->data();
    pool.reset();

    first.reset();
    ASSERT_FALSE(weak.expired());
    // The buffer went back to the pool that its creator no longer holds.
    EXPECT_EQ(DataBlock(weak.lock()).data(), firstBuffer);

    second.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(Pool, BlockWritesStayInsideTheBuffer) {
    constexpr std::size_t size = 640;
    auto pool = std::make_shared<Pool>(size);
    DataBlock block(pool);
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
    EXPECT_TRUE(block.write(bytes.data(), size - 4, 4));
    EXPECT_FALSE(block.write(bytes.data(), size - 4, 5));
    EXPECT_EQ(std::vector<std::uint8_t>(block.data() + size - 4, block.data() + size),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Pool, NullPoolGivesAnEmptyBlock) {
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
                block->write(&byte, 255, 1);
                std::shared_ptr<const DataBlock> published = std::move(block);
                EXPECT_EQ(published->data()[255], byte);
            }
        });
    }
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
    EXPECT_EQ(allocationCount(), start);
    for (std::uint8_t* buffer : taken) {
        pool->release(buffer);
    }
}

} // namespace
} // namespace qov
