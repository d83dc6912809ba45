/*
 * Each change of the connection clears both flags and, if the probe is connected, sends a check
 * whose answer comes back through the function queue to onAnswer(). Both flags false therefore
 * means that there is no connection or no answer yet.
 */
#include "gui/probemodels/FirmwareCheck.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/util/BootMd5.h"

namespace qov::model {

FirmwareCheck::FirmwareCheck(CheckFn check, std::shared_ptr<FunctionQueue> queue,
                             const PropertyQt<bool>& probeConnected, QObject* parent)
    : QObject(parent), check_(std::move(check)), queue_(std::move(queue)),
      matches_(this, &FirmwareCheck::matchesChanged, false) {
    probeConnected.connectByName(this, "onProbeConnected", {"bool"});
    // The connection above reports changes only, so a probe that is already connected gets its
    // first check here.
    if (probeConnected.get()) {
        runCheck();
    }
}

FirmwareCheck::~FirmwareCheck() = default;

void FirmwareCheck::onProbeConnected(bool probeConnected) {
    setFlags(false, false);
    if (probeConnected) {
        runCheck();
    }
}

void FirmwareCheck::runCheck() {
    const std::vector<std::uint8_t> bit32 = version::bootMd5Bytes(version::ArchType::bit32);
    const std::vector<std::uint8_t> bit64 = version::bootMd5Bytes(version::ArchType::bit64);
    // Without either MD5 there is nothing to ask, so a match is assumed. If just one is empty, the
    // check is still sent.
    if (bit32.empty() && bit64.empty()) {
        QOV_LOG(warn) << "Warning, unknown local scanner software vesion, allowing listen";
        setFlags(true, false);
        return;
    }
    // The answer is posted through the queue because it may arrive on another thread. The callback
    // holds the queue weakly and so does not keep it alive.
    check_(bit32, bit64,
           WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue_), this,
                            &FirmwareCheck::onAnswer));
}

void FirmwareCheck::onAnswer(const boost::optional<driver::Error>& error,
                             comm::SwCheckResp answer) {
    if (error) {
        QOV_LOG(error) << "Failed to check if probe software matches: " << driver::toString(*error);
        // A failed check counts as a mismatch, not as an unknown result.
        answer = comm::SwCheckResp::different;
    } else {
        const auto name = enums::tryToString(answer);
        QOV_LOG(info) << "Listening to probe, software version " << (name ? *name : "?");
    }
    const bool matches = answer == comm::SwCheckResp::matches;
    setFlags(matches, !matches);
}

void FirmwareCheck::setFlags(bool matches, bool mismatch) {
    matches_.set(matches);
    if (mismatch_ != mismatch) {
        mismatch_ = mismatch;
        emit mismatchChanged(mismatch_);
    }
}

} // namespace qov::model

#include "moc_FirmwareCheck.cpp"
