/*
 * Shows stored cine frames, either one picked by its time or a loop driven by a timer. The public
 * calls post their work, which first ends a running playback, so a scroll and a playback do not
 * compete for the display. A playback walks a frame list fixed at its start: showAt shows a frame
 * and arms the timer, whose handler calls showAt again. The generation number ties a handler to
 * the playback that armed it.
 */
#include "core/cine/Cine.h"

#include "core/cine/detail/CineImpl.h"

#include <boost/asio/bind_executor.hpp>

namespace qov {

namespace {

cine::InfoPtr firstInfo(const cine::ImageSet& set) {
    return set && !set->empty() ? set->front().infoMap() : nullptr;
}

} // namespace

void Cine::scroll(std::uint64_t time) {
    impl_->post([impl = impl_.get(), time] {
        impl->stopPlayback();
        impl->showFrame(impl->store.frameAt(time));
    });
}

void Cine::playback(bool play, const boost::optional<std::uint64_t>& start,
                    const boost::optional<std::uint64_t>& end) {
    impl_->post([impl = impl_.get(), play, start, end] {
        impl->stopPlayback();
        // frozenHere is read in the posted step, not at the call; while it is false, a play
        // request only stops what was running.
        if (play && impl->frozenHere) {
            impl->startPlayback(start, end);
        }
    });
}

void Cine::Impl::showFrame(const cine::FrameImages& images) {
    bColorInfo(firstInfo(images.images));
    spectrumInfo(firstInfo(images.sweep));
    replayBColorImages.set(images.images);
    replaySpectrumImages.set(images.sweep);
    frameChanged.set(images.frame);
}

void Cine::Impl::stopPlayback() {
    if (!timer) {
        return;
    }
    // A wait that has already expired may have its handler queued without an error, which
    // cancelling cannot undo; the changed number makes that handler return.
    ++playbackGeneration;
    timer.reset(); // cancels the pending wait
    playbackChanged(cine::Playback{false, boost::none, boost::none});
}

void Cine::Impl::startPlayback(const boost::optional<std::uint64_t>& start,
                               const boost::optional<std::uint64_t>& end) {
    auto list = std::make_shared<const std::vector<cine::Frame>>(
        cine::framesInRange(store.frames(), start, end));
    // A single frame gives nothing to loop through, so no timer is made and no playback is
    // announced.
    if (list->size() < 2) {
        return;
    }
    timer = std::make_unique<Timer>(pool->context());
    ++playbackGeneration;
    playbackChanged(cine::Playback{true, start, end});
    showAt(list, 0, cine::PlaybackClock::now());
}

void Cine::Impl::showAt(const cine::FrameList& list, int i,
                        cine::PlaybackClock::time_point loopStart) {
    showFrame(store.frameAt((*list)[static_cast<std::size_t>(i)].start));
    // A slot may have stopped the playback; a loop of no length has nothing to wait for
    // and would only spin the thread.
    if (!timer || closing || cine::loopLength(*list) == 0) {
        return;
    }
    timer->expires_at(loopStart + cine::nextOffset(list, i)); // cancels a pending wait
    timer->async_wait(
        boost::asio::bind_executor(strand, [this, list, loopStart, generation = playbackGeneration](
                                               const boost::system::error_code& error) {
            if (error || !timer || closing || generation != playbackGeneration) {
                return;
            }
            try {
                // The next index is worked out from the loop's start and the current time, not as
                // i + 1, so late wake-ups do not add up.
                const auto next = cine::position(list, loopStart, cine::PlaybackClock::now());
                showAt(list, next.index, next.loopStart);
            } catch (const std::exception& failure) {
                logDroppedStep(failure.what());
            }
        }));
}

} // namespace qov
