#include "core/table/Element.h"
#include "core/table/tests/ProbeFixtures.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>

namespace qov::table {
namespace {

using qov::test::errorOf;

std::pair<std::int32_t, std::int32_t> slot(const Element& table, int s) {
    return {table.entries()[static_cast<std::size_t>(2 * s)],
            table.entries()[static_cast<std::size_t>(2 * s + 1)]};
}

using Position = std::pair<std::int32_t, std::int32_t>;

TEST(Element, LinearV1ElementsSitAtTheirReceiveChannelsInBlocksOf64) {
    // 128 elements over 64 receive channels: odd element i takes channel (i / 2) % 32, even
    // element i channel 32 + (63 - i / 2) % 32, in blocks of 64 elements. x = 300 µm × (i - 63.5).
    Element table;
    table.build(test::v1Linear());
    EXPECT_EQ(slot(table, 0), Position(-18750, 0));  // element 1
    EXPECT_EQ(slot(table, 63), Position(-19050, 0)); // element 0: channel 32 + 31
    EXPECT_EQ(slot(table, 64), Position(450, 0));    // element 65: channel 0 of block 1
    EXPECT_EQ(slot(table, 127), Position(150, 0));   // element 64: channel 32 + 31 of block 1
    EXPECT_EQ(slot(table, 31), Position(-150, 0));   // element 63: b = 31, channel 31
    EXPECT_EQ(slot(table, 95), Position(19050, 0));  // element 127: b = 63, channel 31
    for (int s = 128; s < 256; ++s) {
        ASSERT_EQ(slot(table, s), Position(0, 0)) << s;
    }
    // Every element lands in its own slot, and the two middle elements mirror each other.
    std::set<std::int32_t> xs;
    for (int s = 0; s < 128; ++s) {
        xs.insert(slot(table, s).first);
    }
    EXPECT_EQ(xs.size(), 128u);
    EXPECT_TRUE(xs.count(150) && xs.count(-150));
}

TEST(Element, CurvedV2ElementsFollowTheArc) {
    // R = 60000 µm, span = 345 × 191 / 60000 = 1.09825 rad; element 0 at angle -0.549125:
    // x = R sin = -31316.46 -> -31316, y = R cos = 51178.89 -> 51179. Element 0 transmits on
    // channel 0 and receives on 0; element 191 (odd) transmits on 32 + (95 + 96) % 32 = 63 and
    // receives on 16 + 63 % 16 = 31: slot 5 × 32 + 31 = 191, mirrored.
    Element table;
    table.build(test::v2Curved192());
    EXPECT_EQ(slot(table, 0), Position(-31316, 51179));
    EXPECT_EQ(slot(table, 191), Position(31316, 51179));
    // Element 1 transmits on channel 32 and so receives on 16.
    const Position second = slot(table, 16);
    EXPECT_LT(second.first, -31000);
    EXPECT_GT(second.first, -31316);
    EXPECT_EQ(slot(table, 192), Position(0, 0));
}

TEST(Element, SameInputsGiveSameBytesAfterALargerProbe) {
    Element reused;
    reused.build(test::v2Curved192());
    reused.build(test::v1Curved());
    Element fresh;
    fresh.build(test::v1Curved());
    EXPECT_EQ(reused.entries(), fresh.entries());
}

TEST(Element, Errors) {
    struct Case {
        const char* name;
        std::function<void(Probe&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"no elements", [](Probe& p) { p.geometry.elements = 0; },
         "Invalid element count: 0 (must be between 1 and 256)"},
        {"257 elements", [](Probe& p) { p.geometry.elements = 257; },
         "Invalid element count: 257 (must be between 1 and 256)"},
        {"curved without radius", [](Probe& p) { p.geometry.radius = 0.0; },
         "Invalid scanner radius: 0"},
        // Routing refuses any transmit channel count but 64, also when only this table is built.
        {"32 transmit channels", [](Probe& p) { p.capabilities.txChannels = 32; },
         "Unclear how to pack transmit bits for 32 transmit channels (expected 64)"},
        {"no receive channels", [](Probe& p) { p.capabilities.rxChannels = 0; },
         "Number of channels (0) is not a multiple of the channels per HV2901 chip (16)"},
        // Blocks of 48 receive channels: element 240 opens block 5 at slot 240 and receives on
        // channel 24 + (127 - 120) % 24 = 31, so its slot 271 lies past the table.
        {"slot past the table",
         [](Probe& p) {
             p.geometry.elements = 256;
             p.capabilities.rxChannels = 48;
         },
         "Element 240 is mapped to channel 271 beyond the 256 channels"},
    };
    for (const Case& c : cases) {
        Probe probe = test::v1Curved();
        c.change(probe);
        Element table;
        table.build(test::v1Linear());
        EXPECT_EQ(errorOf([&] { table.build(probe); }), c.message) << c.name;
        EXPECT_EQ(table.entries(), std::vector<std::int32_t>(512, 0)) << c.name;
    }
}

TEST(Element, AReceiveRoutePastTheReceiveChannelsIsRefused) {
    // A v2 probe with 16 receive channels: element 1 transmits on channel 32 and so receives
    // on 16 + 32 % 16 = 16, past the 16 channels of its block. Left alone, such routes put
    // elements 32 (channel 16 of block 2) and 33 (transmit 48, receive 16, block 2) both in
    // slot 48, one position lost.
    Probe probe = test::v2Curved192();
    probe.capabilities.rxChannels = 16;
    Element table;
    EXPECT_EQ(errorOf([&] { table.build(probe); }),
              "Element 1 is mapped to channel 16 beyond the 16 channels");
    EXPECT_EQ(table.entries(), std::vector<std::int32_t>(512, 0));
}

TEST(Element, TwoHundredFiftySixElementsAreAccepted) {
    Probe probe = test::v1Linear();
    probe.geometry.elements = 256;
    probe.capabilities.rxChannels = 64;
    Element table;
    EXPECT_NO_THROW(table.build(probe));
    std::set<Position> positions;
    for (int s = 0; s < 256; ++s) {
        positions.insert(slot(table, s));
    }
    EXPECT_EQ(positions.size(), 256u) << "every slot holds a distinct element";
}

} // namespace
} // namespace qov::table
