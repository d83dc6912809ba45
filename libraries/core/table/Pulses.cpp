/*
 * Computes when each element of a transmit aperture fires and how the pulse shape is encoded.
 * delayProfile works out delays for the fractional part of the beam position, placeDelays moves
 * them to whole element numbers, and channelDelayCode then looks up one channel's element and
 * turns its delay into a code. Pulse shapes have two separate encoders, one giving bit masks with
 * a clock divisor and one giving a list of codes. Settings that the transmit clock cannot produce
 * are refused with an exception.
 */
#include "core/table/Pulses.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/sequence/TransmitInfo.h"
#include "core/table/Rounding.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qov::table {

namespace {

constexpr double degreesToRadians = 0.017453292519944444;
// The middle of the code range 0 to 1023, so that earlier and later firing both fit: a delay of
// -10 becomes 502.
constexpr std::uint16_t zeroDelayCode = 512;
// The closing code takes one more slot, so PulseCodes needs room for 32.
constexpr std::size_t maxV2Pulses = 31;

/// Transmit clock periods of one half cycle at the transmit frequency.
double halfCyclePeriods(const sequence::TransmitInfo& transmit, const Probe& probe) {
    // A clock of 200 and a frequency of 5 give 20 periods.
    return probe.capabilities.txClockFreq / (transmit.freq * 2.0);
}

std::runtime_error invalidPulse(char c) {
    return makeRuntimeError("Invalid transmit pulse type: ", c);
}

} // namespace

// The profile depends only on the fraction, so positions that differ by whole elements share it.
// floor keeps the fraction non-negative: -0.25 splits into -1 and 0.75.
TransmitDelays transmitDelays(const sequence::TransmitInfo& transmit, const Probe& probe,
                              double elementPosition, double angle, double speedOfSound) {
    const double whole = std::floor(elementPosition);
    TransmitDelays result =
        delayProfile(transmit, probe, elementPosition - whole, angle, speedOfSound);
    placeDelays(result, whole);
    return result;
}

TransmitDelays delayProfile(const sequence::TransmitInfo& transmit, const Probe& probe,
                            double fraction, double angle, double speedOfSound) {
    const double lens = probe.geometry.lensOffset(probe.adapter);
    const double d = (lens + transmit.focus) * 1000.0;

    // Elements on each side of the beam: with d 30000, f-number 2 and pitch 300 this is 30000 / 4
    // / 300 = 25.
    const double halfWidth = d / (2.0 * transmit.fNumber) / probe.geometry.pitch;
    const int maxHalf = transmit.maxAperture / 2;
    // Saturation sends a width past the 32-bit range to the aperture limit and one below
    // it (or NaN) to a single pair of elements.
    int h = roundSaturated<std::int32_t>(halfWidth);
    // With maxAperture 64, 25 stays and 40 becomes 32. The outer max turns a negative limit into
    // an empty aperture, which keeps the size passed to reserve from going negative.
    h = std::max(h < 1 ? 1 : std::min(h, maxHalf), 0);

    const probe::ScannerGeometry geometry(probe);
    const double centre = (probe.geometry.elements - 1) * 0.5;
    const auto [cx, cz] = geometry.elementPosition(centre);
    const double theta = angle * degreesToRadians;
    const double fx = cx + d * std::sin(theta);
    const double fz = cz + d * std::cos(theta);

    TransmitDelays result;
    result.delays.reserve(static_cast<std::size_t>(2 * h));
    for (int i = 0; i < 2 * h; ++i) {
        const double u = centre - h + 1 - fraction + i;
        const auto [px, pz] = geometry.elementPosition(u);
        const double r = std::hypot(fx - px, fz - pz);
        // An element farther from the focus than d gets a negative delay and so fires earlier:
        // clock 200, r - d of 77 and speed 1540 give -10.
        result.delays.push_back(roundSaturated<std::int16_t>(
            -(probe.capabilities.txClockFreq * (r - d)) / speedOfSound));
    }
    // A provisional range starting at zero; placeDelays sets the real one.
    result.first = 0;
    result.end = 2 * h;
    return result;
}

// Uses only the number of delays, not the earlier range, so one profile can be placed again for
// another position. With 50 delays and whole 10, first is -15 and end is 35.
void placeDelays(TransmitDelays& delays, double whole) {
    const int h = static_cast<int>(delays.delays.size() / 2);
    // In 64 bits and kept inside int: a position near the int range (or infinite) must not
    // overflow; such an aperture covers no real element either way.
    const std::int64_t first = std::int64_t{roundSaturated<std::int32_t>(whole)} - h;
    // The upper bound leaves room for 2 * h, so the sum for `end` fits in an int too.
    delays.first = static_cast<int>(std::clamp<std::int64_t>(
        first, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() - 2 * h));
    delays.end = delays.first + 2 * h;
}

std::uint16_t channelDelayCode(const ChannelElements& txChannelElements,
                               const ChannelSet& txChannelSet, int channel,
                               const TransmitDelays& delays) {
    const auto index = static_cast<std::size_t>(channel);
    if (channel < 0 || index >= txChannelElements.size() || index >= txChannelSet.size() ||
        txChannelSet[index] == 0) {
        return silentChannel;
    }
    const int element = txChannelElements[index];
    // The test for -1 is needed on its own: an aperture starting at -15 includes -1 in its range,
    // and a channel without an element would otherwise get a delay.
    if (element == -1 || element < delays.first || element >= delays.end) {
        return silentChannel;
    }
    const auto offset = static_cast<std::size_t>(element - delays.first);
    if (offset >= delays.delays.size()) {
        return silentChannel;
    }
    // 32-bit sum: a long delay must reach the top code, not wrap below zero.
    const std::int32_t code = std::int32_t{delays.delays[offset]} + zeroDelayCode;
    // A delay of -600 gives -88 and is held at 0; 600 gives 1112 and is held at 1023.
    return static_cast<std::uint16_t>(std::clamp(code, 0, 1023));
}

Hv7351Pulse hv7351Pulse(const sequence::TransmitInfo& transmit, const Probe& probe) {
    Hv7351Pulse pulse;
    // Clamped to a byte before the range check, so a ratio of 400 is reported as 255 in the
    // message.
    pulse.divisor = roundClamped<std::uint8_t>(halfCyclePeriods(transmit, probe), 0, 255);
    if (pulse.divisor < 1 || pulse.divisor > 64) {
        throw makeRuntimeError("Chosen transmit clock frequency (", transmit.freq,
                               "MHz) is not possible from transmit clock (",
                               probe.capabilities.txClockFreq, "MHz): divisor would have to be ",
                               int{pulse.divisor});
    }
    // Character i sets bit i: "+-0" gives positive 1 and negative 2, and the zero sets a bit in
    // neither mask.
    for (std::size_t i = 0; i < transmit.shape.size(); ++i) {
        const char c = transmit.shape[i];
        // Longer shapes are refused by the sequence build; bits past 31 are not kept.
        const std::uint32_t bit = i < 32 ? std::uint32_t{1} << i : 0u;
        if (c == '+') {
            pulse.positive |= bit;
        } else if (c == '-') {
            pulse.negative |= bit;
        } else if (c != '0') {
            throw invalidPulse(c);
        }
    }
    return pulse;
}

int pulseShapeCodes(PulseCodes& codes, const sequence::TransmitInfo& transmit, const Probe& probe) {
    const std::string& shape = transmit.shape;
    if (shape.size() > maxV2Pulses) {
        throw makeRuntimeError("Shape string ", shape, " is ", shape.size(),
                               " pulses which is longer than the maximum of ", maxV2Pulses);
    }
    // Widened to 64 bits so that subtracting 2 from a saturated minimum cannot overflow.
    const std::int64_t cycles =
        std::int64_t{roundSaturated<std::int32_t>(halfCyclePeriods(transmit, probe))} - 2;
    // At most 127, so the count fits in seven bits above the four-bit level.
    if (cycles < 1 || cycles > 127) {
        throw makeRuntimeError("Chosen transmit clock frequency (", transmit.freq,
                               "MHz) is not possible from transmit clock (",
                               probe.capabilities.txClockFreq, "MHz): each pulse would have to be ",
                               cycles, " clock cycles");
    }
    // Clears codes left over from a longer shape.
    codes.fill(0);
    for (std::size_t i = 0; i < shape.size(); ++i) {
        std::uint16_t level = 0;
        switch (shape[i]) {
        case '+':
            level = 5;
            break;
        case '-':
            level = 10;
            break;
        case '0':
            level = 15;
            break;
        default:
            throw invalidPulse(shape[i]);
        }
        // For 20 clock periods cycles is 18, so '+' becomes 18 * 16 + 5 = 293.
        codes[i] = static_cast<std::uint16_t>((cycles << 4) | level);
    }
    // Closes the list right after the last pulse; the returned count leaves it out.
    codes[shape.size()] = 14;
    return static_cast<int>(shape.size());
}

} // namespace qov::table
