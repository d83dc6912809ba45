#pragma once

// The recent frames of one stream and the two link figures computed from them: how many
// of the expected frames arrived, and how regularly.

#include <cstdint>
#include <deque>

namespace qov::wifi {

struct LinkSample {
    std::int32_t frameId = 0;
    /// The scanner's time stamp of the frame, ns.
    std::uint64_t scannerTime = 0;
    /// The local monotonic receive time, ns.
    std::uint64_t receiveTime = 0;
};

struct LinkFigures {
    int framePercent = 100;
    int qualityPercent = 100;
    /// False when the window is too small to measure: both figures are 100 and nothing is
    /// to be sent.
    bool measured = false;
};

class LinkWindow {
public:
    static constexpr std::uint64_t span = 5000000000ull;

    /// Adds a frame; a frame id that does not increase restarts the window.
    void add(const LinkSample& sample);
    /// The figures at `now` (ns, the receive clock); drops samples older than the span.
    LinkFigures compute(std::uint64_t now);

    std::size_t size() const { return samples_.size(); }
    void clear() { samples_.clear(); }

private:
    std::deque<LinkSample> samples_;
};

} // namespace qov::wifi
