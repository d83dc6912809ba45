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
        impl->stopPlayback();
        impl->pendingCapture = std::make_shared<ImagesCallback>(done);
        impl->pendingCountdown = std::make_shared<CountdownCallback>(countdown);
        impl->captureContinuous = continuous;
    });
}

void Cine::finishProspectiveCine() {
    impl_->post([impl = impl_.get()] {
        impl->stopPlayback();
        impl->completeCapture();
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

void Cine::Impl::servePendingCapture() {
    if (!pendingCapture || captureContinuous) {
        return;
    }
    if (!prospectiveSeconds || store.holdsSeconds(*prospectiveSeconds)) {
        completeCapture();
    } else {
        reportRemaining();
    }
}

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
