/*
 * Computes when the next frame of a looping playback is due and which frame belongs to a given
 * instant. Frame starts are in nanoseconds while the clock side works in microseconds, so values
 * are rounded between the two. `nextOffset` and `position` both take the loop's length from
 * `loopLength`, so they agree on where a loop ends. The searches rely on lists ordered by start.
 */
#include "core/cine/PlaybackTiming.h"

#include <algorithm>

namespace qov::cine {

namespace {

std::uint64_t roundToMicros(std::uint64_t nanos) noexcept {
    return (nanos + 500) / 1000;
}

} // namespace

std::uint64_t loopLength(const std::vector<Frame>& frames) noexcept {
    const std::size_t n = frames.size();
    if (n < 2) {
        return 0;
    }
    // Starts of 100, 110 and 120 give 240 - 100 - 110 = 30: the span of 20 plus the last interval
    // of 10.
    return 2 * frames[n - 1].start - frames[0].start - frames[n - 2].start;
}

std::chrono::microseconds nextOffset(const FrameList& frames, int i) noexcept {
    if (!frames || i < 0 || static_cast<std::size_t>(i) >= frames->size() || frames->size() < 2) {
        return std::chrono::microseconds{0};
    }
    const auto& list = *frames;
    const std::size_t k = (static_cast<std::size_t>(i) + 1) % list.size();
    const std::uint64_t d = k > 0 ? list[k].start - list[0].start : loopLength(list);
    return std::chrono::microseconds{static_cast<std::chrono::microseconds::rep>(roundToMicros(d))};
}

LoopPosition position(const FrameList& frames, PlaybackClock::time_point loopStart,
                      PlaybackClock::time_point now) noexcept {
    if (!frames || frames->size() < 2) {
        return {loopStart, 0};
    }
    const auto& list = *frames;
    const auto length = std::chrono::microseconds{
        static_cast<std::chrono::microseconds::rep>(roundToMicros(loopLength(list)))};
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - loopStart);
    // Skip the loops that have passed at once (a long stall costs no iterations); a loop
    // of no length has nothing to skip.
    if (length.count() > 0 && elapsed > length) {
        // The - 1 keeps an exact multiple at the end of its loop: with a length of 30, an elapsed
        // 60 skips one loop and leaves 30, which still shows the last frame.
        const auto loops = (elapsed.count() - 1) / length.count();
        loopStart += length * loops;
        elapsed -= length * loops;
    }
    const std::uint64_t micros =
        elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
    const std::uint64_t target = list[0].start + 1000 * micros;
    const auto found = std::partition_point(
        list.begin(), list.end(), [target](const Frame& frame) { return frame.start < target; });
    const auto k = static_cast<int>(found - list.begin());
    if (found == list.end()) {
        return {loopStart, static_cast<int>(list.size()) - 1};
    }
    if (k == 0) {
        return {loopStart, 0};
    }
    // The search leaves list[k - 1].start < target <= list[k].start, so neither unsigned
    // difference can wrap.
    const bool earlier = target - list[k - 1].start < list[k].start - target;
    return {loopStart, earlier ? k - 1 : k};
}

std::vector<Frame> framesInRange(const std::vector<Frame>& frames,
                                 const boost::optional<std::uint64_t>& start,
                                 const boost::optional<std::uint64_t>& end) {
    auto first = frames.begin();
    if (start) {
        first = std::partition_point(frames.begin(), frames.end(),
                                     [&](const Frame& frame) { return frame.start < *start; });
    }
    auto last = frames.end();
    if (end) {
        // Searching from `first` yields an empty result, not a reversed range, when the end lies
        // before the start.
        last = std::partition_point(first, frames.end(),
                                    [&](const Frame& frame) { return frame.start <= *end; });
    }
    return std::vector<Frame>(first, last);
}

} // namespace qov::cine
