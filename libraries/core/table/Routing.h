#pragma once

// How probe elements reach the scanner's channels. High-voltage switches connect a window of
// elements (the aperture) to the transmit and receive channels; which channel and which
// switch an element uses is fixed by the hardware generation: STHV64SW switches on "v2",
// HV2901 switches on "v1".

#include <string>
#include <vector>

namespace qov {
struct Probe;
}

namespace qov::table {

struct SectionData;

struct ElementRoute {
    int channel = 0;
    int switchPosition = 0; ///< inside its chip
    int chip = 0;
};

/// One route per element, for transmit and for receive.
struct ElementMap {
    std::vector<ElementRoute> transmit;
    std::vector<ElementRoute> receive;
};

/// Channel to element of one aperture: one entry per channel, -1 where no element is
/// connected.
using ChannelElements = std::vector<int>;

/// One flag (0 or 1) per channel.
using ChannelSet = std::vector<char>;

struct ApertureChannels {
    ChannelElements transmit; ///< tx-channels entries
    ChannelElements receive;  ///< rx-channels entries
};

/// The routes of every element of the probe. Throws for a transmit channel count other than
/// 64, more than 192 elements on v2, a channel count that is not a non-zero multiple of 16 on
/// v1, and routes past what a multiplexer word holds.
ElementMap elementMap(const Probe& probe);

/// HV2901 routing of `elements` elements over `channels` channels: odd elements run up the
/// lower half of the channels from chip 0, even elements down the upper half.
std::vector<ElementRoute> hv2901Routes(int elements, int channels);

/// The elements `start` .. `start` + `channelCount` - 1 that exist, at their channels.
/// Throws when two of them share a channel or a route lies past the table.
ChannelElements channelElements(const std::vector<ElementRoute>& routes, int channelCount,
                                int startElement);

ApertureChannels apertureChannels(const Probe& probe, const ElementMap& map, int txStart,
                                  int rxStart);

/// "all", "none", or comma-separated values and ranges "a-b" (a < b) below `channelCount`.
ChannelSet parseChannelSet(const std::string& text, int channelCount);

/// The multiplexer section of one event: the switches of the transmit aperture (v2), or of
/// the transmit and the receive aperture (v1).
void loadMultiplexing(const SectionData& mux, const Probe& probe, const ElementMap& map,
                      int txStart, int rxStart);

/// Sets, for `count` elements from `start` that exist, bit chip + `bitOffset` of word
/// 15 - switch.
void loadHv2901Multiplexing(const SectionData& mux, const std::vector<ElementRoute>& routes,
                            int count, int start, int bitOffset);

} // namespace qov::table
