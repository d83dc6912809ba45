/*
 * Brings the computer onto a probe's Wi-Fi network, through the system's join service where that
 * is possible and otherwise by leaving the user to connect by hand with the password on the
 * clipboard. The setters store their values in fields, and several of them recompute whether the
 * current network is the probe's; signals about such changes drive a state machine, whose choices
 * read the same fields. The states in turn set the flags that are announced to the outside. The
 * password is copied when a join or a manual connection begins, and cleared once the network is
 * right, when Wi-Fi Direct ends or when the object is destroyed.
 */
#include "gui/wifi/AutoJoin.h"

#include "core/log/Log.h"
#include "core/qt/SignalValueTransition.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/system/Choice.h"
#include "gui/wifi/MetaTypes.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QState>
#include <QStateMachine>

#include <utility>

namespace qov::wifi {

namespace {

constexpr const char* owner = "AutoJoin";

/// Keeps `flag` equal to whether `state` is active, announcing changes through `signal`.
void follow(QState* state, AutoJoin* object, bool& flag, void (AutoJoin::*signal)(bool)) {
    // The flag is captured by reference, so it has to be a member of the object that is also the
    // context of the connection. Being direct, the connection changes the flag while the state is
    // being entered or left.
    QObject::connect(
        state, &QState::activeChanged, object,
        [object, &flag, signal](bool active) {
            if (flag != active) {
                flag = active;
                (object->*signal)(active);
            }
        },
        Qt::DirectConnection);
}

/// The application's clipboard; none without a GUI application.
QClipboard* clipboard() {
    // The cast also gives null when no application exists, so callers have to check the result.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

// Runs the action at once, as part of entering the state. The state is also the context, so the
// connection ends with it.
void onEntry(QState* state, std::function<void()> action) {
    QObject::connect(state, &QState::entered, state, std::move(action), Qt::DirectConnection);
}

} // namespace

AutoJoin::AutoJoin(const PropertyQt<QString, long>& currentNetwork,
                   const PropertyQt<bool>& scanningActive,
                   const PropertyQt<bool>& downloadingWorklists,
                   const PropertyQt<bool>& canReadSSID, const PropertyQt<bool>& tcpConnected,
                   std::unique_ptr<system::IAutoJoin> service,
                   std::shared_ptr<const FunctionQueue> queue, QObject* parent,
                   std::chrono::milliseconds joinTimeout)
    : QObject(parent), currentNetwork_(currentNetwork.get<0>()),
      scanningActive_(scanningActive.get()), downloadingWorklists_(downloadingWorklists.get()),
      canReadSSID_(canReadSSID.get()), tcpConnected_(tcpConnected.get()),
      service_(std::move(service)), queue_(std::move(queue)) {
    registerTypes();
    // The setters are named by strings that the compiler does not check; renaming one or changing
    // its arguments has to be repeated here.
    currentNetwork.connect(this, "setCurrentNetwork", {"QString", "std::int64_t"});
    scanningActive.connect(this, "setScanningActive", {"bool"});
    downloadingWorklists.connect(this, "setDownloadingWorklists", {"bool"});
    canReadSSID.connect(this, "setCanReadSSID", {"bool"});
    tcpConnected.connect(this, "setTCPConnected", {"bool"});
    // Comes last, because the choices of the machine read the fields filled above.
    buildMachine(scanningActive, downloadingWorklists, joinTimeout);
}

AutoJoin::~AutoJoin() {
    // Keeps the password from staying on the clipboard after the object is gone.
    clearPassword();
}

void AutoJoin::buildMachine(const PropertyQt<bool>& scanningActive,
                            const PropertyQt<bool>& downloadingWorklists,
                            std::chrono::milliseconds joinTimeout) {
    using statemachine::choice;
    using statemachine::when;
    auto* machine = new QStateMachine(this);

    // Everything but accessPoint lies inside wifiDirect, so the one transition out of it, when
    // Wi-Fi Direct ends, works from whichever inner state is active.
    QState* accessPoint = QOV_STATE(machine, "accessPoint", owner);
    QState* direct = QOV_STATE(machine, "wifiDirect", owner);
    QState* isNetworkCorrect = QOV_STATE(direct, "isNetworkCorrect", owner);
    QState* checkFinishWorklists = QOV_STATE(direct, "checkFinishWorklists", owner);
    QState* finishWorklists = QOV_STATE(direct, "finishWorklists", owner);
    QState* checkCanAutoJoin = QOV_STATE(direct, "checkCanAutoJoin", owner);
    QState* attemptAutoJoin = QOV_STATE(direct, "attemptAutoJoin", owner);
    QState* startAutoJoin = QOV_STATE(attemptAutoJoin, "startAutoJoin", owner);
    QState* waitForAutoJoin = QOV_STATE(attemptAutoJoin, "waitForAutoJoin", owner);
    QState* autoJoinFailed = QOV_STATE(attemptAutoJoin, "autoJoinFailed", owner);
    QState* networkCorrect = QOV_STATE(direct, "networkCorrect", owner);
    QState* checkRetryAutoJoin = QOV_STATE(direct, "checkRetryAutoJoin", owner);
    QState* manualReconnect = QOV_STATE(direct, "manualReconnect", owner);
    QState* uploadingExams = QOV_STATE(direct, "uploadingExams", owner);
    machine->setInitialState(accessPoint);
    direct->setInitialState(isNetworkCorrect);
    attemptAutoJoin->setInitialState(startAutoJoin);

    onEntry(accessPoint, [this] { clearPassword(); });
    when(this, &AutoJoin::wifiDirectChanged, true, accessPoint, direct);
    when(this, &AutoJoin::wifiDirectChanged, false, direct, accessPoint);

    // The first target is taken when the condition holds: with ssid_ "A" and current network "B"
    // the machine goes on to checkFinishWorklists, with "A" and "A" to networkCorrect.
    choice(isNetworkCorrect, checkFinishWorklists, networkCorrect,
           [this] { return ssid_ != currentNetwork_; });
    choice(checkFinishWorklists, finishWorklists, checkCanAutoJoin,
           [this] { return downloadingWorklists_; });

    // Changing the network would interrupt a running download, so the machine waits here until it
    // ends or the user gives up waiting.
    when(downloadingWorklists, false, finishWorklists, checkCanAutoJoin);
    finishWorklists->addTransition(this, &AutoJoin::stopWaitingForWorklists, checkCanAutoJoin);

    // The signal first, then the choice from the values after it.
    onEntry(checkCanAutoJoin, [this] { emit connectionStarted(); });
    choice(checkCanAutoJoin, attemptAutoJoin, manualReconnect, [this] { return canAutoJoin(); });

    // Attached to the outer state, so reaching the right network ends the attempt from any of its
    // steps, even after a failure.
    when(this, &AutoJoin::onProbeWifiChanged, true, attemptAutoJoin, networkCorrect);
    onEntry(startAutoJoin, [this] { startJoin(); });
    // Success of the service is not yet a connection. The machine then waits for the network to
    // match, and treats it as failed if that takes longer than joinTimeout.
    when(this, &AutoJoin::autoJoinComplete, true, startAutoJoin, waitForAutoJoin);
    when(this, &AutoJoin::autoJoinComplete, false, startAutoJoin, autoJoinFailed);
    statemachine::timeout(waitForAutoJoin, autoJoinFailed, static_cast<int>(joinTimeout.count()));
    autoJoinFailed->addTransition(this, &AutoJoin::retryAutoJoin, startAutoJoin);

    onEntry(networkCorrect, [this] { clearPassword(); });
    // The network was lost without an upload having been announced: during a scan the join is
    // tried again, otherwise the user has to reconnect.
    when(this, &AutoJoin::onProbeWifiChanged, false, networkCorrect, checkRetryAutoJoin);
    // Leaves networkCorrect before the network is dropped for an upload, so that the drop is not
    // taken for a lost connection.
    networkCorrect->addTransition(this, &AutoJoin::uploadStarted, uploadingExams);

    choice(checkRetryAutoJoin, checkCanAutoJoin, manualReconnect,
           [this] { return scanningActive_; });

    onEntry(manualReconnect, [this] { copyPassword(); });
    when(this, &AutoJoin::onProbeWifiChanged, true, manualReconnect, networkCorrect);
    when(scanningActive, true, manualReconnect, isNetworkCorrect);
    manualReconnect->addTransition(this, &AutoJoin::workflowLoaded, isNetworkCorrect);

    when(scanningActive, true, uploadingExams, isNetworkCorrect);
    uploadingExams->addTransition(this, &AutoJoin::workflowLoaded, isNetworkCorrect);

    follow(finishWorklists, this, waitingForWorklists_, &AutoJoin::waitingForWorklistsChanged);
    follow(manualReconnect, this, manualConnectionNeeded_,
           &AutoJoin::manualConnectionNeededChanged);
    // autoJoinFailed is a part of attemptAutoJoin, so after a failure both flags are true, until a
    // retry starts or the attempt is left.
    follow(attemptAutoJoin, this, autoConnectInProgress_, &AutoJoin::autoConnectInProgressChanged);
    follow(autoJoinFailed, this, autoConnectFailed_, &AutoJoin::autoConnectFailedChanged);

    // The machine enters its first state only once the event loop runs, not within this call.
    machine->start();
}

void AutoJoin::setProbeNetwork(QString ssid, QString password, bool wifiDirect) {
    // Name and password are stored before the signal, since the states it leads to read them.
    ssid_ = std::move(ssid);
    password_ = std::move(password);
    if (wifiDirect != wifiDirect_) {
        wifiDirect_ = wifiDirect;
        emit wifiDirectChanged(wifiDirect_);
    }
    updateOnProbeWifi();
}

void AutoJoin::disconnectScannerWiFi() {
    // supported() is false without a service, so the call on service_ below needs no check of its
    // own.
    if (ssid_.isEmpty() || password_.isEmpty() || !canReadSSID_ || !supported()) {
        return;
    }
    // Has to come before the disconnection, as it moves the machine to uploadingExams.
    emit uploadStarted();
    service_->disconnectNetwork(ssid_);
    emit clearConnection();
}

void AutoJoin::setCurrentNetwork(QString currentNetwork, std::int64_t) {
    if (currentNetwork == currentNetwork_) {
        return;
    }
    currentNetwork_ = std::move(currentNetwork);
    updateOnProbeWifi();
}

void AutoJoin::setScanningActive(bool scanningActive) {
    scanningActive_ = scanningActive;
}

void AutoJoin::setDownloadingWorklists(bool downloadingWorklists) {
    downloadingWorklists_ = downloadingWorklists;
}

void AutoJoin::setCanReadSSID(bool canReadSSID) {
    canReadSSID_ = canReadSSID;
    updateOnProbeWifi();
}

void AutoJoin::setTCPConnected(bool tcpConnected) {
    tcpConnected_ = tcpConnected;
    updateOnProbeWifi();
}

void AutoJoin::updateOnProbeWifi() {
    // Where the name cannot be read, a TCP connection counts as proof of the right network. With
    // canReadSSID_ true, only equal names do.
    const bool matching = (!canReadSSID_ && tcpConnected_) || ssid_ == currentNetwork_;
    const bool onProbeWifi = wifiDirect_ && matching;
    // Signals changes only; a repeated value would fire the machine's transitions again.
    if (onProbeWifi != onProbeWifi_) {
        onProbeWifi_ = onProbeWifi;
        emit onProbeWifiChanged(onProbeWifi_);
    }
}

bool AutoJoin::canAutoJoin() const {
    return !ssid_.isEmpty() && !password_.isEmpty() && canReadSSID_ && supported();
}

bool AutoJoin::supported() const {
    return service_ && service_->isSupported();
}

void AutoJoin::startJoin() {
    // Ends an earlier attempt before a new one, which matters on a retry. The service is present
    // here, because this state is reached only after canAutoJoin() held.
    service_->cancel();
    copyPassword();
    service_->join(ssid_, password_,
                   WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue_), this,
                                    [](AutoJoin* self, system::AutoConnectResult result) {
                                        // A cancelled join reports false like a failed one and
                                        // leads to autoJoinFailed; userCancelled follows as an
                                        // additional signal.
                                        emit self->autoJoinComplete(
                                            result == system::AutoConnectResult::succeeded);
                                        if (result == system::AutoConnectResult::cancelled) {
                                            QOV_LOG(warn) << "User cancelled WiFi auto-connect to "
                                                          << self->ssid_.toStdString();
                                            emit self->userCancelled();
                                        }
                                    }));
}

void AutoJoin::copyPassword() {
    QClipboard* clipboard = wifi::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    // Not deleted here, because the clipboard takes ownership in setMimeData.
    auto* data = new QMimeData;
    data->setText(password_);
    // Clipboard managers keep no history of text marked so.
    data->setData("x-kde-passwordManagerHint", "secret");
    clipboard->setMimeData(data, QClipboard::Clipboard);
    // Remembered so that clearPassword can tell this text from something copied later.
    copied_ = password_;
}

void AutoJoin::clearPassword() {
    QClipboard* clipboard = wifi::clipboard();
    if (clipboard == nullptr || copied_.isEmpty()) {
        return;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // Clears only what is still the copied password; if the user has copied something else since,
    // that stays. The remembered text is dropped in both cases, so a second call does nothing.
    if (data != nullptr && data->hasText() && data->text() == copied_) {
        clipboard->clear(QClipboard::Clipboard);
    }
    copied_.clear();
}

} // namespace qov::wifi

#include "moc_AutoJoin.cpp"
