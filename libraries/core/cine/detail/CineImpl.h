#pragma once

// The cine's state; touched only on the cine thread, except the signals (thread-safe
// connects, caller-thread emissions) and the frozen flag.

#include "core/cine/Cine.h"
#include "core/cine/FrameStore.h"
#include "core/cine/PlaybackTiming.h"
#include "core/cine/StepAccount.h"
#include "core/cine/ValueChannel.h"
#include "core/thread/ThreadPool.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qov {

struct Cine::Impl {
    using Timer = boost::asio::steady_timer;

    Impl();

    /// Runs `step` on the cine thread; an exception from image data drops the step and is
    /// logged.
    template <class F>
    void post(F step);

    // Playback
    void stopPlayback();
    void showFrame(const cine::FrameImages& images);
    void startPlayback(const boost::optional<std::uint64_t>& start,
                       const boost::optional<std::uint64_t>& end);
    void showAt(const cine::FrameList& list, int i, cine::PlaybackClock::time_point loopStart);

    // Capture
    void completeCapture();
    void reportRemaining();
    void servePendingCapture();
    /// Runs `step` once this thread has applied the flag's `seen`-th change, and after every
    /// step that waits already: requests are done in the order they were asked.
    void afterFlagged(std::uint64_t seen, std::function<void()> step);
    /// Runs `step` after every step that waits, at once when none does.
    void inOrder(std::function<void()> step) { afterFlagged(0, std::move(step)); }
    void serveFlagged();
    void clearHere();
    cine::StorePtr copyStore() const;
    /// What request `request`'s step finds here (frozen, a freeze flagged, a recording
    /// running), read once: the step decides on it and its account reports it. `freeze` is
    /// the newest flagged freeze as the step read it.
    cine::StepAccount found(std::uint64_t request, bool copy) const;
    cine::StepAccount found(std::uint64_t request, bool copy, std::uint64_t freeze) const;
    /// Runs `act`, the step that decided on `step`, and tells an observer that state with the
    /// frames held before it and left after it. Reads only: the observer changes nothing.
    void account(cine::StepAccount step, const std::function<void()>& act);

    ImagesSignal& liveSignal(ContextType context);
    void resetReplay();
    void publishFrames();
    void storePair(const std::shared_ptr<const Image>& received,
                   const std::shared_ptr<const Image>& processed);
    void trim();

    std::unique_ptr<ThreadPool> pool;
    ImagesSignal liveBColorImages;
    ImagesSignal liveAllImages;
    ImagesSignal liveSpectrumImages;
    ImagesSignal liveVibroImages;
    ImagesSignal replayVibroImages;
    InfoSignal allInfo;
    InfoSignal vibroInfo;
    BoolSignal frozenChanged;
    PlaybackSignal playbackChanged;
    FramesSignal framesChanged;
    BoolSignal hasSpectrumChanged;
    cine::FrameStore store;
    boost::optional<std::uint64_t> byteBudget;
    boost::optional<std::int32_t> retrospectiveSeconds;
    boost::optional<std::int32_t> prospectiveSeconds;
    std::atomic<bool> frozen{false};
    /// The frozen state as the cine thread has applied it, which every step on that thread
    /// reads: a step posted just before a freeze or an unfreeze may run after the flag above
    /// changed. A pair that passed `addImage` then would show live over the frozen frames, or
    /// show and then be emptied with the frames before it.
    bool frozenHere = false;
    boost::asio::io_context::strand strand;
    std::unique_ptr<Timer> timer;
    /// Tells a queued timer completion of an older playback from the current one.
    std::uint64_t playbackGeneration = 0;
    /// Set by the destructor's last step: nothing arms the timer again.
    bool closing = false;
    cine::InfoPtr lastInfo;
    InfoSignal bColorInfo;
    InfoSignal spectrumInfo;
    cine::ValueChannel<cine::ImageSet> replayBColorImages;
    cine::ValueChannel<cine::ImageSet> replaySpectrumImages;
    cine::ValueChannel<cine::Frame> frameChanged;
    std::shared_ptr<ImagesCallback> pendingCapture;
    std::shared_ptr<CountdownCallback> pendingCountdown;
    bool captureContinuous = false;
    /// Counts the frozen flag's changes; `applied` is the newest whose step ran here.
    std::atomic<std::uint64_t> flagged{0};
    /// The number of the newest change that flagged a freeze.
    std::atomic<std::uint64_t> lastFreeze{0};
    std::uint64_t applied = 0;
    /// Steps that overtook the step of a flag change they saw, with that change's number, and
    /// the steps asked after them, in the order asked.
    std::deque<std::pair<std::uint64_t, std::function<void()>>> waiting;
    /// True while the first waiting step runs: if it waits again it keeps its place.
    bool servingWaiting = false;
    bool acceptMonoSpectrum = true;
    /// The capture requests asked, and their accounts' observers.
    std::atomic<std::uint64_t> requests{0};
    StepSignal steps;
};

void logDroppedStep(const char* what);

template <class F>
void Cine::Impl::post(F step) {
    boost::asio::post(strand, [step = std::move(step)]() mutable {
        try {
            step();
        } catch (const std::exception& error) {
            logDroppedStep(error.what());
        }
    });
}

} // namespace qov
