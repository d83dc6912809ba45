/*
 * Holds the frames of a cine and turns tick moves into scroll and playback commands for it. Frames
 * and playback states come in through the two subscriptions made in the constructor, and a changed
 * prospective length through a slot. Ticks are indices into frames_; while tethered, the left one
 * is worked out from the right one, so the right tick has to be set before resetLeftTick() runs.
 * Once the ticks are in place, updateTrimTimes() announces the stretch they enclose.
 */
#include "gui/capturemodels/CineSlider.h"

#include "core/thread/WeakFunctionPost.h"

#include <algorithm>

namespace qov::model {

CineSlider::CineSlider(const std::shared_ptr<const FunctionQueue>& queue,
                       IScrollableReplayFrames& cine, const PropertyQt<int>& prospectiveLengthSecs,
                       QObject* parent)
    : QObject(parent), cine_(cine), prospectiveLength_(prospectiveLengthSecs.get()) {
    const std::weak_ptr<const FunctionQueue> weak = queue;
    subscriptions_.emplace_back(cine.connectFrames(WeakFunctionPost(
        weak, this, [](CineSlider* self, int index, const cine::FrameList& frames) {
            self->newFrames(index, frames);
        })));
    subscriptions_.emplace_back(cine.connectPlayback(
        WeakFunctionPost(weak, this, [](CineSlider* self, const cine::Playback& playback) {
            self->playbackChanged(playback);
        })));
    // The initial value was read with get() above, so this connection only has to carry later
    // changes. The slot is named by text and must be kept in step with its declaration.
    prospectiveLengthSecs.connect(this, "setProspectiveLengthSecs", {"int"});
}

int CineSlider::count() const {
    return frames_ ? static_cast<int>(frames_->size()) : 0;
}

boost::optional<std::uint64_t> CineSlider::timeOf(int index) const {
    if (index < 0 || index >= count()) {
        return boost::none;
    }
    return (*frames_)[static_cast<std::size_t>(index)].start;
}

void CineSlider::scrollTo(int index) {
    const auto time = timeOf(index);
    // An index outside the frames has no time and is dropped without touching lastScrolled_. A
    // repeated index is dropped too, so dragging within one frame sends a single scroll.
    if (index == lastScrolled_ || !time) {
        return;
    }
    lastScrolled_ = index;
    cine_.scroll(*time);
}

void CineSlider::setPlaying(bool playing) {
    if (isPlaying_ != playing) {
        isPlaying_ = playing;
        emit isPlayingChanged(isPlaying_);
    }
    // Sent even when the flag did not change, which lets newFrames() hand over the new bounds
    // while already stopped. Both bounds are frame start times, unlike the trim end, which is the
    // end of the right frame.
    cine_.playback(playing, timeOf(leftTick()), timeOf(rightTick()));
}

void CineSlider::updateTrimTimes() {
    const int left = leftTick();
    const int right = rightTick();
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    // A tick outside the frames, as with an empty cine, leaves both times at 0.
    if (left >= 0 && left < count() && right >= 0 && right < count()) {
        start = (*frames_)[static_cast<std::size_t>(left)].start;
        end = (*frames_)[static_cast<std::size_t>(right)].end;
    }
    if (start == trimStart_ && end == trimEnd_) {
        return;
    }
    trimStart_ = start;
    trimEnd_ = end;
    emit trimTimesChanged(start, end);
}

int CineSlider::prospectiveLeftTick(int right) const {
    // Must come first: frames_ may be null here, and front() and back() need at least one frame.
    if (count() == 0) {
        return 0;
    }
    const std::vector<cine::Frame>& frames = *frames_;
    const double span =
        static_cast<double>(frames.back().end - frames.front().start) / 1000000000.0;
    // A recording shorter than the wanted length is kept from its first frame. Frame times are in
    // nanoseconds, hence the division above to compare with seconds.
    if (span == 0.0 || right < 0 || span < prospectiveLength_ || right >= count()) {
        return 0;
    }
    const std::uint64_t end = frames[static_cast<std::size_t>(right)].end;
    // Widened before multiplying, because 3 seconds are already 3000000000 ns, more than a 32-bit
    // int can hold.
    const std::uint64_t length = static_cast<std::uint64_t>(prospectiveLength_) * 1000000000ULL;
    if (prospectiveLength_ > 0 && end < length) {
        return 0; // the stretch reaches before the clock's start; unsigned, it would wrap
    }
    // With a right frame ending at 10 s and a length of 3 s, the target is 7 s.
    const std::uint64_t target = end - length;
    // Relies on frames being sorted by start time. It finds the first frame starting strictly
    // after the target, so a frame starting exactly on it ends up as the one before.
    const auto found =
        std::upper_bound(frames.begin(), frames.end(), target,
                         [](std::uint64_t t, const cine::Frame& frame) { return t < frame.start; });
    // No frame starts after the target, for example with a length of 0 and the right tick on the
    // last frame.
    if (found == frames.end()) {
        return count() - 1;
    }
    if (found == frames.begin()) {
        return 0;
    }
    const auto before = found - 1;
    const bool beforeWins = target - before->end < found->start - target;
    return static_cast<int>((beforeWins ? before : found) - frames.begin());
}

void CineSlider::resetLeftTick() {
    leftTick_.set(prospectiveLeftTick(rightTick()));
    isTethered_.set(true);
    isRightTickActive_.set(true);
    updateTrimTimes();
}

void CineSlider::newFrames(int index, const cine::FrameList& frames) {
    // The order matters: the count follows from the frames, the right tick from the count and the
    // left tick from the right one. Playback is stopped last so that the command carries the new
    // bounds.
    frames_ = frames;
    frameCount_.set(count());
    rightTick_.set(frameCount() - 1);
    // Forgets the old index, since the same number now means a different frame and must be
    // scrolled to again.
    lastScrolled_ = -1;
    scrollTo(index);
    resetLeftTick();
    setPlaying(false);
}

void CineSlider::playbackChanged(const cine::Playback& playback) {
    // setPlaying() always sends a command, so without this test a state reported back by the cine
    // would be answered with another command.
    if (playback.playing != isPlaying_) {
        setPlaying(playback.playing);
    }
}

void CineSlider::moveRightTick(int tick) {
    tick = std::min(tick, frameCount() - 1);
    const int left = isTethered() ? prospectiveLeftTick(tick) : leftTick();
    // Keeps the minimum distance by pushing the right tick away from the left one: with left 4 and
    // a minimum of 1, a move to 2 puts the right tick on 5.
    const int right =
        left + minimumTrimCount_ > tick ? left + minimumTrimCount_ : std::min(count() - 1, tick);
    leftTick_.set(left);
    rightTick_.set(right);
    scrollTo(rightTick());
    isRightTickActive_.set(true);
    updateTrimTimes();
}

void CineSlider::moveLeftTick(int tick) {
    if (tick < 0) {
        tick = 0;
    } else if (tick > rightTick() - minimumTrimCount_) {
        // With the right tick on 10 and a minimum of 1, a move to 12 stops at 9.
        tick = rightTick() - minimumTrimCount_;
    }
    leftTick_.set(tick);
    // Placing the left tick by hand ends the tether, so later right tick moves leave it where it
    // is until resetLeftTick() ties it again.
    isTethered_.set(false);
    isRightTickActive_.set(false);
    scrollTo(leftTick());
    updateTrimTimes();
}

void CineSlider::moveTick(bool rightTick, int tick) {
    if (rightTick) {
        moveRightTick(tick);
    } else {
        moveLeftTick(tick);
    }
}

void CineSlider::setMinimumTrimCount(int minimumTrimCount) {
    // Takes effect at the next tick move; the present ticks are not adjusted.
    minimumTrimCount_ = minimumTrimCount;
}

void CineSlider::togglePlaying() {
    setPlaying(!isPlaying_);
}

void CineSlider::setProspectiveLengthSecs(int lengthSecs) {
    prospectiveLength_ = lengthSecs;
    // A new length discards the present trim: the right tick returns to the last frame and the
    // left one is derived from there.
    rightTick_.set(frameCount() - 1);
    scrollTo(frameCount() - 1);
    resetLeftTick();
}

} // namespace qov::model

#include "moc_CineSlider.cpp"
