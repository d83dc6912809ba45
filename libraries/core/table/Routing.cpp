/*
 * Works out which channel, switch and chip serve each probe element, and turns the first element
 * of an aperture into a channel table and switch bits for one event. elementMap builds the routes
 * from the probe; channelElements inverts them for a window of consecutive elements, while
 * loadMultiplexing sets the switch bits of that window from the same routes. The two agree only
 * when given the same map and start elements. Window positions off either end of the probe are
 * skipped, so an aperture may overhang the array. parseChannelSet does not depend on the routes.
 */
#include "core/table/Routing.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/table/EventLayout.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <cstdint>

namespace qov::table {

namespace {

constexpr int v2MaxElements = 192;
constexpr int hv2901ChipChannels = 16;

/// A multiplexer word holds 32 switch bits; a route past them cannot be programmed.
void checkSwitchBit(int element, const ElementRoute& route, int bit) {
    // Has to run before the bit reaches setBit, because shifting a 32-bit word by 32 or more is
    // undefined.
    if (bit < 0 || bit >= 32) {
        throw makeRuntimeError("Element ", element, " is mapped to switch chip ", route.chip,
                               " beyond the chips of a multiplexer word");
    }
}

void setBit(const SectionData& section, int word, int bit) {
    // Bits are only ORed in, so the section must start zeroed; a word outside the section is
    // dropped without an error.
    if (word >= 0 && word < section.size) {
        section.words[word] |= std::uint32_t{1} << bit;
    }
}

/// Digits only, and below `limit`; no sign, no blank.
bool parseIndex(const std::string& text, int limit, int& value) {
    if (text.empty()) {
        return false;
    }
    long long v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + (c - '0');
        // Testing after each digit keeps v below the limit before the next multiplication, so a
        // long string of digits cannot overflow. With a limit of 64, "999" is refused at its
        // second digit, while "007" gives 7.
        if (v >= limit) {
            return false;
        }
    }
    value = static_cast<int>(v);
    return true;
}

} // namespace

std::vector<ElementRoute> hv2901Routes(int elements, int channels) {
    if (channels <= 0 || channels % hv2901ChipChannels != 0) {
        throw makeRuntimeError("Number of channels (", channels,
                               ") is not a multiple of the channels per HV2901 chip (",
                               hv2901ChipChannels, ")");
    }
    const int half = channels / 2;
    std::vector<ElementRoute> routes(static_cast<std::size_t>(std::max(elements, 0)));
    for (int i = 0; i < elements; ++i) {
        ElementRoute& route = routes[static_cast<std::size_t>(i)];
        // Any `channels` consecutive elements hold half odd and half even ones, each with
        // consecutive b, so no two share a channel. With 128 elements and 64 channels, element 1
        // has b = 0 and gets channel 0 on chip 0; element 0 has b = 63 and gets channel 63 on chip
        // 4 + 3 = 7, the odd elements having taken chips 0 to 3.
        if (i % 2 == 1) {
            const int b = i / 2;
            route.channel = b % half;
            route.chip = b / 16;
        } else {
            const int b = elements / 2 - 1 - i / 2;
            route.channel = half + b % half;
            route.chip = elements / 32 + b / 16;
        }
        route.switchPosition = route.channel % 16;
    }
    return routes;
}

ElementMap elementMap(const Probe& probe) {
    const auto& caps = probe.capabilities;
    if (caps.txChannels != 64) {
        throw makeRuntimeError("Unclear how to pack transmit bits for ", caps.txChannels,
                               " transmit channels (expected ", 64, ")");
    }
    const int n = probe.geometry.elements;
    const int t = caps.txChannels;
    const int r = caps.rxChannels;
    ElementMap map;
    if (caps.hardware == driver::HardwareVersion::v2) {
        if (n > v2MaxElements) {
            throw makeRuntimeError("Cannot calculated for ", n, " elements (logic only supports ",
                                   v2MaxElements, ")");
        }
        const int half = t / 2;
        for (int i = 0; i < n; ++i) {
            const bool odd = i % 2 == 1;
            const int c = odd ? i / 2 + 96 : i / 2;
            const ElementRoute tx{(odd ? half : 0) + c % half, c % 64, c / 64};
            map.transmit.push_back(tx);
            // With 32 receive channels, transmit channels 0 to 31 fold onto receive 0 to 15 and 32
            // to 63 onto 16 to 31, so channel 36 becomes 20. A window of 32 consecutive elements
            // still lands on 32 different receive channels.
            map.receive.push_back(
                {(tx.channel < r ? 0 : 16) + tx.channel % 16, tx.channel % 16, tx.channel / 16});
        }
        for (int i = 0; i < n; ++i) {
            const ElementRoute& tx = map.transmit[static_cast<std::size_t>(i)];
            checkSwitchBit(i, tx, tx.chip + 4 * (tx.switchPosition % 8));
        }
        return map;
    }
    map.transmit = hv2901Routes(n, t);
    map.receive = hv2901Routes(n, r);
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        checkSwitchBit(i, map.transmit[index], map.transmit[index].chip);
        checkSwitchBit(i, map.receive[index], map.receive[index].chip + 16);
    }
    return map;
}

ChannelElements channelElements(const std::vector<ElementRoute>& routes, int channelCount,
                                int startElement) {
    ChannelElements table(static_cast<std::size_t>(std::max(channelCount, 0)), -1);
    const long long n = static_cast<long long>(routes.size());
    for (int i = 0; i < channelCount; ++i) {
        // Summed in 64 bits because the start may sit at the edge of the int range, where adding i
        // would overflow.
        const long long e = static_cast<long long>(startElement) + i;
        if (e < 0 || e >= n) {
            continue;
        }
        const int element = static_cast<int>(e);
        const int channel = routes[static_cast<std::size_t>(element)].channel;
        if (channel < 0 || channel >= channelCount) {
            throw makeRuntimeError("Element ", element, " is mapped to channel ", channel,
                                   " beyond the ", channelCount, " channels");
        }
        int& slot = table[static_cast<std::size_t>(channel)];
        // A channel carries one element; silently replacing the earlier one would leave the table
        // disagreeing with the switches that loadMultiplexing closes.
        if (slot != -1) {
            throw makeRuntimeError("Element ", element, " is mapped to channel ", channel,
                                   " which is also mapped to element ", slot);
        }
        slot = element;
    }
    return table;
}

ApertureChannels apertureChannels(const Probe& probe, const ElementMap& map, int txStart,
                                  int rxStart) {
    return {channelElements(map.transmit, probe.capabilities.txChannels, txStart),
            channelElements(map.receive, probe.capabilities.rxChannels, rxStart)};
}

ChannelSet parseChannelSet(const std::string& text, int channelCount) {
    const auto count = static_cast<std::size_t>(std::max(channelCount, 0));
    if (text == "all") {
        return ChannelSet(count, 1);
    }
    if (text == "none") {
        return ChannelSet(count, 0);
    }
    const auto fail = [&text] {
        return makeRuntimeError(
            "'", text, "' could not be parsed as 'all', 'none', or a set of values and ranges");
    };
    ChannelSet set(count, 0);
    std::vector<std::string> items;
    // Compression merges neighbouring commas, so "1,,2" is accepted, but a leading or trailing
    // comma, or an empty text, still yields an empty item that parseIndex refuses.
    boost::algorithm::split(items, text, boost::algorithm::is_any_of(","),
                            boost::algorithm::token_compress_on);
    for (const std::string& item : items) {
        const auto dash = item.find('-');
        int first = 0;
        int last = 0;
        if (dash == std::string::npos) {
            if (!parseIndex(item, channelCount, first)) {
                throw fail();
            }
            // A single value is a range of one. Written as "5-5" it is refused, and so is "1-2-3",
            // since everything after the first dash must be digits.
            last = first;
        } else if (!parseIndex(item.substr(0, dash), channelCount, first) ||
                   !parseIndex(item.substr(dash + 1), channelCount, last) || first >= last) {
            throw fail();
        }
        std::fill(set.begin() + first, set.begin() + last + 1, char{1});
    }
    return set;
}

void loadHv2901Multiplexing(const SectionData& mux, const std::vector<ElementRoute>& routes,
                            int count, int start, int bitOffset) {
    const long long n = static_cast<long long>(routes.size());
    for (int i = 0; i < count; ++i) {
        const long long e = static_cast<long long>(start) + i;
        if (e < 0 || e >= n) {
            continue;
        }
        const ElementRoute& route = routes[static_cast<std::size_t>(e)];
        const int bit = route.chip + bitOffset;
        checkSwitchBit(static_cast<int>(e), route, bit);
        // Words run opposite to switch positions, so position 0 goes to word 15. On v1 the bit
        // offset puts transmit chips from bit 0 and receive chips from bit 16 of the same words.
        setBit(mux, 15 - route.switchPosition, bit);
    }
}

void loadMultiplexing(const SectionData& mux, const Probe& probe, const ElementMap& map,
                      int txStart, int rxStart) {
    const auto& caps = probe.capabilities;
    if (caps.hardware != driver::HardwareVersion::v2) {
        loadHv2901Multiplexing(mux, map.transmit, caps.txChannels, txStart, 0);
        loadHv2901Multiplexing(mux, map.receive, caps.rxChannels, rxStart, 16);
        return;
    }
    const long long n = static_cast<long long>(map.transmit.size());
    for (int i = 0; i < caps.txChannels; ++i) {
        const long long e = static_cast<long long>(txStart) + i;
        if (e < 0 || e >= n) {
            continue;
        }
        const ElementRoute& route = map.transmit[static_cast<std::size_t>(e)];
        // Each chip owns every fourth bit, and a word covers eight switch positions. Switch 33 of
        // chip 1 gives bit 1 + 4 * 1 = 5 in word 7 - 4 = 3.
        const int bit = route.chip + 4 * (route.switchPosition % 8);
        checkSwitchBit(static_cast<int>(e), route, bit);
        setBit(mux, 7 - route.switchPosition / 8, bit);
    }
}

} // namespace qov::table
