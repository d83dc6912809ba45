/*
 * Updates the scanner's software over TCP by means of a state machine, while a second, smaller
 * class tracks the wait for the scanner to restart. Once connected, the machine asks the scanner
 * whether it needs the embedded package, waits for permission and sends it. The methods do not
 * switch states themselves: they emit signals, and a signal for which the current state has no
 * transition moves nothing. Answers from the core return through the function queue. The hardware
 * version has to be known first, because it selects the package.
 */
#include "gui/probemodels/FirmwareUpdate.h"

#include "core/facade/Core.h"
#include "core/log/Log.h"
#include "core/qt/SignalValueTransition.h"
#include "core/qt/StateMachine.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/util/BootImages.h"
#include "core/util/BootMd5.h"

#include <QFile>
#include <QState>
#include <QStateMachine>

#include <exception>

namespace qov::model {

namespace {

#define QOV_UPDATE_STATE(parent, name)                                                             \
    statemachine::makeState(parent, name, __FILE__, __LINE__, "FirmwareUpdate")

void logNoArch(const QString& hardware) {
    QOV_LOG(error) << "Unable to determine architecture for hardware " << hardware.toStdString()
                   << "; cannot update";
}

} // namespace

FirmwareUpdate::FirmwareUpdate(Core& core, std::shared_ptr<FunctionQueue> queue,
                               const PropertyQt<bool>& isDeveloper,
                               const PropertyQt<bool>& tcpConnected, QObject* parent,
                               std::chrono::milliseconds retry)
    : QObject(parent), core_(core), queue_(std::move(queue)), isDeveloper_(isDeveloper.get()),
      tcpConnected_(tcpConnected.get()),
      probeUpToDate_(this, &FirmwareUpdate::probeUpToDateChanged, false),
      machine_(new QStateMachine(this)) {
    isDeveloper.connectByName(this, "setIsDeveloper", {"bool"});
    tcpConnected.connectByName(this, "setTcpConnected", {"bool"});
    buildMachine(tcpConnected, retry);
    machine_->start();
}

FirmwareUpdate::~FirmwareUpdate() = default;

// Ties a flag to a state, so that any way out of the state, a lost link included, also clears the
// flag. The flag is captured by reference and must therefore be a member of this object, which is
// also the context that ends the connection.
void FirmwareUpdate::follow(QState* state, bool& flag, void (FirmwareUpdate::*signal)(bool)) {
    connect(state, &QState::activeChanged, this, [this, &flag, signal](bool active) {
        if (flag != active) {
            flag = active;
            emit(this->*signal)(flag);
        }
    });
}

void FirmwareUpdate::buildMachine(const PropertyQt<bool>& tcpConnected,
                                  std::chrono::milliseconds retry) {
    QState* disconnected = QOV_UPDATE_STATE(machine_, "disconnected");
    QState* connectedState = QOV_UPDATE_STATE(machine_, "connectedState");
    QState* stream = QOV_UPDATE_STATE(connectedState, "firmwareUpdateStream");
    QState* checkVersion = QOV_UPDATE_STATE(stream, "checkVersion");
    QState* waitForResponse = QOV_UPDATE_STATE(stream, "waitForResponse");
    QState* startUpdate = QOV_UPDATE_STATE(stream, "startUpdate");
    QState* updateCompleteState = QOV_UPDATE_STATE(stream, "updateCompleteState");
    QState* firmwareMatches = QOV_UPDATE_STATE(connectedState, "firmwareMatches");
    QState* firmwareError = QOV_UPDATE_STATE(connectedState, "firmwareError");
    QState* batteryLowState = QOV_UPDATE_STATE(connectedState, "batteryLowState");
    QState* firmwareRejectedState = QOV_UPDATE_STATE(connectedState, "firmwareRejectedState");
    // The machine runs from the next pass of the event loop, and a change of the link
    // before then reaches no transition: the link is judged when it starts.
    QState* starting = QOV_UPDATE_STATE(machine_, "starting");
    machine_->setInitialState(starting);
    // Two transitions leave this state; the event posted on entry names the target and so picks
    // one of them.
    new statemachine::AutoTransition(starting, connectedState);
    new statemachine::AutoTransition(starting, disconnected);
    connect(
        starting, &QState::entered, this,
        [this, starting, connectedState, disconnected] {
            // setTcpConnected() keeps this member current even before the machine runs, so the
            // choice reflects the link as it is now.
            machine_->postEvent(new statemachine::AutoEvent(
                starting, tcpConnected_ ? connectedState : disconnected));
        },
        Qt::DirectConnection);
    statemachine::when(tcpConnected, true, disconnected, connectedState);
    // Set on the parent, so a lost link ends whichever step is in progress. The next connection
    // begins again with the version check.
    statemachine::when(tcpConnected, false, connectedState, disconnected);
    connectedState->setInitialState(stream);
    stream->setInitialState(checkVersion);

    connect(connectedState, &QState::entered, this,
            [] { QOV_LOG(info) << "Probe is connected over TCP"; });
    connect(connectedState, &QState::exited, this,
            [] { QOV_LOG(info) << "Probe is disconnected over TCP"; });
    // A transition of the state to itself leaves and enters it again, so an update request starts
    // over at checkVersion from any step or result.
    connectedState->addTransition(this, &FirmwareUpdate::doFWUpdate, connectedState);

    // These four sit on the stream, so a failure is handled alike whether it comes from the
    // request or from the transfer.
    stream->addTransition(this, &FirmwareUpdate::firmwareMatched, firmwareMatches);
    stream->addTransition(this, &FirmwareUpdate::errorOccurred, firmwareError);
    stream->addTransition(this, &FirmwareUpdate::batteryLowResponse, batteryLowState);
    stream->addTransition(this, &FirmwareUpdate::firmwareRejectedResponse, firmwareRejectedState);

    connect(checkVersion, &QState::entered, this, &FirmwareUpdate::requestUpdate);
    // Only checkVersion reacts to this signal, so an answer that arrives late cannot interrupt a
    // transfer that is under way.
    checkVersion->addTransition(this, &FirmwareUpdate::mustBeUpdated, waitForResponse);
    waitForResponse->addTransition(this, &FirmwareUpdate::updateAllowed, startUpdate);
    connect(startUpdate, &QState::entered, this, &FirmwareUpdate::startTransfer);
    startUpdate->addTransition(this, &FirmwareUpdate::updateComplete, updateCompleteState);
    // Of the result states only the error one leads back by itself, to a new version check after
    // the retry time. Low battery and rejection last until the link changes or an update is
    // requested.
    statemachine::timeout(firmwareError, stream, static_cast<int>(retry.count()));

    follow(waitForResponse, askForUpdate_, &FirmwareUpdate::askForUpdateChanged);
    follow(startUpdate, uploading_, &FirmwareUpdate::uploadingChanged);
    follow(batteryLowState, lowBattery_, &FirmwareUpdate::lowBatteryChanged);
    follow(firmwareRejectedState, firmwareRejected_, &FirmwareUpdate::firmwareRejectedChanged);
    connect(firmwareMatches, &QState::activeChanged, this,
            [this](bool active) { probeUpToDate_.set(active); });
}

// Emits the error itself, so callers just return when it yields false. The error state tries again
// later, which picks up a hardware version that arrives in the meantime.
bool FirmwareUpdate::haveArch() {
    if (!arch_) {
        logNoArch(hardwareVersion_);
        emit errorOccurred();
        return false;
    }
    return true;
}

// Runs on each entry to checkVersion, so every retry reads the embedded MD5 and asks the scanner
// again.
void FirmwareUpdate::requestUpdate() {
    if (!haveArch()) {
        return;
    }
    std::vector<unsigned char> md5 = version::bootMd5Bytes(*arch_);
    if (md5.empty()) {
        QOV_LOG(error) << "Unable to read embedded MD5 hash for hardware "
                       << hardwareVersion_.toStdString() << " (file is empty)";
        // A developer's scanner is taken as up to date.
        if (isDeveloper_) {
            emit firmwareMatched();
        } else {
            emit errorOccurred();
        }
        return;
    }
    // The answer is posted through the queue to onRequestAnswer(). The queue is held weakly, so a
    // pending request does not keep it alive.
    core_.requestSoftwareUpdate(std::move(md5),
                                WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue_), this,
                                                 &FirmwareUpdate::onRequestAnswer));
}

void FirmwareUpdate::onRequestAnswer(const boost::optional<driver::Error>& error,
                                     comm::SwUpdateResp answer) {
    if (error) {
        QOV_LOG(error) << "Failed to request software update, error: " << driver::toString(*error);
        emit errorOccurred();
        return;
    }
    // Checked again because the hardware version may have changed while the request was on its
    // way.
    if (!haveArch()) {
        return;
    }
    // Needed for the log text alone, so a version that cannot be read does not stop the update.
    QString proposed = QStringLiteral("?");
    try {
        // Keeps the part before the first plus sign: "1.2.3+abc" becomes "1.2.3".
        proposed = version::embeddedVersion(*arch_).section(QLatin1Char('+'), 0, 0);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Unable to read the embedded software version: " << e.what();
    }
    switch (answer) {
    case comm::SwUpdateResp::probeAlreadyHasLatest:
        QOV_LOG(info) << "Software update request not required";
        emit firmwareMatched();
        return;
    case comm::SwUpdateResp::neededButBatteryTooLow:
        QOV_LOG(info) << "Software update request not possible due to low battery";
        emit batteryLowResponse();
        return;
    case comm::SwUpdateResp::scannerRejectedTheVersion:
        QOV_LOG(info) << "Software update was rejected";
        emit firmwareRejectedResponse();
        return;
    case comm::SwUpdateResp::readyForSoftwareUpdate:
        break;
    // An unknown answer is treated as a need to update, like readyForSoftwareUpdate; both go on to
    // the prompt.
    default:
        QOV_LOG(warn) << "Unhandled software update response: " << static_cast<int>(answer)
                      << ". Update needed.";
        break;
    }
    QOV_LOG(warn) << "Current version and new version don't match, proceeding with firmware "
                     "update. Current version is "
                  << probeVersion_.toStdString() << ", proposed version is "
                  << proposed.toStdString();
    emit mustBeUpdated();
}

void FirmwareUpdate::startTransfer() {
    if (!haveArch()) {
        return;
    }
    QFile file(version::bootPackagePath(*arch_));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
    }
    // A file that cannot be opened and one that is empty both end here, with no bytes to send.
    if (bytes.isEmpty()) {
        QOV_LOG(error) << "Unable to read embedded zip for hardware "
                       << hardwareVersion_.toStdString() << " (file is empty)";
        emit errorOccurred();
        return;
    }
    QOV_LOG(info) << "Attempting to send software update package of " << bytes.size() << " bytes";
    const std::weak_ptr<const FunctionQueue> queue(queue_);
    // The core copies the bytes before it returns.
    core_.sendSoftwareUpdate(reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long>(bytes.size()),
                             WeakFunctionPost(queue, this, &FirmwareUpdate::onTransferDone),
                             WeakFunctionPost(queue, this, &FirmwareUpdate::setProgress));
}

void FirmwareUpdate::onTransferDone(const boost::optional<driver::Error>& error) {
    if (error) {
        QOV_LOG(error) << "Failed to upload the software package to the scanner, error: "
                       << driver::toString(*error);
        emit errorOccurred();
        return;
    }
    QOV_LOG(info) << "Sent software update package successfully, waiting for reboot";
    // Moves the machine to updateCompleteState, which has no timeout of its own: it normally lasts
    // until the link drops for the restart, and the version is checked again on reconnection.
    emit updateComplete();
}

void FirmwareUpdate::setProgress(int percent) {
    if (progressPercent_ != percent) {
        progressPercent_ = percent;
        emit progressPercentChanged(percent);
    }
}

void FirmwareUpdate::onFirmwareVersionChanged(const QString& probeVersion) {
    probeVersion_ = probeVersion;
}

void FirmwareUpdate::onHardwareVersionChanged(const QString& hardwareVersion) {
    hardwareVersion_ = hardwareVersion;
    // Only the stored values change here. A check that failed for want of the architecture
    // succeeds on its next retry.
    arch_ = version::archOfVersion(hardwareVersion);
}

void FirmwareUpdate::onFWUpdateRequest() {
    emit doFWUpdate();
}

// Has the same effect as the user's confirmation below. It counts only while waitForResponse is
// active; a confirmation given earlier is not remembered.
void FirmwareUpdate::onSWConfirmedUpdate() {
    emit updateAllowed();
}

void FirmwareUpdate::userConfirmedUpdate() {
    emit updateAllowed();
}

void FirmwareUpdate::onPowerOffProbe() {
    // Power-off is sent only when the scanner is up to date or the update question is open. During
    // a transfer both flags are false, so the request is ignored.
    if (!probeUpToDate_.get() && !askForUpdate_) {
        return;
    }
    // The callback captures nothing, so it does not depend on this object still existing when the
    // answer comes.
    core_.sendShutdownParameter([](const boost::optional<driver::Error>& error) {
        if (error) {
            QOV_LOG(error) << "Failed to power down scanner: " << driver::toString(*error);
        }
    });
}

void FirmwareUpdate::setIsDeveloper(bool isDeveloper) {
    // Takes effect at the next version check; a check already made is not repeated.
    isDeveloper_ = isDeveloper;
}

void FirmwareUpdate::setTcpConnected(bool connected) {
    tcpConnected_ = connected;
}

// Remembers which probe was just updated and reports a wait for its restart. The wait ends when
// the TCP link is up, when a connection step above 0 is reported or when another probe becomes
// current. The current serial is copied first and then followed, so it is known even if it never
// changes.
UpdateWait::UpdateWait(const PropertyQt<bool>& tcpConnected, const PropertyQt<int>& connectionStep,
                       const PropertyQt<QString>& currentProbe, QObject* parent)
    : QObject(parent), currentSerial_(currentProbe.get()) {
    tcpConnected.connectByName(this, "onTcpConnectedChanged", {"bool"});
    connectionStep.connectByName(this, "onProbeConnectionStepChanged", {"int"});
    currentProbe.connectByName(this, "onCurrentProbeChanged", {"QString"});
}

void UpdateWait::onUpdateComplete() {
    updatedSerial_ = currentSerial_;
    // Without a serial there is no probe to wait for, so the flag stays down.
    if (!updatedSerial_.isEmpty() && !waitingForReboot_) {
        waitingForReboot_ = true;
        emit waitingForRebootChanged(true);
    }
}

void UpdateWait::clear() {
    // The serial is forgotten together with the flag. Calling this when nothing is awaited emits
    // no signal, so the handlers below need not check first.
    updatedSerial_.clear();
    if (waitingForReboot_) {
        waitingForReboot_ = false;
        emit waitingForRebootChanged(false);
    }
}

void UpdateWait::onTcpConnectedChanged(bool connected) {
    if (connected) {
        clear();
    }
}

void UpdateWait::onProbeConnectionStepChanged(int step) {
    // Step 0 leaves the wait in place, so only actual progress towards a connection ends it.
    if (step > 0) {
        clear();
    }
}

void UpdateWait::onCurrentProbeChanged(const QString& serial) {
    currentSerial_ = serial;
    // After an update of "A", a report of "A" keeps the wait, while "B" or an empty serial ends
    // it.
    if (serial != updatedSerial_) {
        clear();
    }
}

} // namespace qov::model

#include "moc_FirmwareUpdate.cpp"
