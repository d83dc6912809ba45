#pragma once

// The transmit and beamformer sections of one event record: the transmit channel programme
// (a nibble stream for the four transmit chips of "v2", serial lanes for the HV7351 pulsers
// of "v1") and one receive beamformer block per beamformer.

#include "core/table/EventLayout.h"
#include "core/table/Pulses.h"
#include "core/table/Routing.h"

#include <cstdint>
#include <functional>

namespace qov {
struct Probe;
}

namespace qov::probe {
struct Capabilities;
}

namespace qov::sequence {
struct ReceiveInfo;
struct TransmitInfo;
} // namespace qov::sequence

namespace qov::table {

/// The receive geometry and filter codes of one beamformer; positions in µm.
struct BeamformGeometry {
    std::int32_t elementX = 0;
    std::int32_t elementZ = 0;
    std::int32_t stepX = 0;
    std::int32_t stepZ = 0;
    std::int32_t stepLength = 0;
    std::int32_t switchDepth = 0;
    std::int32_t focusX = 0;
    std::int32_t focusZ = 0;
    std::int32_t focusDepth = 0;
    std::uint16_t shallowCode = 0;
    std::uint16_t deepCode = 0;
    std::uint16_t slopeCode = 0;
    std::int32_t speedTerm = 0;
    std::uint8_t fNumberCode = 0;
};

/// The tx section: focusing delays, channel codes and pulse programme of the transmit at the
/// event's element position and angle (degrees).
void packTransmit(const SectionData& tx, const sequence::TransmitInfo& transmit, const Probe& probe,
                  const ChannelElements& txChannelElements, const ChannelSet& txChannelSet,
                  int rxStart, double elementPosition, double angle, double speedOfSound);

/// As above, with the focusing delays from `delays`, called once after the pulse checks: a
/// build can hand out the delays it placed for an earlier event.
void packTransmit(const SectionData& tx, const sequence::TransmitInfo& transmit, const Probe& probe,
                  const ChannelElements& txChannelElements, const ChannelSet& txChannelSet,
                  int rxStart, const std::function<const TransmitDelays&()>& delays);

/// The geometry of a receive line from the fractional `rxElement` along `angle` (degrees).
BeamformGeometry beamformGeometry(const sequence::ReceiveInfo& receive, const Probe& probe,
                                  double rxElement, double angle, double speedOfSound);

/// Beamformer `b`'s words, interleaved with the other beamformers', its receive channel mask
/// and its channels' banks in the shared bank words.
void writeBeamformer(const SectionData& mbf, int b, const probe::Capabilities& capabilities,
                     const BeamformGeometry& geometry, int apodIndex, int dtgcIndex,
                     const ChannelElements& rxChannelElements, const ChannelSet& rxChannelSet,
                     bool rf, std::uint32_t decim, std::uint32_t decimLPFID,
                     std::uint16_t lateralGainCode, std::uint16_t tgcMaxCode, bool ownMapping);

} // namespace qov::table
