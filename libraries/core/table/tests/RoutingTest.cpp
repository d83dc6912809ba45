// Element routing of both hardware generations, aperture channel tables, channel sets and
// the multiplexer section.

#include "core/table/tests/SequenceFixtures.h"

#include "core/table/EventLayout.h"
#include "core/table/Routing.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

namespace qov::table::test {
namespace {

using qov::test::errorOf;

std::set<int> flagsOf(const ChannelSet& set) {
    std::set<int> on;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (set[i] != 0) {
            on.insert(static_cast<int>(i));
        }
    }
    return on;
}

void expectRoute(const ElementRoute& route, int channel, int switchPosition, int chip) {
    EXPECT_EQ(route.channel, channel);
    EXPECT_EQ(route.switchPosition, switchPosition);
    EXPECT_EQ(route.chip, chip);
}

TEST(RoutingTest, V2RoutesEvenElementsLowAndOddElementsHigh) {
    const ElementMap map = elementMap(v2Probe()); // 192 elements, T 64, R 32
    ASSERT_EQ(map.transmit.size(), 192u);
    expectRoute(map.transmit[0], 0, 0, 0);
    // Element 1: c = 0 + 96, channel 32 + 96 % 32 = 32, switch 96 % 64, chip 96 / 64.
    expectRoute(map.transmit[1], 32, 32, 1);
    // Element 191: c = 95 + 96 = 191, channel 32 + 191 % 32 = 63, switch 63, chip 2.
    expectRoute(map.transmit[191], 63, 63, 2);
    // Element 17: c = 8 + 96 = 104, transmit channel 32 + 8 = 40, which receives on
    // 16 + 40 % 16 = 24 (40 is not below R = 32).
    EXPECT_EQ(map.transmit[17].channel, 40);
    expectRoute(map.receive[17], 24, 8, 2);
    expectRoute(map.receive[0], 0, 0, 0);
}

TEST(RoutingTest, Hv2901RoutesRunBothHalvesOfTheChannels) {
    const auto routes = hv2901Routes(128, 64);
    // Odd elements count up from channel 0, chip 0: element 1 is b = 0.
    expectRoute(routes[1], 0, 0, 0);
    expectRoute(routes[33], 16, 0, 1); // b = 16: chip 1
    // Even elements count down the upper half: element 0 is b = 63, channel 32 + 63 % 32,
    // chip 128 / 32 + 63 / 16 = 7.
    expectRoute(routes[0], 63, 15, 7);
    expectRoute(routes[126], 32, 0, 4); // b = 0
    // Every channel is used by exactly two elements, one from each end of the array.
    std::array<int, 64> uses{};
    for (const auto& r : routes) {
        ++uses[static_cast<std::size_t>(r.channel)];
    }
    EXPECT_TRUE(std::all_of(uses.begin(), uses.end(), [](int n) { return n == 2; }));
}

TEST(RoutingTest, ApertureChannelTables) {
    const Probe probe = v2Probe();
    const ElementMap map = elementMap(probe);
    const ApertureChannels aperture = apertureChannels(probe, map, 63, 79);
    ASSERT_EQ(aperture.transmit.size(), 64u);
    ASSERT_EQ(aperture.receive.size(), 32u);
    // 64 consecutive elements fill the 64 transmit channels, each on its own route.
    for (int e = 63; e < 127; ++e) {
        EXPECT_EQ(aperture.transmit[static_cast<std::size_t>(map.transmit[e].channel)], e);
    }
    for (int e = 79; e < 111; ++e) {
        EXPECT_EQ(aperture.receive[static_cast<std::size_t>(map.receive[e].channel)], e);
    }

    // An aperture starting before element 0 leaves the missing elements' channels empty.
    const ChannelElements edge = channelElements(map.transmit, 64, -10);
    EXPECT_EQ(std::count(edge.begin(), edge.end(), -1), 10);
    EXPECT_EQ(edge[0], 0);
    const ChannelElements past = channelElements(map.transmit, 64, 180);
    EXPECT_EQ(std::count(past.begin(), past.end(), -1), 52); // elements 180..191 only
}

TEST(RoutingTest, ChannelSetsOverSixteenChannels) {
    EXPECT_EQ(flagsOf(parseChannelSet("0-3,8", 16)), (std::set<int>{0, 1, 2, 3, 8}));
    EXPECT_EQ(flagsOf(parseChannelSet("1,,2", 16)), (std::set<int>{1, 2}));
    EXPECT_EQ(flagsOf(parseChannelSet("14-15,0", 16)), (std::set<int>{0, 14, 15}));
    EXPECT_EQ(parseChannelSet("all", 16), ChannelSet(16, 1));
    EXPECT_EQ(parseChannelSet("none", 16), ChannelSet(16, 0));
    for (const char* text : {"3-3", "1, 2", "16", "", "+1", "-1", "1-", "-", ",1", "1,", "All",
                             "1-2-3", "0-16", "4-2", "99999999999999999999"}) {
        EXPECT_EQ(errorOf([&] { parseChannelSet(text, 16); }),
                  std::string("'") + text +
                      "' could not be parsed as 'all', 'none', or a set of values and ranges")
            << text;
    }
}

TEST(RoutingTest, V2MultiplexerSwitchesTheTransmitAperture) {
    const Probe probe = v2Probe();
    const ElementMap map = elementMap(probe);
    std::array<std::uint32_t, 8> words{};
    // Elements 0..63: even ones use c = 0..31 (switches 0..31, chip 0), odd ones
    // c = 96..127 (switches 32..63, chip 1). Word 7 - s / 8, bit chip + 4 x (s % 8):
    // chip 0 fills bits 0, 4, .., 28 of words 7..4, chip 1 bits 1, 5, .., 29 of words 3..0.
    loadMultiplexing({words.data(), 8}, probe, map, 0, 1000);
    const std::array<std::uint32_t, 8> expected{0x22222222, 0x22222222, 0x22222222, 0x22222222,
                                                0x11111111, 0x11111111, 0x11111111, 0x11111111};
    EXPECT_EQ(words, expected);
}

TEST(RoutingTest, Hv2901MultiplexerSwitchesTransmitAndReceive) {
    const Probe probe = v1Probe(); // 128 elements, T 64, R 64
    const ElementMap map = elementMap(probe);
    std::array<std::uint32_t, 16> words{};
    // Elements 0..63: odd ones b = 0..31 on chips 0 and 1, even ones b = 63..32 on chips 7
    // and 6, and every switch position 0..15 of each chip is used once: 0xC3 in every word
    // for the transmit routes, 0xC3 << 16 for the receive routes.
    loadMultiplexing({words.data(), 16}, probe, map, 0, 0);
    for (const std::uint32_t w : words) {
        EXPECT_EQ(w, 0x00C300C3u);
    }
    std::array<std::uint32_t, 16> txOnly{};
    loadHv2901Multiplexing({txOnly.data(), 16}, map.transmit, 64, -64, 0);
    EXPECT_EQ(txOnly, (std::array<std::uint32_t, 16>{})); // no element in range
}

TEST(RoutingTest, EventLayoutOfBothGenerations) {
    // v2, R 32, B 8: mbf = (13 + 1) x 8 + 4 = 116;
    // N = (170 + 2) + (8 + 2) + (1 + 2) + (4 + 2) + (116 + 2) + (4 + 2) = 315.
    const EventLayout v2 = eventLayout(v2Probe().capabilities);
    EXPECT_EQ(v2.nextEventWord, 315);
    EXPECT_EQ(v2.recordWords, 316);
    EXPECT_EQ(v2.sections.at(EventConfigSection::mbf).size, 116);
    EXPECT_EQ(v2.sections.at(EventConfigSection::eventTimer).offset, 309);
    // v1, R 64, B 4: mbf = (12 + 2) x 4 + 8 = 64;
    // N = 31 + 18 + 3 + 6 + 66 + 6 = 130.
    const EventLayout v1 = eventLayout(v1Probe().capabilities);
    EXPECT_EQ(v1.nextEventWord, 130);
    EXPECT_EQ(v1.sections.at(EventConfigSection::tx).size, 29);
    EXPECT_EQ(v1.sections.at(EventConfigSection::mux).size, 16);

    std::array<std::uint32_t, 316> record{};
    const SectionData tx = writeSectionHeader(record.data(), v2, EventConfigSection::tx);
    EXPECT_EQ(record[0], 0xFFFFFFFBu); // ~4
    EXPECT_EQ(record[1], 0x800000AAu); // 170, more sections follow
    EXPECT_EQ(tx.words, record.data() + 2);
    const SectionData timer = writeSectionHeader(record.data(), v2, EventConfigSection::eventTimer);
    EXPECT_EQ(record[309], 0xFFFFFFF7u); // ~8
    EXPECT_EQ(record[310], 4u);          // the last section: no continuation bit
    EXPECT_EQ(timer.size, 4);
}

} // namespace
} // namespace qov::table::test
