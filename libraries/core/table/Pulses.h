#pragma once

// The transmit of one event as the pulser chips take it: the focusing delay of each element
// of the transmit aperture, the 10-bit delay code of each transmit channel, and the pulse
// programme (two masks and a clock divisor for HV7351 pulsers on "v1", 32 pulse codes on
// "v2"). Frequencies are in MHz.

#include "core/table/Routing.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qov {
struct Probe;
}

namespace qov::sequence {
struct TransmitInfo;
}

namespace qov::table {

struct TransmitDelays {
    std::vector<std::int16_t> delays; ///< transmit clock ticks, one per aperture element
    int first = 0;                    ///< element of delays[0]
    int end = 0;                      ///< one past the last element
};

struct Hv7351Pulse {
    std::uint32_t positive = 0; ///< bit i: pulse i is '+'
    std::uint32_t negative = 0; ///< bit i: pulse i is '-'
    std::uint8_t divisor = 0;
};

using PulseCodes = std::array<std::uint16_t, 32>;

/// The code of a channel that does not fire.
constexpr std::uint16_t silentChannel = 0xFFFF;

/// Delays that focus the transmit at its depth along `angle` (degrees), computed around the
/// array centre and placed at the fractional element `elementPosition`.
TransmitDelays transmitDelays(const sequence::TransmitInfo& transmit, const Probe& probe,
                              double elementPosition, double angle, double speedOfSound);

/// The delays of `transmitDelays` for an element position whose fractional part is
/// `fraction`, placed at element 0: they depend on the fraction only, so events at whole
/// element steps share them.
TransmitDelays delayProfile(const sequence::TransmitInfo& transmit, const Probe& probe,
                            double fraction, double angle, double speedOfSound);

/// Moves `delays` from `delayProfile` to the element `whole` (an element position's floor).
void placeDelays(TransmitDelays& delays, double whole);

/// 512 plus the channel's delay, within 0 .. 1023; `silentChannel` when the channel is off
/// in the set, has no element or its element lies outside the aperture.
std::uint16_t channelDelayCode(const ChannelElements& txChannelElements,
                               const ChannelSet& txChannelSet, int channel,
                               const TransmitDelays& delays);

/// Throws for a divisor outside 1..64 and for a character other than '+', '-' and '0'.
Hv7351Pulse hv7351Pulse(const sequence::TransmitInfo& transmit, const Probe& probe);

/// Fills the 32 codes and returns the number of pulses (the index of the end marker).
/// Throws for more than 31 pulses, cycles outside 1..127 and an unknown character.
int pulseShapeCodes(PulseCodes& codes, const sequence::TransmitInfo& transmit, const Probe& probe);

} // namespace qov::table
