/*
 * Answers requests for cine images: fetches, copies of the store, and captures that stay pending
 * until enough is recorded. The work is posted with its callbacks. copyFrames and clearAndCapture
 * also read the flagged counter at the call and wait in afterFlagged until applied has reached it;
 * serveFlagged then runs the waiting steps in turn. A capture rests in pendingCapture until
 * servePendingCapture or finishProspectiveCine leads to completeCapture.
 */
#include "core/cine/Cine.h"

#include "core/cine/detail/CineImpl.h"

namespace qov {

namespace {

cine::ImageSet share(std::vector<Image> images) {
    return std::make_shared<const std::vector<Image>>(std::move(images));
}

} // namespace

void Cine::captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                  const CountdownCallback& countdown) {
    impl_->post([impl = impl_.get(), continuous, done, countdown] {
        impl->inOrder([impl, continuous, done, countdown] {
            impl->stopPlayback();
            // A capture still pending is replaced here without its callbacks being called. The
            // pointer is set even for an empty callback, since a non-null pendingCapture is what
            // marks a recording.
            impl->pendingCapture = std::make_shared<ImagesCallback>(done);
            impl->pendingCountdown = std::make_shared<CountdownCallback>(countdown);
            impl->captureContinuous = continuous;
        });
    });
}

void Cine::finishProspectiveCine() {
    impl_->post([impl = impl_.get()] {
        impl->inOrder([impl] {
            impl->stopPlayback();
            // A continuous capture ends this way, as servePendingCapture passes it over; with
            // nothing pending, no callback is called.
            impl->completeCapture();
        });
    });
}

void Cine::fetchUnprocessed(const ImagesCallback& done) {
    impl_->post([impl = impl_.get(), done] { done(share(impl->store.images(true))); });
}

void Cine::fetchUnprocessed(const ImagesCallback& done, std::uint64_t start, std::uint64_t end) {
    impl_->post([impl = impl_.get(), done, start, end] {
        done(share(impl->store.imagesBetween(true, start, end)));
    });
}

void Cine::fetchUnprocessed(const std::vector<ImageMatch>& matches, const ImagesCallback& done) {
    impl_->post([impl = impl_.get(), matches, done] {
        done(share(impl->store.imagesMatching(true, matches)));
    });
}

void Cine::fetchProcessed(const ImagesCallback& done) {
    impl_->post([impl = impl_.get(), done] { done(share(impl->store.images(false))); });
}

void Cine::copyFrames(const StoreCallback& done) {
    // Read before posting, so the copy waits for what was flagged up to this call and not for what
    // is flagged later.
    const std::uint64_t seen = impl_->flagged.load(std::memory_order_acquire);
    const std::uint64_t request = impl_->requests.fetch_add(1, std::memory_order_acq_rel) + 1;
    impl_->post([impl = impl_.get(), done, seen, request] {
        impl->afterFlagged(seen, [impl, done, request] {
            impl->account(impl->found(request, true), [impl, done] { done(impl->copyStore()); });
        });
    });
}

void Cine::clearAndCapture(bool continuous, const ImagesCallback& done,
                           const CountdownCallback& countdown, const StoreCallback& whenFrozen) {
    const std::uint64_t seen = impl_->flagged.load(std::memory_order_acquire);
    const std::uint64_t request = impl_->requests.fetch_add(1, std::memory_order_acq_rel) + 1;
    impl_->post([impl = impl_.get(), continuous, done, countdown, whenFrozen, seen, request] {
        impl->afterFlagged(seen, [impl, continuous, done, countdown, whenFrozen, request] {
            // Checked once and acted on in one step: a cine frozen, or flagged frozen since,
            // keeps what the user sees, and the tap takes it once the freeze is applied. The
            // account reports this very reading, which a freeze flagged meanwhile cannot change.
            const std::uint64_t freeze = impl->lastFreeze.load(std::memory_order_acquire);
            const cine::StepAccount found = impl->found(request, false, freeze);
            const auto answerFrozen = [impl, whenFrozen, found] {
                impl->account(found, [impl, whenFrozen] { whenFrozen(impl->copyStore()); });
            };
            if (found.frozen) {
                answerFrozen();
                return;
            }
            // A freeze flagged but not yet applied here: answered right behind that freeze's
            // step, before any unfreeze flagged after it empties the cine.
            if (found.freezeFlagged) {
                impl->afterFlagged(freeze, answerFrozen);
                return;
            }
            impl->account(found, [impl, continuous, done, countdown] {
                impl->clearHere();
                impl->pendingCapture = std::make_shared<ImagesCallback>(done);
                impl->pendingCountdown = std::make_shared<CountdownCallback>(countdown);
                impl->captureContinuous = continuous;
            });
        });
    });
}

std::uint64_t Cine::requestsAsked() const {
    return impl_->requests.load(std::memory_order_acquire);
}

Cine::StepSignal& Cine::stepSignal() const {
    return impl_->steps;
}

cine::StepAccount Cine::Impl::found(std::uint64_t request, bool copy) const {
    return found(request, copy, lastFreeze.load(std::memory_order_acquire));
}

// A freeze counts as flagged while its number is above applied: freeze 7 with applied 6 is still
// to come, with applied 7 it is not. The account is filled in before the step acts, so recording
// tells of a capture already pending, not of one the step starts.
cine::StepAccount Cine::Impl::found(std::uint64_t request, bool copy, std::uint64_t freeze) const {
    cine::StepAccount step;
    step.request = request;
    step.copy = copy;
    step.frozen = frozenHere;
    step.freezeFlagged = freeze > applied;
    step.recording = pendingCapture != nullptr;
    return step;
}

void Cine::Impl::account(cine::StepAccount step, const std::function<void()>& act) {
    // Gathering the times copies the store's images twice, so it is skipped when nobody is
    // connected.
    if (steps.empty()) {
        act();
        return;
    }
    const auto times = [this] {
        std::vector<std::uint64_t> held;
        for (const Image& image : store.images(true)) {
            held.push_back(image.time());
        }
        return held;
    };
    step.held = times();
    // Runs between the two readings, so the report shows what it changed; if it throws, nothing is
    // reported.
    act();
    step.left = times();
    steps(step);
}

// Runs the step once applied has reached seen, without overtaking earlier ones. With applied 3 and
// seen 5 it is queued; with applied 5 it runs at once, unless others still wait, and then it joins
// them at the back.
void Cine::Impl::afterFlagged(std::uint64_t seen, std::function<void()> step) {
    if (applied < seen) {
        // A step being served that has to wait again goes in front, ahead of the steps queued
        // after it.
        if (servingWaiting) {
            waiting.emplace_front(seen, std::move(step));
        } else {
            waiting.emplace_back(seen, std::move(step));
        }
    } else if (waiting.empty() || servingWaiting) {
        step();
    } else {
        waiting.emplace_back(seen, std::move(step));
    }
}

void Cine::Impl::serveFlagged() {
    // A step that leads back here must not start a second loop; the outer one goes on with
    // whatever is due.
    if (servingWaiting) {
        return;
    }
    while (!waiting.empty() && waiting.front().first <= applied) {
        // Taken off the queue before it runs, because the step may put a new one in front through
        // afterFlagged.
        const std::function<void()> step = std::move(waiting.front().second);
        waiting.pop_front();
        servingWaiting = true;
        try {
            step();
        } catch (const std::exception& error) {
            logDroppedStep(error.what());
        }
        servingWaiting = false;
    }
}

cine::StorePtr Cine::Impl::copyStore() const {
    return std::make_shared<const cine::FrameStore>(store);
}

void Cine::Impl::servePendingCapture() {
    if (!pendingCapture || captureContinuous) {
        return;
    }
    // Without a set length the capture completes at the first call. With 5 seconds set and 3 held,
    // the countdown is told 2 instead.
    if (!prospectiveSeconds || store.holdsSeconds(*prospectiveSeconds)) {
        completeCapture();
    } else {
        reportRemaining();
    }
}

// Needs prospectiveSeconds to be set, which servePendingCapture has checked by then.
void Cine::Impl::reportRemaining() {
    if (pendingCountdown && *pendingCountdown) {
        (*pendingCountdown)(store.remainingSeconds(*prospectiveSeconds));
    }
}

void Cine::Impl::completeCapture() {
    if (!pendingCapture) {
        return;
    }
    // Released before the calls, so that a callback may request the next capture.
    const auto done = std::move(pendingCapture);
    const auto countdown = std::move(pendingCountdown);
    pendingCapture.reset();
    pendingCountdown.reset();
    if (*done) {
        (*done)(share(store.images(true)));
    }
    if (countdown && *countdown) {
        (*countdown)(0);
    }
}

} // namespace qov
