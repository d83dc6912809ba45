/*
 * Turns changes of scripts, probe, page and application state into requests to the core, and the
 * core's answers into signals. An upload goes out once the probe is up to date and all five inputs
 * are set; its success makes the probe ready, and readiness opens the way for the imaging
 * permission and the run or stop requests. runState_ is compared with what is wanted, so a request
 * is sent only on a difference or when the state is unknown. Answers arrive later, so uploads
 * carry an epoch and run or stop requests a number, by which outdated answers are told apart.
 */
#include "gui/scanning/CoreUpdate.h"

#include "core/facade/Core.h"
#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/scanning/MetaTypes.h"

#include <QCoreApplication>
#include <QTimer>

#include <utility>

namespace qov {

namespace {

std::string errorText(const driver::Error& error) {
    return driver::toString(error);
}

} // namespace

// Wraps a handler as a completion for the core. The handler receives the object as its first
// argument, the same shape as a member function, so the lambdas below use `self` instead of
// capturing `this`.
template <class F>
CoreUpdate::Done CoreUpdate::post(F f) {
    return WeakFunctionPost<CoreUpdate, F>(queue_, this, std::move(f));
}

// Sends nothing by itself: the five script inputs are still null, so the first upload has to wait
// for setScripts and an up-to-date probe. Readiness starts false, which holds back the permission
// and run requests until then.
CoreUpdate::CoreUpdate(AskUser askUser, const PropertyQt<Qt::ApplicationState>& applicationState,
                       Core* core, std::shared_ptr<const FunctionQueue> queue,
                       const PropertyQt<bool>& probeUpToDate,
                       const PropertyQt<connectivity::Optimization>& wifiOptimization,
                       QObject* parent, std::chrono::milliseconds retryDelay)
    : QObject(parent), askUser_(std::move(askUser)), core_(core), queue_(std::move(queue)),
      probeUpToDate_(probeUpToDate.get()), wifiOptimization_(wifiOptimization.get()),
      probeReady_(this, &CoreUpdate::onProbeReady, false), retry_(new QTimer(this)) {
    // Single shot, because each failed upload arms the next retry itself in uploadDone.
    retry_->setSingleShot(true);
    retry_->setInterval(static_cast<int>(retryDelay.count()));
    connect(retry_, &QTimer::timeout, this, &CoreUpdate::loadScripts);

    // Registered before the connections are made, since Qt finds the argument types of queued
    // deliveries through their registration.
    registerScanningTypes();
    // By the types as the properties' change signals spell them.
    applicationState.connect(this, "newApplicationState");
    probeUpToDate.connect(this, "onProbeUpToDate");
    wifiOptimization.connect(this, "onWifiOptimization");

    const std::weak_ptr<const FunctionQueue> weakQueue = queue_;
    connections_.emplace_back(core_->freezeSignal().connect(
        WeakFunctionPost<CoreUpdate, decltype(&CoreUpdate::freezeReported)>(
            weakQueue, this, &CoreUpdate::freezeReported)));
}

CoreUpdate::~CoreUpdate() {
    // The freeze connection is cut before the queue reference is dropped, so a later freeze signal
    // no longer reaches this object.
    connections_.clear();
    queue_.reset();
}

bool CoreUpdate::retryPending() const {
    return retry_->isActive();
}

// Replaces the whole set at once. A complete set is uploaded without withdrawing readiness first;
// a set with any null input stops a running or unknown scanner and withdraws readiness.
void CoreUpdate::setScripts(std::shared_ptr<const sequence::Script> script,
                            std::shared_ptr<const sequence::Sequences> sequences,
                            std::shared_ptr<const Probe> probe,
                            std::shared_ptr<const UserControlsCalc> userControls,
                            std::shared_ptr<const parameter::Map> parameters) {
    script_ = std::move(script);
    sequences_ = std::move(sequences);
    probe_ = std::move(probe);
    userControls_ = std::move(userControls);
    parameters_ = std::move(parameters);
    if (!script_ || !sequences_ || !probe_ || !userControls_ || !parameters_) {
        // The set the scanner runs is one the application no longer shows (another
        // application, a preset held): it stops until the next set is ready and runs it.
        if (ready() && runState_ != 0) {
            runState_ = 0;
            sendStop();
        }
        // Comes after the stop above, because ready() is false from here on and that stop would
        // then be skipped.
        withdrawReadiness();
    }
    // Called for an incomplete set too: nothing is uploaded then, but a pending retry is
    // cancelled.
    loadScripts();
}

void CoreUpdate::withdrawReadiness() {
    // Uploads sent before now no longer show what the scanner holds.
    ++readinessEpoch_;
    // The epoch is already raised here, so slots that hear of the change find older uploads
    // outdated.
    setProbeReady(false);
}

void CoreUpdate::loadScripts() {
    // Whatever starts an upload now makes a pending retry needless.
    retry_->stop();
    if (!probeUpToDate_ || !script_ || !sequences_ || !probe_ || !userControls_ || !parameters_) {
        return;
    }
    // The epoch is captured by value at sending. If it is 4 here and the probe goes out of date
    // before the answer, the counter is 5 by then, and the success for 4 no longer makes the probe
    // ready.
    core_->sendScripts(script_, sequences_, probe_, userControls_, parameters_,
                       post([epoch = readinessEpoch_](CoreUpdate* self,
                                                      const boost::optional<driver::Error>& error) {
                           self->uploadDone(epoch, error);
                       }));
}

void CoreUpdate::uploadDone(std::uint64_t epoch, const boost::optional<driver::Error>& error) {
    // An upload sent before readiness was last withdrawn (the probe went out of date or an
    // input went missing) says nothing about the scanner now: the upload sent since decides.
    const bool current = epoch == readinessEpoch_;
    if (!error) {
        emit onSuccess();
        if (current) {
            setProbeReady(true);
        } else {
            QOV_LOG(info) << "An upload from before the probe was last unready succeeded";
        }
        return;
    }
    // A cancelled upload is neither reported as an error nor retried.
    if (error->code == driver::ErrorType::cancelled) {
        return;
    }
    emit onError("Failed to load scripts: " + errorText(*error));
    if (current) {
        // Retried later rather than at once, so a failing scanner is not kept in a busy loop.
        retry_->start();
    }
}

// Acts only on a change. On becoming ready it sends what was held back while unready: first the
// imaging permission, then a run or stop if runState_ calls for one.
void CoreUpdate::setProbeReady(bool ready) {
    if (!probeReady_.set(ready)) {
        return;
    }
    QOV_LOG(info) << "Probe is " << (ready ? "now ready" : "no longer ready") << " for imaging";
    if (ready) {
        pushScanningAllowable();
        startStopImaging();
    }
}

// Tests both flags because onProbeUpToDate clears probeUpToDate_ first and withdraws readiness
// some steps later; slots called in between must already find the scanner unready.
bool CoreUpdate::ready() const {
    return probeUpToDate_ && probeReady_.get();
}

bool CoreUpdate::imagingWanted() const {
    return !imagingHeld_ && applicationActive_;
}

// Does nothing while unready; setProbeReady calls it again later, so a page or application change
// made meanwhile is not lost.
void CoreUpdate::pushScanningAllowable() {
    if (!ready()) {
        return;
    }
    core_->setImagingAllowed(scanningPageActive_ && applicationActive_,
                             reportError("Unable to set scanning allowable: "));
}

// Brings the scanner to the wanted state. With imaging wanted, state 1 sends nothing, while 0 and
// 2 send a run; with it unwanted, state 0 sends nothing, while 1 and 2 send a stop.
void CoreUpdate::startStopImaging() {
    if (!ready()) {
        return;
    }
    const bool wanted = imagingWanted();
    if (runState_ != 2 && runState_ == static_cast<int>(wanted)) {
        return;
    }
    // Set before the answer arrives, so that further calls while the request is under way do not
    // send it again.
    runState_ = wanted ? 1 : 0;
    if (wanted) {
        const std::uint64_t request = ++runStopRequests_;
        core_->startSequence(
            post([request](CoreUpdate* self, const boost::optional<driver::Error>& error) {
                self->sequenceAnswered(request, true, error);
            }));
    } else {
        sendStop();
    }
}

// Does not test readiness or touch runState_; both callers set it to 0 beforehand.
void CoreUpdate::sendStop() {
    const std::uint64_t request = ++runStopRequests_;
    core_->stopSequence(
        post([request](CoreUpdate* self, const boost::optional<driver::Error>& error) {
            self->sequenceAnswered(request, false, error);
        }));
}

void CoreUpdate::sequenceAnswered(std::uint64_t request, bool run,
                                  const boost::optional<driver::Error>& error) {
    // Only the newest request's answer tells the scanner's state: the scanner obeys the
    // requests in order, among its own presses and freezes, so a report of its own may have
    // crossed it. An older answer is followed by the newer one's.
    const bool newest = request == runStopRequests_;
    if (error) {
        if (newest) {
            runState_ = 2; // unknown; asked again only when something else wants a change
        }
        emit onError((run ? "Unable to start sequence: " : "Unable to stop sequence: ") +
                     errorText(*error));
    } else if (newest) {
        runState_ = runStateAfter(run);
        if (run && imagingWanted()) {
            emit onSequenceStarted();
        }
    }
    if (run) {
        clearFreezeFlags();
    }
    // Settles a change that was missed in between. Say a run is under way, a freeze report sets
    // the state to 0, and then imaging is held: 0 already matches, so no stop is sent. The run's
    // answer sets the state to 1, and this call sends the stop. After an error it is not called,
    // which avoids an endless repeat.
    if (!error && newest) {
        startStopImaging();
    }
}

void CoreUpdate::freezeReported(const FreezeInfo& info) {
    // A report of type "ignore" answers a run or stop this object asked, whose state it holds
    // already; taken, a late one would undo a newer request and swallow the next tap.
    if (info.type != driver::FreezeType::ignore) {
        // Only the state is recorded; this method sends no request against a run or freeze the
        // scanner made itself.
        runState_ = runStateAfter(info.running);
    }
    emit onProbeRunStop(info);
    // Reasons are only ever raised here. They are lowered by clearFreezeFlags, on the answer to a
    // run request or a change of the probe's up-to-date state, or through the public setters.
    switch (info.type) {
    case driver::FreezeType::noContact:
        setNoContact(true);
        break;
    case driver::FreezeType::stationary:
        setStationary(true);
        break;
    case driver::FreezeType::voltageError:
        setVoltageError(true);
        break;
    case driver::FreezeType::wakeOnShake:
        setWakeOnShake(true);
        break;
    case driver::FreezeType::poorAp:
    case driver::FreezeType::poorWifi:
        if (dismissCount_ > 2) {
            emit poorNetworkIgnored();
        } else if (info.type == driver::FreezeType::poorAp) {
            setPoorAp(true);
        } else {
            setPoorWifi(true);
        }
        break;
    default:
        break;
    }
}

int CoreUpdate::runStateAfter(bool running) const {
    if (!running) {
        return 0;
    }
    return ready() ? 1 : 2;
}

void CoreUpdate::clearFreezeFlags() {
    setStationary(false);
    setNoContact(false);
    setWakeOnShake(false);
    setVoltageError(false);
    setPoorAp(false);
    setPoorWifi(false);
}

// Keeps only the pointer to `prefix`, not a copy, so the text must outlive the request; the
// callers pass string literals.
CoreUpdate::Done CoreUpdate::reportError(const char* prefix) {
    return post([prefix](CoreUpdate* self, const boost::optional<driver::Error>& error) {
        if (error) {
            emit self->onError(prefix + errorText(*error));
        }
    });
}

void CoreUpdate::stopProbeSleep() {
    core_->cancelShutdown(reportError("Unable to cancel shutdown: "));
}

// Uses the setting last received through onWifiOptimization, and announces the attempt before the
// request goes out.
void CoreUpdate::optimizeWifi() {
    emit optimizingWifi();
    core_->optimizeWifi(wifiOptimization_, reportError("Unable to optimize channel: "));
}

// Asks at the third dismissal only. A yes leaves the count at 3, above the limit of 2 in
// freezeReported, so later poor network reports raise no flag; a no starts again from 0. With no
// AskUser function, the third dismissal silences the reports without a question.
void CoreUpdate::dismissWifi() {
    ++dismissCount_;
    if (dismissCount_ != 3 || !askUser_) {
        return;
    }
    const QString question = QCoreApplication::translate(
        "AskUser", "Would you like to ignore these messages for the rest of the scanning session?",
        "In this context, 'scanning' refers to an ultrasound scan.");
    if (!askUser_(question, QString())) {
        dismissCount_ = 0;
    }
}

void CoreUpdate::debugNetwork() {
    core_->optimizeWifi(connectivity::Optimization::debug,
                        reportError("Unable to debug network: "));
}

// Changes only the permission; whether the sequence should run does not depend on the page.
void CoreUpdate::onScanningPageActive(bool scanningPageActive) {
    if (scanningPageActive == scanningPageActive_) {
        return;
    }
    scanningPageActive_ = scanningPageActive;
    pushScanningAllowable();
}

// Either direction makes the run state unknown, so the next readiness sends a request whatever was
// sent before. If imaging is held by then, state 2 against wanted 0 still sends a stop.
void CoreUpdate::onProbeUpToDate(bool probeUpToDate) {
    if (probeUpToDate == probeUpToDate_) {
        return;
    }
    probeUpToDate_ = probeUpToDate;
    clearFreezeFlags();
    runState_ = 2;
    if (probeUpToDate) {
        loadScripts();
    } else {
        retry_->stop();
        withdrawReadiness();
    }
}

void CoreUpdate::onWifiOptimization(connectivity::Optimization opt) {
    wifiOptimization_ = opt;
}

void CoreUpdate::newApplicationState(Qt::ApplicationState state) {
    // Inactive, hidden and suspended all count as not active.
    const bool active = state == Qt::ApplicationActive;
    if (active == applicationActive_) {
        return;
    }
    applicationActive_ = active;
    pushScanningAllowable();
    startStopImaging();
}

void CoreUpdate::setImagingHeld(bool held) {
    if (held == imagingHeld_) {
        return;
    }
    imagingHeld_ = held;
    startStopImaging();
}

// Defines a setter that stores the value before emitting, so a slot reading the getter sees the
// new one. Setting an unchanged value emits nothing, which lets clearFreezeFlags run freely.
#define QOV_FLAG_SETTER(Name, member, signal)                                                      \
    void CoreUpdate::Name(bool value) {                                                            \
        if (value != member) {                                                                     \
            member = value;                                                                        \
            emit signal(value);                                                                    \
        }                                                                                          \
    }

QOV_FLAG_SETTER(setStationary, stationary_, stationaryChanged)
QOV_FLAG_SETTER(setNoContact, noContact_, noContactChanged)
QOV_FLAG_SETTER(setWakeOnShake, wakeOnShake_, wakeOnShakeChanged)
QOV_FLAG_SETTER(setVoltageError, voltageError_, voltageErrorChanged)
QOV_FLAG_SETTER(setPoorAp, poorAp_, poorApChanged)
QOV_FLAG_SETTER(setPoorWifi, poorWifi_, poorWifiChanged)

#undef QOV_FLAG_SETTER

} // namespace qov

#include "moc_CoreUpdate.cpp"
