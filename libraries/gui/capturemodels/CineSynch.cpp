/*
 * Forwards the shown frame's start time and playback changes to the core while the image is frozen
 * and the firmware matches. newFrame() records the newest time and sends it if none is pending;
 * the answer comes back through the queue to scrolled(), which finishes, sends a newer time or
 * starts the retry timer. Changes of the frozen, firmware or playback state drop the pending time.
 */
#include "gui/capturemodels/CineSynch.h"

#include "core/driver/LogIfError.h"
#include "core/facade/Core.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"

namespace qov::model {

CineSynch::CineSynch(const PropertyQt<bool>& firmwareMatches, Core& core,
                     const std::shared_ptr<const FunctionQueue>& queue, QObject* parent,
                     std::chrono::milliseconds retryDelay)
    : QObject(parent), core_(core), queue_(queue), retry_(this),
      firmwareMatches_(firmwareMatches.get()) {
    retry_.setSingleShot(true);
    retry_.setInterval(static_cast<int>(retryDelay.count()));
    connect(&retry_, &QTimer::timeout, this, &CineSynch::send);
    firmwareMatches.connect(this, "setFirmwareMatches", {"bool"});
}

void CineSynch::clearPending() {
    // Both steps are needed: the flag turns a send() from a late answer into a no-op, and stopping
    // the timer cancels a waiting retry.
    pending_ = false;
    retry_.stop();
}

void CineSynch::setFirmwareMatches(bool firmwareMatches) {
    firmwareMatches_ = firmwareMatches;
    clearPending();
}

void CineSynch::setFrozen(bool freeze) {
    frozen_ = freeze;
    clearPending();
}

void CineSynch::newFrame(qulonglong start, qulonglong) {
    if (!frozen_ || playing_ || !firmwareMatches_) {
        return;
    }
    const bool wasPending = pending_;
    // While a scroll is unanswered or waiting for its retry, only the time is replaced. If 100 is
    // sent and 200 and 300 follow, the answer to 100 leads to 300 and 200 is skipped.
    pendingTime_ = start;
    pending_ = true;
    if (!wasPending) {
        send();
    }
}

void CineSynch::send() {
    if (!pending_) {
        return;
    }
    const std::uint64_t sent = pendingTime_;
    core_.scrollCine(
        static_cast<unsigned long>(sent),
        WeakFunctionPost(queue_, this,
                         [sent](CineSynch* self, const boost::optional<driver::Error>& error) {
                             self->scrolled(error, sent);
                         }));
}

void CineSynch::scrolled(const boost::optional<driver::Error>& error, std::uint64_t sent) {
    if (error) {
        QOV_LOG(error) << "Failed to send cine scroll: " << driver::toString(*error);
        // The retry sends whatever time is the newest when the timer fires, not necessarily the
        // one that failed.
        if (pending_) {
            retry_.start();
        }
        return;
    }
    if (pending_ && pendingTime_ == sent) {
        pending_ = false;
        return;
    }
    send();
}

void CineSynch::setPlayback(cine::PlaybackWrapper playback) {
    // Recorded even when nothing is sent, because newFrame() must hold back scrolls during
    // playback.
    playing_ = playback.playing;
    clearPending();
    if (frozen_ && firmwareMatches_) {
        core_.setPlayback(playback.toPlayback(),
                          driver::LogIfError("Failed to send cine playback: "));
    }
}

} // namespace qov::model

#include "moc_CineSynch.cpp"
