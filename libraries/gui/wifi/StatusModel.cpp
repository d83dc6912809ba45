/*
 * Feeds change signals from two sources: frame timings coming from the core's image signal, and
 * status replies requested on a timer. Frames of the tracked stream fill a sample window, whose
 * percentages are recomputed after such a frame and on each timer tick; the tick also sends them
 * through the core. While the image is frozen the percentages stand still, but status requests go
 * on. Core callbacks pass through the function queue before they touch members, while the frozen
 * flag is set directly and is atomic.
 */
#include "gui/wifi/StatusModel.h"

#include "core/cine/Cine.h"
#include "core/driver/LogIfError.h"
#include "core/facade/Core.h"
#include "core/image/FrameTag.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionDirect.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/wifi/MetaTypes.h"

#include <QTimerEvent>

#include <algorithm>

namespace qov::wifi {

namespace {

// Numbers the 33-point band that holds a percentage, rounding up: 0 gives 0, 1 to 33 give 1, 34 to
// 66 give 2, 67 to 99 give 3 and 100 gives 4. Full marks thus have a band of their own.
int bracket(int value) {
    return value >= 0 ? (value + 32) / 33 : value / 33;
}

// Logs a band crossing instead of every change. A fall from 100 to 95 goes from band 4 to 3 and
// reports "less than or equal to 99%"; the way back reports "greater than 99%", the lower edge of
// band 4.
void logIfBracketChanged(const char* name, int before, int after) {
    const int was = bracket(before);
    const int now = bracket(after);
    if (now < was) {
        QOV_LOG(info) << name << " is now less than or equal to " << now * 33 << "%";
    } else if (now > was) {
        QOV_LOG(info) << name << " is now greater than " << now * 33 - 33 << "%";
    }
}

} // namespace

std::uint64_t StatusModel::steadyNow() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

StatusModel::StatusModel(std::chrono::milliseconds pollingPeriod, Core& core, const Cine& cine,
                         const std::shared_ptr<FunctionQueue>& queue,
                         const PropertyQt<bool>& probeReady, QObject* parent, Clock clock)
    : QObject(parent), period_(pollingPeriod), core_(core), queue_(queue), clock_(std::move(clock)),
      frozen_(cine.isFrozen()), probeReady_(probeReady.get()) {
    registerTypes();
    probeReady.connect(this, "setProbeReady", {"bool"});
    // The callbacks get a weak reference, so a pending connection does not keep the queue alive.
    const std::weak_ptr<const FunctionQueue> weakQueue = queue_;

    const WeakFunctionPost frame(weakQueue, this, &StatusModel::onFrame);
    connections_.emplace_back(
        core.streamedImageSignal().connect([frame](const driver::StreamedImage& image) {
            // An untagged image counts as stream 0 with scanner time 0; 0 is also the tracked
            // stream until a description names another.
            const std::uint32_t stream = image.tag ? image.tag->streamId : 0;
            const std::uint64_t scannerTime = image.tag ? image.tag->timestamp : 0;
            frame(stream, static_cast<std::int32_t>(image.frameId), scannerTime, image.time);
        }));

    const WeakFunctionPost track(weakQueue, this, [](StatusModel* self, std::uint32_t stream) {
        self->trackedStream_ = stream;
    });
    connections_.emplace_back(
        core.imageInfoSignal().connect([track](const std::shared_ptr<const InfoMap>& map) {
            std::uint32_t stream = 0;
            if (map) {
                // Takes the first entry, in map order, that has a sweep time. A null map or one
                // without such an entry falls back to stream 0.
                const auto found = std::find_if(map->begin(), map->end(), [](const auto& entry) {
                    return entry.second.sweepTime().has_value();
                });
                stream = found != map->end() ? found->first : 0;
            }
            track(stream);
        }));

    // No queue is involved here, unlike the two connections above, so the flag changes during the
    // cine's own notification.
    connections_.emplace_back(
        cine.connectFrozen(WeakFunctionDirect(this, &StatusModel::setFrozen)));
}

StatusModel::~StatusModel() = default;

// Starts or stops polling. Becoming ready asks once immediately, since the first tick comes a full
// period later; a repeated true finds timer_ set and leaves the running timer alone. Losing
// readiness resets the fan but keeps the other last reported values.
void StatusModel::setProbeReady(bool rdy) {
    probeReady_ = rdy;
    if (!rdy) {
        setFanStatus(0);
        if (timer_ != 0) {
            killTimer(timer_);
            timer_ = 0;
        }
    } else if (timer_ == 0) {
        requestStatus();
        timer_ = startTimer(period_);
    }
}

void StatusModel::timerEvent(QTimerEvent* event) {
    QObject::timerEvent(event);
    // Ignores ticks of other timers on this object and any tick that arrives after polling has
    // stopped.
    if (timer_ == 0 || event->timerId() != timer_) {
        return;
    }
    requestStatus();
    if (!frozen_) {
        // Recomputing without a new frame lets the percentages fall when the stream stalls,
        // because the clock moves on while the window does not.
        computeLink(probeReady_);
    }
}

void StatusModel::onFrame(std::uint32_t stream, std::int32_t frameId, std::uint64_t scannerTime,
                          std::uint64_t receiveTime) {
    if (stream != trackedStream_) {
        return;
    }
    // Samples are collected even while frozen; computeLink() is what holds the published figures
    // still.
    window_.add(LinkSample{frameId, scannerTime, receiveTime});
    // False keeps the sending to the timer, so statistics go out at the polling rate and not at
    // the frame rate.
    computeLink(false);
}

void StatusModel::computeLink(bool send) {
    if (frozen_) {
        return;
    }
    const LinkFigures figures = window_.compute(clock_());
    applyPercentages(figures.framePercent, figures.qualityPercent);
    // Unmeasured figures are published but not sent.
    if (send && figures.measured) {
        core_.requestQualityStatistics(static_cast<unsigned char>(figures.framePercent),
                                       static_cast<unsigned char>(figures.qualityPercent),
                                       driver::LogIfError("Failed to send stats: "));
    }
}

// Each log call must come before its member is overwritten, as it compares the old value with the
// new one.
void StatusModel::applyPercentages(int frames, int quality) {
    logIfBracketChanged("number of frames received", framePercent_, frames);
    if (frames != framePercent_) {
        framePercent_ = frames;
        emit framePercentChanged(framePercent_);
    }
    logIfBracketChanged("frame delay quality", qualityPercent_, quality);
    if (quality != qualityPercent_) {
        qualityPercent_ = quality;
        emit qualityPercentChanged(qualityPercent_);
    }
}

void StatusModel::setFanStatus(int fanStatus) {
    if (fanStatus != fanStatus_) {
        fanStatus_ = fanStatus;
        emit fanStatusChanged(fanStatus_);
    }
}

// Asks the core for a status and handles the reply through the queue. An error resets the fan
// alone, and the remaining members keep their last values. A good reply emits newStatus before the
// members are updated and newStats after them, so a directly connected newStats listener reads
// current values from the getters.
void StatusModel::requestStatus() {
    core_.getStatus(WeakFunctionPost(
        std::weak_ptr<const FunctionQueue>(queue_), this,
        [](StatusModel* self, const boost::optional<driver::Error>& error, const StatusInfo& info) {
            if (error) {
                self->setFanStatus(0);
                QOV_LOG(error) << "failed to retrieve probe status: " << driver::toString(*error);
                return;
            }
            emit self->newStatus(info.batteryPercent,
                                 info.chargingStatus != static_cast<comm::ChargingStatus>(0),
                                 info.temperaturePercent, info.temperatureDegrees);
            // 0 means no fan detected, 1 detected but not enabled, 2 detected and enabled.
            self->setFanStatus(info.fanDetected ? (info.fanEnabled ? 2 : 1) : 0);
            if (info.frameRate != self->frameRate_) {
                self->frameRate_ = info.frameRate;
                emit self->frameRateChanged(self->frameRate_);
            }
            if (info.noContact != self->noContact_) {
                self->noContact_ = info.noContact;
                emit self->noContactChanged(self->noContact_);
            }
            // Counts the thermistors that report an error, so two faulty entries out of three give
            // 2.
            const auto errors = static_cast<int>(
                std::count_if(info.thermistors.begin(), info.thermistors.end(),
                              [](const auto& entry) { return entry.second.error; }));
            if (errors != self->thermistorError_) {
                self->thermistorError_ = errors;
                emit self->thermistorErrorChanged(errors);
            }
            emit self->newStats(info);
        }));
}

} // namespace qov::wifi

#include "moc_StatusModel.cpp"
