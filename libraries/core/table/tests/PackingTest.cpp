// The transmit section of both generations and the receive beamformer blocks.

#include "core/table/tests/SequenceFixtures.h"

#include "core/sequence/ReceiveInfo.h"
#include "core/sequence/TransmitInfo.h"
#include "core/table/Packing.h"
#include "core/table/Pulses.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace qov::table::test {
namespace {

/// Reads the v2 transmit nibble stream back: nibble p of the section.
unsigned nibble(const std::vector<std::uint32_t>& words, int p) {
    return (words[static_cast<std::size_t>(p / 8)] >> (28 - 4 * (p % 8))) & 0xFu;
}

/// Slot `slot`'s 16-bit value for chip `chip`: nibble q of a slot is nibble 3 - q / 4 of
/// chip 3 - q % 4.
unsigned slotValue(const std::vector<std::uint32_t>& words, int slot, int chip) {
    unsigned value = 0;
    for (int n = 3; n >= 0; --n) {
        const int q = 4 * (3 - n) + (3 - chip);
        value |= nibble(words, 20 * slot + q) << (4 * n);
    }
    return value;
}

struct Packed {
    std::vector<std::uint32_t> words;
    ApertureChannels aperture;
};

/// The tx section of an event at element 95.5 of `probe`.
Packed pack(const Probe& probe, const std::string& channels, int words) {
    const sequence::TransmitInfo t{"+-", 40.0, 5.0, 2.0, channels, 64};
    const ElementMap map = elementMap(probe);
    const int txStart = 95 - 32;
    const int rxStart = 95 - probe.capabilities.rxChannels / 2;
    Packed p{std::vector<std::uint32_t>(static_cast<std::size_t>(words)),
             apertureChannels(probe, map, txStart, rxStart)};
    packTransmit({p.words.data(), words}, t, probe, p.aperture.transmit,
                 parseChannelSet(channels, 64), rxStart, 95.5, 0.0, 1540.0);
    return p;
}

TEST(PackingTest, V2TransmitStreamFixedSlotsAndPulseCodes) {
    const Packed p = pack(v2Probe(), "all", 170);
    // Slot 0: broadcast 0x8000 gives nibbles 8, 8, 8, 8, then zeros; its trailers C, 8, 4, 0
    // open word 2, ahead of slot 1's zeros.
    EXPECT_EQ(p.words[0], 0x88880000u);
    EXPECT_EQ(p.words[1], 0x00000000u);
    EXPECT_EQ(p.words[2], 0xC8400000u);
    // Slot 36 starts at nibble 720 = word 90: pulse code 0x00A5 broadcast gives nibbles
    // 0000 0000 AAAA 5555, so word 91 = 0xAAAA5555; slot 37 (0x00AA) gives word 93 =
    // 0x0000AAAA and word 94 = 0xAAAA0000 (its last four nibbles, then its trailers).
    EXPECT_EQ(p.words[90], 0u);
    EXPECT_EQ(p.words[91], 0xAAAA5555u);
    EXPECT_EQ(p.words[93], 0x0000AAAAu);
    EXPECT_EQ(p.words[94], 0xAAAA0000u);
    EXPECT_EQ(p.words[96], 0x0000EEEEu); // slot 38: the end marker 14
    EXPECT_EQ(p.words[169], 0u);
    const std::array<unsigned, 11> broadcasts{0x8000, 0, 0x6200, 0x0388, 0x00F7, 0,
                                              0x800A, 0, 0,      0x1002, 0x1EC1};
    for (int slot : {2, 3, 4, 6, 9, 10}) {
        for (int chip = 0; chip < 4; ++chip) {
            EXPECT_EQ(slotValue(p.words, slot, chip), broadcasts[static_cast<std::size_t>(slot)])
                << slot;
        }
    }
    EXPECT_EQ(nibble(p.words, 20 * 35 + 16), 0xCu); // slot 35's trailers again
}

TEST(PackingTest, V2ChannelSlotsFollowFiringAndReceive) {
    // Only chip 0's channels may fire: chips 1..3 send 512 as delay and the pulse count
    // (2) in both bytes of their start slots.
    const Packed p = pack(v2Probe(), "0-15", 170);
    TransmitDelays delays =
        transmitDelays({"+-", 40.0, 5.0, 2.0, "", 64}, v2Probe(), 95.5, 0.0, 1540.0);
    const ChannelSet set = parseChannelSet("0-15", 64);
    for (int chip = 0; chip < 4; ++chip) {
        unsigned firesOrReceives = 0;
        unsigned receives = 0;
        for (int j = 0; j < 16; ++j) {
            const int ch = 16 * chip + j;
            const int e = p.aperture.transmit[static_cast<std::size_t>(ch)];
            const bool inReceive = e >= 79 && e < 111;
            const unsigned code = channelDelayCode(p.aperture.transmit, set, ch, delays);
            firesOrReceives |= (chip == 0 || inReceive) ? 1u << j : 0u;
            receives |= inReceive ? 1u << j : 0u;
            EXPECT_EQ(slotValue(p.words, 11 + j, chip), chip == 0 ? code : 512u) << ch;
        }
        EXPECT_EQ(slotValue(p.words, 7, chip), firesOrReceives) << chip;
        EXPECT_EQ(slotValue(p.words, 8, chip), receives) << chip;
        for (int slot = 27; slot < 35; ++slot) {
            EXPECT_EQ(slotValue(p.words, slot, chip), chip == 0 ? 0u : 0x0202u) << slot;
        }
    }
    EXPECT_NE(slotValue(p.words, 8, 0) | slotValue(p.words, 8, 1), 0u); // some channels receive
}

/// The v2 transmit stream written nibble by nibble from its slot list, as the reference
/// for the packed words.
std::vector<std::uint32_t> referenceV2Stream(const sequence::TransmitInfo& t, const Probe& probe,
                                             const ChannelElements& channels, const ChannelSet& set,
                                             int rxStart, const TransmitDelays& delays, int words) {
    using Chips = std::array<unsigned, 4>;
    std::vector<unsigned> nibbles;
    const auto slot = [&](const Chips& values, const Chips& trailers) {
        for (int q = 0; q < 16; ++q) {
            nibbles.push_back((values[static_cast<std::size_t>(3 - q % 4)] >> (4 * (3 - q / 4))) &
                              0xFu);
        }
        for (int chip = 3; chip >= 0; --chip) {
            nibbles.push_back(trailers[static_cast<std::size_t>(chip)]);
        }
    };
    const auto all = [](unsigned v) { return Chips{v, v, v, v}; };
    const auto perChip = [](auto&& value) { return Chips{value(0), value(1), value(2), value(3)}; };
    const Chips marks{0x0, 0x4, 0x8, 0xC};
    const auto code = [&](int ch) { return channelDelayCode(channels, set, ch, delays); };
    const auto fires = [&](int ch) { return code(ch) != silentChannel; };
    const auto receives = [&](int ch) {
        const int e = channels[static_cast<std::size_t>(ch)];
        return e >= 0 && e >= rxStart && e < rxStart + probe.capabilities.rxChannels;
    };
    const auto mask = [&](auto&& test) {
        return perChip([&](int k) {
            unsigned v = 0;
            for (int j = 0; j < 16; ++j) {
                v |= test(16 * k + j) ? 1u << j : 0u;
            }
            return v;
        });
    };
    slot(all(0x8000), marks);
    for (const unsigned v : {0x0000u, 0x6200u, 0x0388u, 0x00F7u, 0x0000u, 0x800Au}) {
        slot(all(v), {});
    }
    slot(mask([&](int ch) { return fires(ch) || receives(ch); }), {});
    slot(mask(receives), {});
    slot(all(0x1002), {});
    slot(all(0x1EC1), {});
    for (int j = 0; j < 16; ++j) {
        slot(perChip([&](int k) { return fires(16 * k + j) ? code(16 * k + j) : 512u; }), {});
    }
    PulseCodes codes{};
    const auto n = static_cast<unsigned>(pulseShapeCodes(codes, t, probe));
    for (int p = 0; p < 8; ++p) {
        slot(perChip([&](int k) {
                 const int ch = 16 * k + 2 * p;
                 return (fires(ch) ? 0u : n) | (fires(ch + 1) ? 0u : n << 8);
             }),
             {});
    }
    slot({}, marks);
    for (const std::uint16_t c : codes) {
        slot(all(c), {});
    }
    std::vector<std::uint32_t> packed(static_cast<std::size_t>(words));
    for (std::size_t i = 0; i + 8 <= nibbles.size() && i / 8 < packed.size(); i += 8) {
        for (std::size_t q = 0; q < 8; ++q) {
            packed[i / 8] |= nibbles[i + q] << (28 - 4 * q);
        }
    }
    return packed;
}

TEST(PackingTest, V2TransmitWordsMatchTheStreamWrittenNibbleByNibble) {
    const Probe probe = v2Probe();
    const ElementMap map = elementMap(probe);
    const sequence::TransmitInfo transmits[] = {
        {"+-", 40.0, 5.0, 2.0, "all", 64},
        {"+-0+-0+", 20.0, 3.0, 1.0, "0-15,40-63", 48},
        {"", 60.0, 7.5, 3.0, "5,9,33-34", 16},
    };
    int compared = 0;
    for (const auto& t : transmits) {
        for (const double el : {0.0, 31.25, 95.5, 150.75, 191.0}) {
            for (const double angle : {0.0, -17.5, 30.0}) {
                for (const int words : {170, 171, 57}) {
                    const int element = static_cast<int>(el);
                    const int txStart = element - 32;
                    const int rxStart = element + 3 - 16;
                    const ApertureChannels aperture =
                        apertureChannels(probe, map, txStart, rxStart);
                    const ChannelSet set = parseChannelSet(t.channels, 64);
                    std::vector<std::uint32_t> got(static_cast<std::size_t>(words));
                    packTransmit({got.data(), words}, t, probe, aperture.transmit, set, rxStart, el,
                                 angle, 1540.0);
                    EXPECT_EQ(got,
                              referenceV2Stream(t, probe, aperture.transmit, set, rxStart,
                                                transmitDelays(t, probe, el, angle, 1540.0), words))
                        << t.shape << " " << el << " " << angle << " " << words;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 3 * 5 * 3 * 3);
}

TEST(PackingTest, Hv7351LanesOfASilentTransmit) {
    // No channel fires, so every channel field is 0x3FF. Divisor 12: (-12) mod 64 = 52 =
    // 110100b, sent most significant bit first in record bits 0..5, the same for all eight
    // chips (lane bits 1..8). Lane bit 0 carries the negative mask (bit 1 for "+-") for
    // steps 0..31 and the positive mask (bit 0) for steps 32..63.
    const Packed p = pack(v1Probe(), "none", 29);
    EXPECT_EQ(p.words[0], 0x1FEu | 0x1FFu << 9); // steps 0, 1 (negative bit 1), 2 (bit 0)
    EXPECT_EQ(p.words[1], 0x1FEu);               // steps 3 (bit 1), 4, 5 (bits 0)
    // Steps 6..8 carry channel bits, all ones.
    EXPECT_EQ(p.words[2], 0x1FEu | 0x1FEu << 9 | 0x1FEu << 18);
    // Steps 30, 31 and 32: step 32 carries positive mask bit 0.
    EXPECT_EQ(p.words[10], 0x1FEu | 0x1FEu << 9 | 0x1FFu << 18);
    // Steps 84 and 85 are the last record bits; step 86 is empty.
    EXPECT_EQ(p.words[28], 0x1FEu | 0x1FEu << 9);
}

TEST(PackingTest, Hv7351ChannelFieldsCarryTheInvertedDelayCode) {
    const Packed p = pack(v1Probe(), "all", 29);
    const TransmitDelays delays =
        transmitDelays({"+-", 40.0, 5.0, 2.0, "", 64}, v1Probe(), 95.5, 0.0, 1540.0);
    const ChannelSet all = parseChannelSet("all", 64);
    const auto recordBit = [&](int chip, int n) {
        return (p.words[static_cast<std::size_t>(n / 3)] >> (9 * (n % 3) + 1 + chip)) & 1u;
    };
    for (int ch = 0; ch < 64; ++ch) {
        const int chip = ch / 8;
        const int c = ch % 8;
        unsigned field = 0;
        for (int k = 0; k < 10; ++k) {
            field = field << 1 | recordBit(chip, 6 + 10 * c + k);
        }
        const unsigned code = channelDelayCode(p.aperture.transmit, all, ch, delays);
        EXPECT_EQ(field, code == 0xFFFF ? 0x3FFu : 1023u - code) << ch;
    }
}

TEST(PackingTest, BeamformGeometryOfALinearArray) {
    // Centre of the linear array: x = z = 0. s = 32 / 40 x 1540 x 0.5 x 256 = 157696.
    sequence::ReceiveInfo r{6.0,         3.0,         40.0, 1.5,
                            "all",       "a",         "d",  sequence::FocusType::dynamic,
                            boost::none, boost::none, 1.0};
    const BeamformGeometry g = beamformGeometry(r, v2Probe(), 95.5, 0.0, 1540.0);
    EXPECT_EQ(g.elementX, 0);
    EXPECT_EQ(g.elementZ, 0);
    EXPECT_EQ(g.stepLength, 157696);
    EXPECT_EQ(g.stepX, 0);
    EXPECT_EQ(g.stepZ, 157696);
    EXPECT_EQ(g.shallowCode, 9830); // 6 x 65536 / 40 = 9830.4
    EXPECT_EQ(g.deepCode, 4915);    // 3 x 65536 / 40 = 4915.2
    // (9830.4 - 4915.2) x 256 / (40 x (41 x 2000 / 1540)) = 590.78
    EXPECT_EQ(g.slopeCode, 591);
    EXPECT_EQ(g.speedTerm, -3404); // -(40 x 4 / 1540 x 32768) = -3404.47
    EXPECT_EQ(g.fNumberCode, 85);  // 128 / 1.5
    EXPECT_EQ(g.focusDepth, 0);    // dynamic focus: no fixed focus words

    // Fixed focus at 30 mm, switching at 10 mm, through the 1 mm lens, steered 30 degrees.
    r.ftype = sequence::FocusType::fixed;
    r.fixedFocusDepth = 30.0;
    r.focusSwitchDepth = 10.0;
    r.fnumber = 0.0;
    const BeamformGeometry f = beamformGeometry(r, v2Probe(), 95.5, 30.0, 1540.0);
    EXPECT_EQ(f.switchDepth, 43);  // 11000 / 256 = 42.97
    EXPECT_EQ(f.focusDepth, 121);  // 31000 / 256 = 121.09
    EXPECT_EQ(f.focusX, 15500);    // 31000 x sin 30
    EXPECT_EQ(f.focusZ, 26847);    // 31000 x cos 30 = 26846.8
    EXPECT_EQ(f.stepX, 78848);     // 157696 / 2
    EXPECT_EQ(f.fNumberCode, 255); // 128 / 0 saturates

    r.ftype = sequence::FocusType::none;
    EXPECT_EQ(beamformGeometry(r, v2Probe(), 95.5, 0.0, 1540.0).speedTerm, 0);
}

TEST(PackingTest, BeamformerBlocksInterleaveAndShareTheBankWords) {
    // v2, B 8, R 32: 13 words per beamformer at b + 8k, one mask word at 104 + b, four
    // bank words from 112.
    const Probe probe = v2Probe();
    std::vector<std::uint32_t> mbf(116);
    BeamformGeometry g;
    g.elementX = -5;
    g.stepLength = 157696;
    g.switchDepth = 43;
    g.focusDepth = 121;
    g.speedTerm = -3404;
    g.fNumberCode = 85;
    g.shallowCode = 9830;
    g.deepCode = 4915;
    g.slopeCode = 591;
    const ChannelElements elements{40, -1, 66, 3, 100};
    writeBeamformer({mbf.data(), 116}, 2, probe.capabilities, g, 1, 3, elements,
                    parseChannelSet("0-3", 32), false, 2, 1, 256, 0x1234, false);
    EXPECT_EQ(mbf[2], 0xFFFFFFFBu);                    // elementX -5
    EXPECT_EQ(mbf[2 + 8 * 4], 157696u);                // stepLength
    EXPECT_EQ(mbf[2 + 8 * 5], 43u | 121u << 16);       // switch and focus depth
    EXPECT_EQ(mbf[2 + 8 * 8], 0x800u | 0xF2B4u << 16); // -3404 & 0xFFFF = 0xF2B4
    // 85 | 3 << 8 | 1 << 12 | 256 << 16
    EXPECT_EQ(mbf[2 + 8 * 9], 0x01001355u);
    EXPECT_EQ(mbf[2 + 8 * 10], 9830u | 4915u << 16);
    // slope 591 | decimLPFID 1 << 16 | (decim 2 - 1) << 24 | IQ 1 << 30, not own mapping
    EXPECT_EQ(mbf[2 + 8 * 11], 591u | 1u << 16 | 1u << 24 | 1u << 30);
    EXPECT_EQ(mbf[2 + 8 * 12], 0x1234u);
    // Channels 0, 2, 3 are set and connected (channel 1 has no element, 4 is not set).
    EXPECT_EQ(mbf[104 + 2], 0xDu);
    // Banks: element / 32 -> channel 0: 1, channel 2: 2, channel 3: 0.
    EXPECT_EQ(mbf[112], 0x201u);
    for (int b : {0, 1, 3, 4, 5, 6, 7}) {
        EXPECT_EQ(mbf[static_cast<std::size_t>(b)], 0u);
    }

    // Another beamformer ORs its channels into the same bank words; RF and own mapping.
    writeBeamformer({mbf.data(), 116}, 0, probe.capabilities, g, 0, 0, elements,
                    parseChannelSet("4", 32), true, 1, 0, 256, 0, true);
    EXPECT_EQ(mbf[112], 0x30201u); // channel 4: element 100 / 32 = 3
    EXPECT_EQ(mbf[8 * 11], 591u | 1u << 31);
    EXPECT_EQ(mbf[104], 0x10u);
}

TEST(PackingTest, V1BeamformerBlockHasNoTgcMaxWord) {
    // v1, B 4, R 64: 12 words per beamformer, two mask words per beamformer at 48 + 2b,
    // eight bank words from 56.
    const Probe probe = v1Probe();
    std::vector<std::uint32_t> mbf(64);
    BeamformGeometry g;
    g.elementX = 7;
    const ChannelElements elements(64, 10);
    writeBeamformer({mbf.data(), 64}, 1, probe.capabilities, g, 0, 0, elements,
                    parseChannelSet("33", 64), true, 1, 0, 256, 0x7777, true);
    EXPECT_EQ(mbf[1], 7u);
    EXPECT_EQ(mbf[1 + 4 * 11], 1u << 31);
    EXPECT_EQ(mbf[48 + 2], 0u);
    EXPECT_EQ(mbf[48 + 3], 2u); // channel 33: second mask word, bit 1
    EXPECT_EQ(std::count(mbf.begin(), mbf.end(), 0x7777u), 0);
}

} // namespace
} // namespace qov::table::test
