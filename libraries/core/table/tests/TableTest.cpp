/*
 * Tests the write rules that the byte tables share, then the numeric rounding and the probe data
 * used alongside them. Fixed-size tables run through one templated check, which tries refused
 * writes before an accepted one so that it can show a refusal leaves the zeros alone. Growing
 * tables are tested with three unit sizes, because their size after a write is the end of the
 * write rounded up to whole units. Both kinds report failure through the return value of write.
 */
#include "core/probe/Checks.h"
#include "core/table/Apodization.h"
#include "core/table/ArrayTable.h"
#include "core/table/Dtgc.h"
#include "core/table/Element.h"
#include "core/table/Rounding.h"
#include "core/table/Sasb.h"
#include "core/table/Tgc.h"
#include "core/table/WallFilter.h"
#include "core/table/tests/ProbeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace qov::table {
namespace {

// Stand-ins for the growing kinds: blocks of 8592 bytes, 32-bit words, single bytes.
struct Blocks : ArrayTable<std::uint8_t, 8592> {};
struct Words : ArrayTable<std::uint32_t, 4> {};
// With a unit of one byte there is no padding, so size() shows exactly how far the writes have
// reached.
struct Bytes : ArrayTable<std::uint8_t, 1> {};

// Passing an index equal to the table's size excludes nothing, so the whole table must then be
// zero. An empty table passes.
bool allZeroExcept(const Table& table, std::uint64_t index) {
    for (std::uint64_t i = 0; i < table.size(); ++i) {
        if (i != index && table.data()[i] != 0) {
            return false;
        }
    }
    return true;
}

template <typename T>
void checkFixedSize(std::uint64_t size) {
    T table;
    ASSERT_EQ(table.size(), size);
    EXPECT_TRUE(allZeroExcept(table, size));

    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(table.write(bytes, 0, size)) << "empty write at the end";
    EXPECT_FALSE(table.write(bytes, 2, size - 1)) << "one byte past the end";
    // The end would be 2^64 - 1 + 1, which wraps to 0, so a check that only compares offset +
    // length with the size would let this through.
    EXPECT_FALSE(table.write(bytes, 1, std::numeric_limits<std::uint64_t>::max()))
        << "an offset that overflows with the length";
    EXPECT_EQ(table.size(), size);
    EXPECT_TRUE(allZeroExcept(table, size));

    // The last position that fits two bytes: for a 512-byte table, offset 510 ends exactly at 512.
    // Only the first two of the four source bytes may arrive.
    EXPECT_TRUE(table.write(bytes, 2, size - 2));
    EXPECT_EQ(table.data()[size - 2], 1);
    EXPECT_EQ(table.data()[size - 1], 2);
    EXPECT_EQ(table.size(), size);
}

TEST(FixedSizeTable, StartsZeroAndRefusesWritesPastItsEnd) {
    struct Kind {
        const char* name;
        // Each instantiation of the check has this same signature, which lets different table
        // types share one array.
        void (*check)(std::uint64_t);
        std::uint64_t size;
    };
    const Kind kinds[] = {
        {"apod", checkFixedSize<Apodization>, 4096}, {"element", checkFixedSize<Element>, 2048},
        {"tgc", checkFixedSize<TGC>, 4096},          {"dtgc", checkFixedSize<DTGC>, 4096},
        {"sasb", checkFixedSize<Sasb>, 262144},      {"wf", checkFixedSize<WallFilter>, 512}};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        kind.check(kind.size);
    }
}

TEST(GrowingTable, GrowsInWholeUnitsWithZeroFill) {
    const std::uint8_t one = 7;
    Blocks blocks;
    EXPECT_EQ(blocks.size(), 0u);
    ASSERT_TRUE(blocks.write(&one, 1, 10000));
    EXPECT_EQ(blocks.size(), 2u * 8592) << "ceil(10001 / 8592) blocks";
    EXPECT_EQ(blocks.data()[10000], 7);
    // Covers both the gap before offset 10000 and the padding after it, up to byte 17183.
    EXPECT_TRUE(allZeroExcept(blocks, 10000));

    Words words;
    ASSERT_TRUE(words.write(&one, 1, 5));
    EXPECT_EQ(words.size(), 8u) << "ceil(6 / 4) words";
    EXPECT_TRUE(allZeroExcept(words, 5));

    Bytes bytes;
    ASSERT_TRUE(bytes.write(&one, 1, 4));
    EXPECT_EQ(bytes.size(), 5u) << "exactly offset + length";
    EXPECT_TRUE(allZeroExcept(bytes, 4));
}

TEST(GrowingTable, NeverShrinksAndKeepsEarlierBytes) {
    const std::uint8_t a = 1;
    const std::uint8_t b = 2;
    Bytes bytes;
    // The far write comes first: the second ends at byte 1, so a table that took its size from the
    // latest write would drop from 10 bytes to 1.
    ASSERT_TRUE(bytes.write(&a, 1, 9));
    ASSERT_TRUE(bytes.write(&b, 1, 0));
    EXPECT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes.data()[9], 1);
    EXPECT_EQ(bytes.data()[0], 2);
    EXPECT_TRUE(bytes.write(&a, 0, 10)) << "empty write at the end";
    EXPECT_EQ(bytes.size(), 10u);
}

TEST(GrowingTable, RefusesWritesItCannotHold) {
    const std::uint8_t one = 1;
    Bytes bytes;
    EXPECT_FALSE(bytes.write(&one, 1, std::numeric_limits<std::uint64_t>::max()));
    // Here 2^64 - 2 + 2 wraps to 0 as well, this time with a longer write.
    EXPECT_FALSE(bytes.write(&one, 2, std::numeric_limits<std::uint64_t>::max() - 1));
    EXPECT_FALSE(bytes.write(nullptr, 3, 0)) << "no source for three bytes";
    // Refusals happen before any growth, so the table still has no storage.
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(bytes.data(), nullptr);
}

TEST(Rounding, HalfAwayFromZeroSaturatingAndNanToZero) {
    struct Case {
        double value;
        long long expected;
    };
    const Case cases[] = {{0.5, 1},          {-0.5, -1},        {1.49, 1},
                          {-1.5, -2},        {40000.0, 32767},  {-40000.0, -32768},
                          {std::nan(""), 0}, {HUGE_VAL, 32767}, {-HUGE_VAL, -32768}};
    for (const Case& c : cases) {
        EXPECT_EQ(roundSaturated<std::int16_t>(c.value), c.expected) << c.value;
    }
    EXPECT_EQ(roundSaturated<std::uint16_t>(-3.0), 0);
    // Rounds down to the type's maximum, so the largest value is reached without saturating.
    EXPECT_EQ(roundSaturated<std::uint16_t>(65535.4), 65535);
    EXPECT_EQ(roundSaturated<std::int32_t>(3e10), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(roundClamped<std::int16_t>(std::nan(""), 0, 128), 0);
}

TEST(ProbeFixtures, ParseAndPassTheProbeChecks) {
    struct Case {
        Probe probe;
        probe::Type type;
        int elements;
        int rx;
        driver::HardwareVersion hardware;
    };
    const Case cases[] = {
        {test::v1Linear(), probe::Type::linear, 128, 64, driver::HardwareVersion::v1},
        {test::v1Curved(), probe::Type::curved, 128, 64, driver::HardwareVersion::v1},
        {test::v2Curved192(), probe::Type::curved, 192, 32, driver::HardwareVersion::v2},
    };
    for (const Case& c : cases) {
        EXPECT_NO_THROW(probe::check(c.probe));
        EXPECT_EQ(c.probe.geometry.type, c.type);
        EXPECT_EQ(c.probe.geometry.elements, c.elements);
        EXPECT_EQ(c.probe.capabilities.txChannels, 64);
        EXPECT_EQ(c.probe.capabilities.rxChannels, c.rx);
        // 60.0 is exactly representable as a double, so exact comparison works here.
        EXPECT_EQ(c.probe.capabilities.rxClockFreq, 60.0);
        EXPECT_EQ(c.probe.capabilities.hardware, c.hardware);
    }
    EXPECT_EQ(test::v1Curved().geometry.pitch, 470.0);
    EXPECT_EQ(test::v2Curved192().capabilities.nbeamformers, 8);
}

} // namespace
} // namespace qov::table
