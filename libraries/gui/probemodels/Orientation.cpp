/*
 * Turns streamed frames into signals about the scanner's orientation and motion. The stream slot
 * picks one record per frame and posts it to applyRecord, which stores it and then emits the
 * record, its JSON and text forms and any changed flags. Apart from that path, a timer sends the
 * probe model and the enabled flag as a JSON status, and enableOrientation tells the scanner
 * whether to report at all.
 */
#include "gui/probemodels/Orientation.h"

#include "core/driver/LogIfError.h"
#include "core/enums/Names.h"
#include "core/enums/types/LiveEnums.h"
#include "core/facade/Core.h"
#include "core/image/FrameTag.h"
#include "core/sequence/InertialInfo.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/records/TypedMessage.h"

#include <QJsonObject>
#include <QTimer>

namespace qov::model {

namespace {

QString message(live::MessageType type, const QJsonObject& payload) {
    // A type without a name is still sent, labelled "unknown", rather than dereferencing an empty
    // result.
    const auto name = enums::tryToString(type);
    return live::compactJson({QString::fromUtf8(name ? *name : "unknown"), payload});
}

// Nine exact zeros count as no raw data; a single non-zero axis, however small, is enough for
// true.
bool rawValuesPresent(const InertialData& d) {
    for (double v : {d.gyroscopeX, d.gyroscopeY, d.gyroscopeZ, d.accelerometerX, d.accelerometerY,
                     d.accelerometerZ, d.magnetometerX, d.magnetometerY, d.magnetometerZ}) {
        if (v != 0.0) {
            return true;
        }
    }
    return false;
}

} // namespace

Orientation::Orientation(Core& core, const QString& probeModel,
                         std::chrono::milliseconds statusInterval)
    : probeModel_(probeModel), timer_(new QTimer(this)), core_(core),
      queue_(FunctionQueue::create(this)) {
    // Registration with the meta-type system lets InertialData travel as an argument of queued
    // signals.
    qRegisterMetaType<InertialData>();
    timer_->setInterval(static_cast<int>(statusInterval.count()));
    connect(timer_, &QTimer::timeout, this, &Orientation::emitImuStatusJson);
    // Frames arrive on the stream thread; only the last record of each reaches the GUI
    // thread, in order.
    const WeakFunctionPost post(std::weak_ptr<const FunctionQueue>(queue_), this,
                                &Orientation::applyRecord);
    // A frame without a tag or without inertial records still posts, with an empty optional, so
    // that applyRecord gets to clear the raw-data flag.
    subscriptions_.emplace_back(
        core_.streamedImageSignal().connect([post](const driver::StreamedImage& frame) {
            if (frame.tag && !frame.tag->inertial.empty()) {
                post(boost::optional<InertialData>(frame.tag->inertial.back()));
            } else {
                post(boost::optional<InertialData>());
            }
        }));
}

Orientation::~Orientation() {
    subscriptions_.clear();
    timer_->stop();
}

void Orientation::applyRecord(const boost::optional<InertialData>& last) {
    if (!last) {
        // Only the flag changes here: current_, the text and the stationary state keep the values
        // of the last record.
        setHasRawData(false);
        return;
    }
    // Stored before the signal goes out, so a slot that calls current() already sees the new
    // record.
    current_ = *last;
    emit updated(current_);
    // A record may lack a quaternion; then no JSON or text is sent and asString_ keeps its former
    // value.
    if (current_.orientation) {
        emit jsonUpdated(quaternionJson(*current_.orientation));
        asString_ = orientationText(*current_.orientation);
        emit stringUpdated(asString_);
    }
    // An absent stationary value means no news, not false, so the previous state stands.
    if (current_.stationary && *current_.stationary != stationary_) {
        stationary_ = *current_.stationary;
        emit stationaryChanged(stationary_);
    }
    setHasRawData(rawValuesPresent(current_));
}

void Orientation::setHasRawData(bool present) {
    if (present != hasRawData_) {
        hasRawData_ = present;
        emit hasRawDataChanged(present);
    }
}

QString Orientation::quaternionJson(const Quaternion& q) {
    return message(live::MessageType::quaternionOrientation,
                   QJsonObject{{QStringLiteral("q0"), q.q0},
                               {QStringLiteral("q1"), q.q1},
                               {QStringLiteral("q2"), q.q2},
                               {QStringLiteral("q3"), q.q3}});
}

QString Orientation::statusJson(const QString& probeModel, bool enabled) {
    return message(live::MessageType::displayOrientation,
                   QJsonObject{{QStringLiteral("probeModel"), probeModel},
                               {QStringLiteral("enabled"), enabled}});
}

QString Orientation::orientationText(const Quaternion& q) {
    // Each number is padded to six characters with three decimals, so 0.70711 gives " 0.707" and
    // -0.5 gives "-0.500"; the text keeps its length when a sign changes.
    return QStringLiteral("Orientation is %1, %2, %3, %4")
        .arg(q.q0, 6, 'f', 3)
        .arg(q.q1, 6, 'f', 3)
        .arg(q.q2, 6, 'f', 3)
        .arg(q.q3, 6, 'f', 3);
}

void Orientation::emitImuStatusJson() {
    emit jsonStatusUpdated(statusJson(probeModel_, enabled_));
}

void Orientation::updateProbeModel(const QString& probeModel) {
    probeModel_ = probeModel;
}

void Orientation::enableOrientation(bool en) {
    core_.setInertialModule(sequence::InertialInfo{},
                            en ? inertial::Actions::returnOrientationData
                               : inertial::Actions::stopReturningOrientationData,
                            driver::LogIfError("Cannot configure IMU: "));
    // Holds the last request, set without waiting for the scanner's answer; the next status
    // message reports it.
    enabled_ = en;
}

void Orientation::enableStatusUpdates(bool en) {
    if (en) {
        // The first status comes one full interval after this call. Calling it while the timer
        // runs starts the interval afresh.
        timer_->start();
    } else {
        timer_->stop();
    }
}

} // namespace qov::model

#include "moc_Orientation.cpp"
