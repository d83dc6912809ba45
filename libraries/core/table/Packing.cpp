/*
 * Packs transmit and receive settings into the payload words of an event record. For transmit,
 * pulse and delays are worked out first and reduced to a per-channel state, which is then
 * serialised as a nibble stream on v2 hardware or as parallel bit lanes otherwise. For receive,
 * the geometry is computed in floating point and rounded to integer codes, which a second step
 * spreads over the section, interleaved by beamformer. Bits are ORed in, so a section must start
 * at zero, and words beyond its size are dropped.
 */
#include "core/table/Packing.h"

#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/sequence/ReceiveInfo.h"
#include "core/sequence/TransmitInfo.h"
#include "core/table/Pulses.h"
#include "core/table/Rounding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace qov::table {

namespace {

constexpr double degreesToRadians = 0.017453292519944444;
// Channel ch sits on chip ch / 16 at input ch % 16; four chips make up the 64 transmit channels
// that eventLayout insists on.
constexpr int chipChannels = 16;
constexpr int v2Chips = 4;

using ChipValues = std::array<std::uint16_t, v2Chips>;
using ChipTrailers = std::array<std::uint8_t, v2Chips>;

/// Nibbles packed eight to a word, the first in the top bits.
class NibbleStream {
public:
    explicit NibbleStream(const SectionData& section) : section_(section) {}

    /// One slot: the chips' values most significant nibble first, chip 3 first, then the
    /// trailers of chips 3 to 0.
    void slot(const ChipValues& values, const ChipTrailers& trailers = {}) {
        // Twenty nibbles make a slot, so two slots fill five words. Values 0xA000, 0xB000, 0xC000
        // and 0xD000 on chips 3 to 0 start the slot with A, B, C, D, followed by twelve zeros.
        std::uint64_t nibbles = 0;
        for (int shift = 12; shift >= 0; shift -= 4) {
            for (int chip = v2Chips - 1; chip >= 0; --chip) {
                nibbles = nibbles << 4 | ((values[static_cast<std::size_t>(chip)] >> shift) & 0xFu);
            }
        }
        std::uint32_t tail = 0;
        for (int chip = v2Chips - 1; chip >= 0; --chip) {
            tail = tail << 4 | (trailers[static_cast<std::size_t>(chip)] & 0xFu);
        }
        put(static_cast<std::uint32_t>(nibbles >> 32), 8);
        put(static_cast<std::uint32_t>(nibbles), 8);
        put(tail, 4);
    }

    void broadcast(std::uint16_t value) { slot({value, value, value, value}); }

private:
    /// `count` (at most 8) nibbles from the low bits of `nibbles`, the first in the top one.
    void put(std::uint32_t nibbles, int count) {
        // At most seven nibbles wait here and at most eight join them, 60 bits in all, so nothing
        // is shifted out of the 64-bit buffer.
        pending_ = pending_ << (4 * count) | nibbles;
        count_ += count;
        // Only full words are written and there is no flush: an odd number of slots leaves four
        // nibbles pending, so the slot count has to be even for the tail to arrive.
        if (count_ >= 8) {
            count_ -= 8;
            if (word_ < section_.size) {
                section_.words[word_] |= static_cast<std::uint32_t>(pending_ >> (4 * count_));
            }
            ++word_;
            pending_ &= (std::uint64_t{1} << (4 * count_)) - 1u;
        }
    }

    SectionData section_;
    int word_ = 0;
    std::uint64_t pending_ = 0; ///< fewer than eight nibbles between calls
    int count_ = 0;
};

/// The transmit chips' values, one per chip, from a function of the chip's channel index.
template <typename F>
ChipValues perChip(F&& value) {
    ChipValues values{};
    for (int k = 0; k < v2Chips; ++k) {
        values[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(value(k));
    }
    return values;
}

// What the packers need to know of each transmit channel, indexed by channel number. The lookups
// are unchecked, so a channel must be below the probe's transmit channel count.
struct ChannelState {
    std::vector<std::uint16_t> codes; ///< delay code per transmit channel, or silentChannel
    std::vector<bool> inReceive;
    bool fires(int channel) const {
        return codes[static_cast<std::size_t>(channel)] != silentChannel;
    }
};

ChannelState channelState(const Probe& probe, const ChannelElements& txChannelElements,
                          const ChannelSet& txChannelSet, int rxStart,
                          const TransmitDelays& delays) {
    const int t = probe.capabilities.txChannels;
    // Widened so that the end of the receive window cannot overflow. With start 32 and 64 receive
    // channels the window covers elements 32 to 95.
    const long long rxEnd = static_cast<long long>(rxStart) + probe.capabilities.rxChannels;
    ChannelState state;
    state.codes.reserve(static_cast<std::size_t>(std::max(t, 0)));
    state.inReceive.reserve(static_cast<std::size_t>(std::max(t, 0)));
    for (int ch = 0; ch < t; ++ch) {
        state.codes.push_back(channelDelayCode(txChannelElements, txChannelSet, ch, delays));
        // Channels beyond the mapping count as unconnected, which keeps them out of the receive
        // window.
        const int e = static_cast<std::size_t>(ch) < txChannelElements.size()
                          ? txChannelElements[static_cast<std::size_t>(ch)]
                          : -1;
        state.inReceive.push_back(e >= 0 && e >= rxStart && e < rxEnd);
    }
    return state;
}

// Slot order is the format: 11 set-up slots, 16 of delays, 8 of pulse counts, one with chip marks,
// then one per pulse code. The loops read channels 0 to 63, so the state must hold 64 of them.
void packV2(const SectionData& tx, const ChannelState& channels, const PulseCodes& codes,
            int pulses) {
    NibbleStream stream(tx);
    const ChipTrailers marks{0x0, 0x4, 0x8, 0xC};
    const auto bits = [&](auto&& test) {
        return perChip([&](int k) {
            unsigned value = 0;
            for (int j = 0; j < chipChannels; ++j) {
                value |= test(chipChannels * k + j) ? 1u << j : 0u;
            }
            return value;
        });
    };
    stream.slot({0x8000, 0x8000, 0x8000, 0x8000}, marks);
    stream.slot({});
    stream.broadcast(0x6200);
    stream.broadcast(0x0388);
    stream.broadcast(0x00F7);
    stream.slot({});
    stream.broadcast(0x800A);
    // Two masks with one bit per chip input: first the channels that fire or receive, then those
    // that receive. A channel that fires outside the receive window is set in the first only.
    stream.slot(bits([&](int ch) {
        return channels.fires(ch) || channels.inReceive[static_cast<std::size_t>(ch)];
    }));
    stream.slot(bits([&](int ch) { return channels.inReceive[static_cast<std::size_t>(ch)]; }));
    stream.broadcast(0x1002);
    stream.broadcast(0x1EC1);
    for (int j = 0; j < chipChannels; ++j) {
        stream.slot(perChip([&](int k) {
            const int ch = chipChannels * k + j;
            // The silent marker itself is not sent; such a channel gets 512.
            return channels.fires(ch) ? channels.codes[static_cast<std::size_t>(ch)] : 512;
        }));
    }
    const auto n = static_cast<unsigned>(pulses);
    for (int p = 0; p < 8; ++p) {
        stream.slot(perChip([&](int k) {
            const int ch = chipChannels * k + 2 * p;
            // Two channels share a value, the even one in the low byte. A firing channel gets 0
            // and a silent one the pulse count: with 3 pulses, channel 0 firing and channel 1
            // silent, the value is 0x0300. A count above 255 would run into the neighbour's byte.
            return (channels.fires(ch) ? 0u : n) | (channels.fires(ch + 1) ? 0u : n << 8);
        }));
    }
    stream.slot({}, marks);
    for (const std::uint16_t code : codes) {
        stream.broadcast(code);
    }
}

// Each chip of eight channels has a serial record of 86 bits: 6 for the divisor and 8 times 10 for
// the delays. The records are built first and then turned sideways, because the section sends bit
// n of every chip at the same step.
void packHv7351(const SectionData& tx, const ChannelState& channels, const Hv7351Pulse& pulse,
                int txChannels) {
    constexpr int recordBits = 86;
    constexpr int chipLanes = 8;
    const int chips = (txChannels + chipLanes - 1) / chipLanes;
    std::vector<std::array<bool, recordBits>> records(static_cast<std::size_t>(chips));
    // The complement to 64 in six bits: a divisor of 4 gives 60, and 64 gives 0.
    const unsigned divisorBits = (64u - pulse.divisor) & 63u;
    for (int chip = 0; chip < chips; ++chip) {
        auto& record = records[static_cast<std::size_t>(chip)];
        record.fill(false);
        for (int k = 0; k < 6; ++k) {
            record[static_cast<std::size_t>(k)] = (divisorBits >> (5 - k)) & 1u;
        }
        for (int c = 0; c < chipLanes; ++c) {
            const int ch = chipLanes * chip + c;
            // Delay codes are sent inverted, so code 100 becomes 923. Silent channels, and inputs
            // past the last channel when the count is no multiple of eight, get all ten bits set.
            const unsigned value = ch < txChannels && channels.fires(ch)
                                       ? 1023u - channels.codes[static_cast<std::size_t>(ch)]
                                       : 0x3FFu;
            for (int k = 0; k < 10; ++k) {
                record[static_cast<std::size_t>(6 + 10 * c + k)] = (value >> (9 - k)) & 1u;
            }
        }
    }
    for (int n = 0; n < recordBits; ++n) {
        std::uint32_t lane = 0;
        // Lane 0 carries the pulse pattern, lowest bit first: the negative half in steps 0 to 31,
        // the positive one in steps 32 to 63, zeros after that.
        if (n < 32) {
            lane |= (pulse.negative >> n) & 1u;
        } else if (n < 64) {
            lane |= (pulse.positive >> (n - 32)) & 1u;
        }
        // Lanes 1 to 8 belong to chips 0 to 7; a ninth chip would have no lane.
        for (int chip = 0; chip < chips && chip < chipLanes; ++chip) {
            lane |= records[static_cast<std::size_t>(chip)][static_cast<std::size_t>(n)]
                        ? 1u << (1 + chip)
                        : 0u;
        }
        // Three steps of nine bits share a word, so 86 steps need 29 words. Step 40 lands in word
        // 13, shifted by 9; there chip 2 supplies bit 5 of the delay of its channel 3, at bit 12
        // of the word.
        if (n / 3 < tx.size) {
            tx.words[n / 3] |= lane << (9 * (n % 3));
        }
    }
}

} // namespace

void packTransmit(const SectionData& tx, const sequence::TransmitInfo& transmit, const Probe& probe,
                  const ChannelElements& txChannelElements, const ChannelSet& txChannelSet,
                  int rxStart, double elementPosition, double angle, double speedOfSound) {
    TransmitDelays delays;
    // The callback hands out a reference to the local delays, which is valid because it is used
    // only during this call.
    packTransmit(tx, transmit, probe, txChannelElements, txChannelSet, rxStart,
                 [&]() -> const TransmitDelays& {
                     delays = transmitDelays(transmit, probe, elementPosition, angle, speedOfSound);
                     return delays;
                 });
}

// Asks for the delays once, and only after the pulse has been worked out, so a caller can supply
// stored delays or compute them on demand.
void packTransmit(const SectionData& tx, const sequence::TransmitInfo& transmit, const Probe& probe,
                  const ChannelElements& txChannelElements, const ChannelSet& txChannelSet,
                  int rxStart, const std::function<const TransmitDelays&()>& delays) {
    if (probe.capabilities.hardware == driver::HardwareVersion::v2) {
        PulseCodes codes{};
        const int pulses = pulseShapeCodes(codes, transmit, probe);
        const ChannelState channels =
            channelState(probe, txChannelElements, txChannelSet, rxStart, delays());
        packV2(tx, channels, codes, pulses);
        return;
    }
    const Hv7351Pulse pulse = hv7351Pulse(transmit, probe);
    const ChannelState channels =
        channelState(probe, txChannelElements, txChannelSet, rxStart, delays());
    packHv7351(tx, channels, pulse, probe.capabilities.txChannels);
}

BeamformGeometry beamformGeometry(const sequence::ReceiveInfo& receive, const Probe& probe,
                                  double rxElement, double angle, double speedOfSound) {
    const auto& caps = probe.capabilities;
    const probe::ScannerGeometry array(probe);
    const auto [x, z] = array.elementPosition(rxElement);
    // Steering is relative to the element's own direction, so on a curved array the same angle
    // yields different beams per element.
    const double theta = angle * degreesToRadians + array.elementAngle(rxElement);
    const double lens = probe.geometry.lensOffset(probe.adapter);
    // Distance covered in rxChannels receive clocks, halved for the way there and back, with 8
    // fractional bits. For 64 channels, a clock of 32 and a speed of 1540 it is 2 * 1540 * 0.5 *
    // 256 = 394240; straight ahead all of it goes into stepZ.
    const double s = caps.rxChannels / caps.rxClockFreq * speedOfSound * 0.5 * 256.0;

    BeamformGeometry g;
    g.elementX = roundSaturated<std::int32_t>(x);
    g.elementZ = roundSaturated<std::int32_t>(z);
    g.stepLength = roundSaturated<std::int32_t>(s);
    g.stepX = roundSaturated<std::int32_t>(std::sin(theta) * s);
    g.stepZ = roundSaturated<std::int32_t>(std::cos(theta) * s);
    // Other focus types leave the focus point and both depths at the defaults of the structure.
    // Depths count from behind the lens offset: 25.6 in total gives f = 25600 and a focus depth of
    // 100.
    if (receive.ftype == sequence::FocusType::fixed) {
        const double f = (lens + receive.fixedFocusDepth.value_or(0.0)) * 1000.0;
        g.switchDepth = roundSaturated<std::int32_t>(
            (lens + receive.focusSwitchDepth.value_or(0.0)) * 1000.0 / 256.0);
        g.focusX = roundSaturated<std::int32_t>(x + f * std::sin(theta));
        g.focusZ = roundSaturated<std::int32_t>(z + f * std::cos(theta));
        g.focusDepth = roundSaturated<std::int32_t>(f / 256.0);
    }
    // Frequencies as fractions of the receive clock in 1/65536: 5 at a clock of 32 gives 10240.
    const double shallow = receive.shallowfreq * 65536.0 / caps.rxClockFreq;
    const double deep = receive.deepfreq * 65536.0 / caps.rxClockFreq;
    g.shallowCode = roundClamped<std::uint16_t>(shallow, 0, 65535);
    g.deepCode = roundClamped<std::uint16_t>(deep, 0, 65535);
    // Drop of the frequency code per receive clock, times 256, over the round trip to the filter
    // depth. It uses the unrounded codes, and a deep frequency above the shallow one clamps to 0.
    g.slopeCode = roundClamped<std::uint16_t>(
        (shallow - deep) * 256.0 /
            (caps.rxClockFreq * ((lens + receive.filterdepth) * 2.0 * 1000.0 / speedOfSound)),
        0, 65535);
    if (receive.ftype != sequence::FocusType::none) {
        // For a clock of 32, a correction of 1 and a speed of 1540 the term is about 2723.6 before
        // rounding; it is stored negated.
        const std::int64_t term = roundSaturated<std::int32_t>(
            caps.rxClockFreq * 4.0 / (receive.dynSpeedCorrection * speedOfSound) * 32768.0);
        g.speedTerm = static_cast<std::int32_t>(
            std::max<std::int64_t>(-term, std::numeric_limits<std::int32_t>::min()));
    }
    // An f-number of 2 gives 64; at 0.5 and below the code stays at 255.
    g.fNumberCode = roundClamped<std::uint8_t>(128.0 / receive.fnumber, 0, 255);
    return g;
}

// Fills the part of the section that belongs to beamformer b. The positions must agree with the
// payload size that eventLayout computes for this section.
void writeBeamformer(const SectionData& mbf, int b, const probe::Capabilities& capabilities,
                     const BeamformGeometry& geometry, int apodIndex, int dtgcIndex,
                     const ChannelElements& rxChannelElements, const ChannelSet& rxChannelSet,
                     bool rf, std::uint32_t decim, std::uint32_t decimLPFID,
                     std::uint16_t lateralGainCode, std::uint16_t tgcMaxCode, bool ownMapping) {
    const bool v2 = capabilities.hardware == driver::HardwareVersion::v2;
    const int beamformers = capabilities.nbeamformers;
    const int r = capabilities.rxChannels;
    // Negative values keep their two's complement bits, so signed positions and steps pass through
    // unchanged.
    const auto u = [](std::int64_t v) { return static_cast<std::uint32_t>(v); };
    // Only some fields are masked, so the others must fit: switchDepth within 16 bits, decimLPFID
    // within 8, and decim from 1 to 64, because decim - 1 has six bits below the rf flag.
    const std::array<std::uint32_t, 13> words{
        u(geometry.elementX),
        u(geometry.elementZ),
        u(geometry.stepX),
        u(geometry.stepZ),
        u(geometry.stepLength),
        u(geometry.switchDepth) | u(geometry.focusDepth) << 16,
        u(geometry.focusX),
        u(geometry.focusZ),
        0x800u | (u(geometry.speedTerm) & 0xFFFFu) << 16,
        u(geometry.fNumberCode) | (u(dtgcIndex) & 7u) << 8 | (u(apodIndex) & 3u) << 12 |
            u(lateralGainCode) << 16,
        u(geometry.shallowCode) | u(geometry.deepCode) << 16,
        u(geometry.slopeCode) | decimLPFID << 16 | (decim - 1u) << 24 | (rf ? 0u : 1u) << 30 |
            (ownMapping ? 1u : 0u) << 31,
        tgcMaxCode};
    // The thirteenth word, tgcMaxCode, goes out on v2 only.
    const int n = v2 ? 13 : 12;
    const auto put = [&](int index, std::uint32_t value) {
        if (index >= 0 && index < mbf.size) {
            mbf.words[index] |= value;
        }
    };
    for (int k = 0; k < n; ++k) {
        // Word k of all beamformers lies together: with 4 beamformers, word 2 of beamformer 1 is
        // at index 9.
        put(b + k * beamformers, words[static_cast<std::size_t>(k)]);
    }
    // Channel masks follow, beamformer by beamformer, then the banks. On v2 with 64 channels and 4
    // beamformers the masks of beamformer 1 start at word 54 and the banks at word 60.
    const int maskWords = (r + 31) / 32;
    const int maskStart = n * beamformers + b * maskWords;
    const int bankStart = (n + maskWords) * beamformers;
    for (int i = 0; i < r; ++i) {
        const auto index = static_cast<std::size_t>(i);
        // A channel missing from either list, switched off or without an element gets neither a
        // mask bit nor a bank.
        if (index >= rxChannelSet.size() || index >= rxChannelElements.size() ||
            rxChannelSet[index] == 0 || rxChannelElements[index] == -1) {
            continue;
        }
        put(maskStart + i / 32, 1u << (i % 32));
        // The bank tells which group of r elements the channel is switched to: element 100 with 64
        // channels is in bank 1. For channel 36 in the layout above it goes to word 64, bits 16 to
        // 19. All beamformers OR into the same bank words, so they must agree on a channel's bank.
        const auto bank = u(rxChannelElements[index] / r) & 0xFu;
        put(bankStart + i / 8, bank << (4 * (i % 8)));
    }
}

} // namespace qov::table
