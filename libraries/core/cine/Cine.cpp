/*
 * Keeps recent image pairs and passes them on live, or holds them for replay once frozen. Public
 * calls mostly post a step to a one-thread pool, where the store, the limits and the replay state
 * are changed without locks. An image goes from addImage to storePair, which stores it, serves a
 * waiting capture, trims and then emits. The freeze exists twice: an atomic flag that callers see
 * at once, and frozenHere, which follows when the posted step runs. Numbered freeze changes tie
 * the two together, so that requests can wait until a change is applied.
 */
#include "core/cine/Cine.h"

#include "core/cine/detail/CineImpl.h"
#include "core/enums/Names.h"
#include "core/log/Log.h"

#include <algorithm>

namespace qov {

namespace {

/// A context outside the table fails with the name table's own error.
[[noreturn]] void throwUnknownContext(ContextType context) {
    // This normally throws; the line after it is reached only if the table returns, and keeps the
    // noreturn promise.
    enums::toString(context);
    throw std::runtime_error("Unrecognized ContextType: " +
                             std::to_string(static_cast<int>(context)));
}

// An image without spectral details counts as not mono, and the check comes before the
// dereference.
bool isMonoSpectrum(const Image& image) {
    const ImageInfo& info = image.info();
    return info.type == DataType::pwSpectrum && info.spectral &&
           info.spectral->mode == sequence::DuplexMode::mono;
}

} // namespace

void logDroppedStep(const char* what) {
    QOV_LOG(error) << "Cine dropped a step: " << what;
}

// The strand is made from the pool's context, so the pool must be initialised first.
Cine::Impl::Impl() : pool(std::make_unique<ThreadPool>(1)), strand(pool->context()) {}

// Both setters post their change, so the limits are queued before anything asked of the finished
// object.
Cine::Cine(int retrospectiveSeconds, int prospectiveSeconds) : impl_(std::make_unique<Impl>()) {
    setRetrospectiveSeconds(retrospectiveSeconds);
    setProspectiveSeconds(prospectiveSeconds);
}

Cine::Cine(std::uint64_t byteBudget) : impl_(std::make_unique<Impl>()) {
    // The three settings change in one step. With both lengths unset, trim() goes by bytes alone.
    impl_->post([impl = impl_.get(), byteBudget] {
        impl->byteBudget = byteBudget;
        impl->retrospectiveSeconds = boost::none;
        impl->prospectiveSeconds = boost::none;
    });
}

Cine::~Cine() {
    // Cancel the timer on the cine thread so that no completion arms it again; the pool
    // then runs what is queued and joins before any state goes.
    boost::asio::post(impl_->strand, [impl = impl_.get()] {
        impl->closing = true;
        impl->playbackGeneration++;
        impl->timer.reset();
    });
    // Queued steps hold a plain pointer to the state, which is why the join has to come before
    // impl_ is released.
    impl_->pool.reset();
    // Dropped after the join, when no step on the cine thread can still use them.
    impl_->pendingCapture.reset();
    impl_->pendingCountdown.reset();
}

// Connections --------------------------------------------------------------------------

Cine::ImagesSignal& Cine::liveImagesSignal(const boost::optional<ContextType>& context) const {
    // No context means the subscribers to images without one, not a merge of the three contexts.
    if (!context) {
        return impl_->liveAllImages;
    }
    switch (*context) {
    case ContextType::bColor:
        return impl_->liveBColorImages;
    case ContextType::spectrum:
        return impl_->liveSpectrumImages;
    case ContextType::vibro:
        return impl_->liveVibroImages;
    }
    throwUnknownContext(*context);
}

// Colour and spectrum replay go through holders that resetReplay() sets to null; vibro has a plain
// signal with nothing to reset.
Cine::ImagesSignal& Cine::replayImagesSignal(ContextType context) const {
    switch (context) {
    case ContextType::bColor:
        return impl_->replayBColorImages.signal();
    case ContextType::spectrum:
        return impl_->replaySpectrumImages.signal();
    case ContextType::vibro:
        return impl_->replayVibroImages;
    }
    throwUnknownContext(context);
}

Cine::InfoSignal& Cine::infoSignal(const boost::optional<ContextType>& context) const {
    if (!context) {
        return impl_->allInfo;
    }
    switch (*context) {
    case ContextType::bColor:
        return impl_->bColorInfo;
    case ContextType::spectrum:
        return impl_->spectrumInfo;
    case ContextType::vibro:
        return impl_->vibroInfo;
    }
    throwUnknownContext(*context);
}

Cine::FrameSignal& Cine::frameSignal() const {
    return impl_->frameChanged.signal();
}
Cine::BoolSignal& Cine::frozenSignal() const {
    return impl_->frozenChanged;
}
Cine::PlaybackSignal& Cine::playbackSignal() const {
    return impl_->playbackChanged;
}
Cine::FramesSignal& Cine::framesSignal() const {
    return impl_->framesChanged;
}
Cine::BoolSignal& Cine::hasSpectrumSignal() const {
    return impl_->hasSpectrumChanged;
}

boost::signals2::connection Cine::connectFrames(const FramesSlot& slot) const {
    return impl_->framesChanged.connect(slot);
}
boost::signals2::connection Cine::connectFrozen(const FrozenSlot& slot) const {
    return impl_->frozenChanged.connect(slot);
}
boost::signals2::connection Cine::connectImages(const boost::optional<ContextType>& context,
                                                const ILiveFrames::ImagesSlot& slot) const {
    return liveImagesSignal(context).connect(slot);
}
boost::signals2::connection Cine::connectFrame(const FrameSlot& slot) const {
    return impl_->frameChanged.signal().connect(slot);
}
boost::signals2::connection Cine::connectHasSpectrum(const BoolSlot& slot) const {
    return impl_->hasSpectrumChanged.connect(slot);
}
boost::signals2::connection Cine::connectReplayImages(ContextType context,
                                                      const IReplayFrames::ImagesSlot& slot) const {
    return replayImagesSignal(context).connect(slot);
}
boost::signals2::connection Cine::connectInfo(const boost::optional<ContextType>& context,
                                              const InfoSlot& slot) const {
    return infoSignal(context).connect(slot);
}
boost::signals2::connection Cine::connectPlayback(const PlaybackSlot& slot) const {
    return impl_->playbackChanged.connect(slot);
}

// State --------------------------------------------------------------------------------

bool Cine::isFrozen() const {
    // Pairs with the release store in setFrozen: a caller that sees the freeze also sees its
    // number in lastFreeze.
    return impl_->frozen.load(std::memory_order_acquire);
}

void Cine::setFrozen(bool frozen) {
    // fetch_add returns the old count, so adding 1 gives this call its own number, even when
    // several threads call at once.
    const std::uint64_t change = impl_->flagged.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (frozen) {
        // Written before the flag below, so no one can see the cine frozen with the number still
        // missing.
        impl_->lastFreeze.store(change, std::memory_order_release);
    }
    impl_->frozen.store(frozen, std::memory_order_release);
    impl_->frozenChanged(frozen);
    impl_->post([impl = impl_.get(), frozen, change] {
        impl->frozenHere = frozen;
        // Two threads may post in another order than they counted. If change 6 is applied before
        // 5, the maximum keeps 6.
        impl->applied = std::max(impl->applied, change);
        impl->stopPlayback();
        if (frozen) {
            // The capture ends before the list goes out, with the images held at the freeze.
            impl->completeCapture();
            impl->publishFrames();
        } else {
            // Going live empties the store. The last info is then sent again, because colour and
            // spectrum subscribers heard of none while frozen.
            impl->resetReplay();
            impl->bColorInfo(impl->lastInfo);
            impl->spectrumInfo(impl->lastInfo);
        }
        // Comes last, so that waiting requests find this change applied and the store as it leaves
        // it.
        impl->serveFlagged();
    });
}

void Cine::setRetrospectiveSeconds(int seconds) {
    impl_->post([impl = impl_.get(), seconds] {
        impl->retrospectiveSeconds = seconds;
        impl->byteBudget = boost::none;
    });
}

void Cine::setProspectiveSeconds(int seconds) {
    impl_->post([impl = impl_.get(), seconds] { impl->prospectiveSeconds = seconds; });
}

void Cine::setAcceptMonoSpectrum(bool accept) {
    // The setting is read as each pair is stored; mono spectra already held stay.
    impl_->post([impl = impl_.get(), accept] { impl->acceptMonoSpectrum = accept; });
}

void Cine::clear() {
    impl_->post([impl = impl_.get()] { impl->inOrder([impl] { impl->clearHere(); }); });
}

void Cine::Impl::clearHere() {
    stopPlayback();
    // Frames stored after the clear belong to another recording.
    completeCapture();
    resetReplay();
    bColorInfo(lastInfo);
    spectrumInfo(lastInfo);
    // Only a frozen cine has shown its frame list, so only then is the emptied one published.
    if (frozenHere) {
        publishFrames();
    }
}

void Cine::load(const std::shared_ptr<const std::vector<LoadedImage>>& images) {
    impl_->post([impl = impl_.get(), images] {
        // Judged when the step runs, not at the call: a cine live by then ignores the request. A
        // null list still empties a frozen one.
        if (!impl->frozenHere) {
            return;
        }
        impl->resetReplay();
        if (images) {
            for (const LoadedImage& stored : *images) {
                // One image that cannot be loaded is dropped; the rest still arrive.
                try {
                    const auto image = std::make_shared<const Image>(stored.load());
                    // The loaded image serves as both received and processed. trim() is not run
                    // here, so the limits do not shorten a loaded cine.
                    impl->store.add(image, image);
                } catch (const std::exception& error) {
                    logDroppedStep(error.what());
                }
            }
        }
        impl->publishFrames();
    });
}

// Input --------------------------------------------------------------------------------

void Cine::addImage(const std::shared_ptr<const Image>& received,
                    const std::shared_ptr<const Image>& processed) {
    // An early exit on the caller's thread. storePair() checks again, since a freeze may be
    // applied between the post and the step.
    if (impl_->frozen.load(std::memory_order_acquire) || !received || !processed) {
        return;
    }
    boost::optional<ContextType> context;
    try {
        context = processed->info().layer();
        if (!context) {
            // Emitted on the caller's thread, inside the try, so an exception from a subscriber is
            // logged too and does not reach the producer.
            impl_->liveAllImages(std::make_shared<const std::vector<Image>>(1, *processed));
            return;
        }
    } catch (const std::exception& error) {
        logDroppedStep(error.what());
        return;
    }
    impl_->post(
        [impl = impl_.get(), received, processed] { impl->storePair(received, processed); });
}

void Cine::addInfo(const cine::InfoPtr& info) {
    // These two go out on the caller's thread, frozen or not.
    impl_->vibroInfo(info);
    impl_->allInfo(info);
    impl_->post([impl = impl_.get(), info] {
        if (!impl->frozenHere) {
            impl->bColorInfo(info);
            impl->spectrumInfo(info);
        }
        // Kept even while frozen, so that unfreezing or clearing sends the newest info.
        impl->lastInfo = info;
    });
}

void Cine::Impl::storePair(const std::shared_ptr<const Image>& received,
                           const std::shared_ptr<const Image>& processed) {
    if (frozenHere || (!acceptMonoSpectrum && isMonoSpectrum(*processed))) {
        return;
    }
    const auto result = store.add(received, processed);
    // Served before trimming, so a capture that this pair completes can still take the oldest
    // images.
    servePendingCapture();
    trim();
    if (result) {
        liveSignal(result->context)(result->images);
    }
    // When the store gives no result, an empty frame is set instead of leaving the previous one
    // standing.
    frameChanged.set(result ? result->frame : cine::Frame{});
}

Cine::ImagesSignal& Cine::Impl::liveSignal(ContextType context) {
    switch (context) {
    case ContextType::spectrum:
        return liveSpectrumImages;
    case ContextType::vibro:
        return liveVibroImages;
    case ContextType::bColor:
        break;
    }
    // Any other value falls back to colour here, where liveImagesSignal() throws.
    return liveBColorImages;
}

void Cine::Impl::trim() {
    // A waiting capture needs its own length held, even when it is longer than the
    // retrospective one; otherwise it would never be reached.
    const bool waiting = pendingCapture && !captureContinuous && prospectiveSeconds;
    if (retrospectiveSeconds) {
        // With 10 s retrospective and a 30 s capture waiting, 30 s are kept; once it is done, the
        // next trim goes back to 10. A continuous capture does not stretch the length.
        store.trimToSeconds(waiting ? std::max(*retrospectiveSeconds, *prospectiveSeconds)
                                    : *retrospectiveSeconds);
    }
    if (byteBudget) {
        // Compared after the byte trim to tell whether the budget really cost any pairs.
        const std::size_t held = store.size();
        store.trimToBytes(*byteBudget);
        // The budget cannot hold the prospective length: the capture ends with what it holds.
        if (waiting && store.size() < held) {
            // With 30 s wanted and 12 s remaining, the log reports 18 s held.
            QOV_LOG(warn) << "The cine's byte budget ended a prospective capture of "
                          << *prospectiveSeconds << " s with "
                          << *prospectiveSeconds - store.remainingSeconds(*prospectiveSeconds)
                          << " s held";
            completeCapture();
        }
    }
}

// Subscribers are told that nothing is shown before the store lets go of its pairs.
void Cine::Impl::resetReplay() {
    replayBColorImages.set(nullptr);
    replaySpectrumImages.set(nullptr);
    frameChanged.set(cine::Frame{});
    store.clear();
}

void Cine::Impl::publishFrames() {
    auto list = std::make_shared<const std::vector<cine::Frame>>(store.frames());
    // The index points at the newest frame: 119 for 120 frames, -1 for an empty list. All
    // subscribers share one list.
    framesChanged(static_cast<int>(list->size()) - 1, list);
    hasSpectrumChanged(store.hasSpectrum());
}

} // namespace qov
