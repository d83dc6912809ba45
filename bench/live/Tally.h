#pragma once

// The account of one stream of frames: when each was sent, whether the screen's listener
// got it, when it was drawn, and in which order, turned into lags and losses.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qov::livebench {

struct Tally {
    /// Per frame sent, in sending order: the steady clock at its first datagram (ns).
    std::vector<std::uint64_t> sent;
    /// Per frame: handed to the screen's listener by the image hub.
    std::vector<bool> reached;
    /// Per frame: when its drawing had finished (ns), 0 when never drawn.
    std::vector<std::uint64_t> drawn;
    /// Frame numbers in the order they were drawn.
    std::vector<std::size_t> drawOrder;
    /// Process CPU time over the stream (ns).
    std::uint64_t cpu = 0;
    /// Frames spoiled on purpose (a datagram left out).
    std::size_t spoiled = 0;
};

struct Counts {
    std::size_t sent = 0;
    std::size_t drawn = 0;
    /// Never handed to the screen: lost in the network, the reassembly or the stages after.
    std::size_t lostOnTheWay = 0;
    /// Handed to the screen, replaced by a newer frame before it was drawn.
    std::size_t lostOutpaced = 0;
    /// Drawn after a newer frame had been drawn.
    std::size_t late = 0;
    /// Lags of the drawn frames (ns), ascending.
    std::vector<double> lags;
};

Counts count(const Tally& tally);

/// The value at fraction `q` (0..1) of an ascending list; 0 for an empty one.
double quantile(const std::vector<double>& sorted, double q);
/// The median of an unsorted list.
double median(std::vector<double> values);

} // namespace qov::livebench
