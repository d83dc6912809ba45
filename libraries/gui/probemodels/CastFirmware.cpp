/*
 * Compares the versions a cast device reports with the embedded scanner software and the expected
 * cast version. checkCastFirmware() answers at once when both fit; otherwise it starts a state
 * machine that asks for the expected version and then for update information, or decides from what
 * is known when offline. Requests leave as signals, and answers return through onCastVersion() and
 * onUpdateInfo(), which store their values before they signal the machine. The id and versions of
 * the latest check are shared by all outcomes.
 */
#include "gui/probemodels/CastFirmware.h"

#include "core/log/Log.h"
#include "core/qt/SignalValueTransition.h"
#include "core/qt/StateMachine.h"
#include "core/util/BootImages.h"
#include "core/util/BootMd5.h"

#include <QState>
#include <QStateMachine>

#include <exception>

namespace qov::model {

namespace {

// A macro, so that __FILE__ and __LINE__ give the place where each state is made.
#define QOV_CAST_STATE(parent, name)                                                               \
    statemachine::makeState(parent, name, __FILE__, __LINE__, "CastFirmware")

const QString ignoreMarker = QStringLiteral("QOV-IGNORE-VERSION");

// A package that cannot be read stands as "?", which no cast reports.
QString embeddedOrUnknown(version::ArchType arch) {
    try {
        return version::embeddedVersion(arch);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Unable to read the embedded scanner software version: " << e.what();
        return QStringLiteral("?");
    }
}

} // namespace

// The online state is copied first and then followed through the connection. The machine is only
// built here; the first check that finds a difference starts it.
CastFirmware::CastFirmware(const PropertyQt<bool>& isOnline, QObject* parent,
                           std::chrono::milliseconds retry)
    : QObject(parent), isOnline_(isOnline.get()), machine_(new QStateMachine(this)) {
    isOnline.connectByName(this, "setIsOnline", {"bool"});
    buildMachine(retry);
    // Stopping takes effect in the event loop; a start asked meanwhile waits for it.
    connect(machine_, &QStateMachine::stopped, this, [this] {
        machineActive_ = false;
        if (pendingStart_) {
            restart(true);
        }
    });
}

void CastFirmware::restart(bool start) {
    pendingStart_ = start;
    // machineActive_ stays true until the machine reports that it has stopped, so calls made in
    // between only overwrite pendingStart_. The last one wins: restart(true) followed by
    // restart(false) leaves the machine stopped.
    if (machineActive_) {
        machine_->stop();
    } else if (start) {
        pendingStart_ = false;
        machineActive_ = true;
        machine_->start();
    }
}

CastFirmware::~CastFirmware() = default;

// The states are built once and reused by each start. Transitions set on a parent state apply in
// all of its children, which is how a lost connection or an arriving answer is handled in the
// middle of a request or after its timeout.
void CastFirmware::buildMachine(std::chrono::milliseconds retry) {
    using statemachine::AutoEvent;
    using statemachine::AutoTransition;
    const int retryMs = static_cast<int>(retry.count());

    QState* checkingWifi = QOV_CAST_STATE(machine_, "checkingWifi");
    QState* offline = QOV_CAST_STATE(machine_, "offline");
    QState* checkingVersion = QOV_CAST_STATE(machine_, "checkingVersion");
    QState* gettingVersion = QOV_CAST_STATE(checkingVersion, "gettingVersion");
    QState* matchingVersion = QOV_CAST_STATE(checkingVersion, "matchingVersion");
    QState* timedOutVersion = QOV_CAST_STATE(checkingVersion, "timedOutWaitingForVersion");
    QState* gettingUpdateInfo = QOV_CAST_STATE(machine_, "gettingUpdateInfo");
    QState* requestingUrl = QOV_CAST_STATE(gettingUpdateInfo, "requestingUrl");
    QState* timedOutUrl = QOV_CAST_STATE(gettingUpdateInfo, "timedOutWaitingForUrl");
    QState* waitingForUser = QOV_CAST_STATE(machine_, "waitingForUserResponse");
    QState* versionsMatched = QOV_CAST_STATE(machine_, "versionsMatched");
    QState* confirmed = QOV_CAST_STATE(machine_, "userConfirmedUpdate");
    QState* rejected = QOV_CAST_STATE(machine_, "userRejectedUpdate");
    machine_->setInitialState(checkingWifi);
    checkingVersion->setInitialState(gettingVersion);
    gettingUpdateInfo->setInitialState(requestingUrl);

    // The transitions react to the signal, not to the stored value, so the value is sent again on
    // entry to pick the branch.
    connect(checkingWifi, &QState::entered, this, [this] { emit online(isOnline_); });
    statemachine::when(this, &CastFirmware::online, true, checkingWifi, checkingVersion);
    statemachine::when(this, &CastFirmware::online, false, checkingWifi, offline);

    connect(offline, &QState::entered, this, &CastFirmware::decideOffline);
    // Coming online runs the whole version check, even if decideOffline() has already reported the
    // device as compatible.
    statemachine::when(this, &CastFirmware::online, true, offline, checkingVersion);

    statemachine::when(this, &CastFirmware::online, false, checkingVersion, offline);
    // Both signals are emitted by matchingVersion; the transitions on its parent carry the result
    // out of the version check.
    checkingVersion->addTransition(this, &CastFirmware::firmwareMatches, versionsMatched);
    checkingVersion->addTransition(this, &CastFirmware::updateNeeded, gettingUpdateInfo);

    connect(gettingVersion, &QState::entered, this, [this] {
        // A version already known is replayed as if it had just arrived, so a restarted check
        // makes no new request.
        if (!expectedCastVersion_.isEmpty()) {
            emit haveVersion(expectedCastVersion_);
        } else {
            emit versionRequest();
        }
    });
    gettingVersion->addTransition(this, &CastFirmware::haveVersion, matchingVersion);
    statemachine::timeout(gettingVersion, timedOutVersion, retryMs);

    connect(matchingVersion, &QState::entered, this, [this] {
        if (scannerSoftwareMatches() && castVersionMatches()) {
            emit firmwareMatches();
        } else {
            emit updateNeeded();
        }
    });

    connect(timedOutVersion, &QState::entered, this, [this, timedOutVersion, gettingVersion] {
        if (scannerSoftwareMatches()) {
            QOV_LOG(warn) << "Timed out waiting for cast version. Assuming compatibility "
                             "and retrying.";
            // This is repeated at each timeout while no version arrives, so receivers must cope
            // with getting it more than once for the same id.
            emit castFirmwareCompatible(id_);
        } else {
            QOV_LOG(warn) << "Timed out waiting for cast version. Retrying.";
        }
        // The event names the same pair of states as the AutoTransition made below. Entering
        // gettingVersion again repeats the request, so with the default retry it goes out about
        // every 5000 ms.
        machine_->postEvent(new AutoEvent(timedOutVersion, gettingVersion));
    });
    timedOutVersion->addTransition(this, &CastFirmware::haveVersion, matchingVersion);
    new AutoTransition(timedOutVersion, gettingVersion);

    statemachine::when(this, &CastFirmware::online, false, gettingUpdateInfo, offline);
    // Set on the parent, so information that arrives just after a timeout is accepted too.
    gettingUpdateInfo->addTransition(this, &CastFirmware::receivedUpdateInfo, waitingForUser);
    connect(requestingUrl, &QState::entered, this, [this] { emit updateInfoRequest(); });
    statemachine::timeout(requestingUrl, timedOutUrl, retryMs);
    connect(timedOutUrl, &QState::entered, this, [this, timedOutUrl, requestingUrl] {
        if (scannerSoftwareMatches()) {
            QOV_LOG(warn) << "Timed out waiting for cast update info. Assuming compatibility and "
                             "retrying.";
            emit castFirmwareCompatible(id_);
        } else {
            QOV_LOG(warn) << "Timed out waiting for cast update info. Retrying.";
        }
        // Works like the version retry: entering requestingUrl again sends the request once more.
        machine_->postEvent(new AutoEvent(timedOutUrl, requestingUrl));
    });
    new AutoTransition(timedOutUrl, requestingUrl);

    // activeChanged reports both entry and exit, so the question is withdrawn when the connection
    // is lost as well as when the user answers.
    connect(waitingForUser, &QState::activeChanged, this, &CastFirmware::setAskForUpdate);
    statemachine::when(this, &CastFirmware::online, false, waitingForUser, offline);
    waitingForUser->addTransition(this, &CastFirmware::userConfirmedUpdate, confirmed);
    waitingForUser->addTransition(this, &CastFirmware::userRejectedUpdate, rejected);

    connect(versionsMatched, &QState::entered, this, [this] { emit castFirmwareCompatible(id_); });
    // The machine gets here only by way of receivedUpdateInfo, which onUpdateInfo() emits after it
    // has stored a checked url_ and md5_.
    connect(confirmed, &QState::entered, this, [this] { emit updateCast(id_, url_, md5_); });
    connect(rejected, &QState::entered, this, [this] {
        // Declining the update does not shut out a device whose scanner software fits; it is
        // reported as compatible before the denial is sent.
        if (scannerSoftwareMatches()) {
            emit castFirmwareCompatible(id_);
        }
        emit updateDenied(id_);
    });
}

bool CastFirmware::scannerSoftwareMatches() const {
    // Both versions must carry the marker. If only one does, the comparisons below apply to both.
    if (versions_.probe32Version == ignoreMarker && versions_.probe64Version == ignoreMarker) {
        QOV_LOG(info) << "Ignoring probe versions, assuming compatibility.";
        return true;
    }
    // With neither MD5 available there is nothing to compare with, so the device is accepted. One
    // of the two is enough to go on to the comparison.
    if (version::readBootMd5(version::ArchType::bit32).isEmpty() &&
        version::readBootMd5(version::ArchType::bit64).isEmpty()) {
        QOV_LOG(warn) << "Probe firmware version not available, assuming compatibility.";
        return true;
    }
    return versions_.probe32Version == embeddedOrUnknown(version::ArchType::bit32) &&
           versions_.probe64Version == embeddedOrUnknown(version::ArchType::bit64);
}

bool CastFirmware::castVersionMatches() const {
    if (versions_.castVersion == ignoreMarker) {
        QOV_LOG(info) << "Ignoring cast version, assuming compatibility.";
        return true;
    }
    // Until onCastVersion() has delivered a version the expected one is empty, so a device that
    // reports a real version does not match and the machine has to ask.
    return expectedCastVersion_ == versions_.castVersion;
}

// The scanner software decides. If it differs, the device is not reported as compatible; if only
// the cast version differs, the user is told to go online and the device is still reported as
// compatible. An unknown expected version leads to a warning in the log alone.
void CastFirmware::decideOffline() {
    if (!scannerSoftwareMatches()) {
        emit needOnlineToUpdate();
        return;
    }
    if (expectedCastVersion_.isEmpty()) {
        QOV_LOG(warn) << "Could not fully verify cast compatibility as the expected cast "
                         "version is not available";
    } else if (!castVersionMatches()) {
        emit needOnlineToUpdate();
    }
    emit castFirmwareCompatible(id_);
}

void CastFirmware::checkCastFirmware(const QString& id, const cast::Versions& versions) {
    // Stored before anything else, because the comparisons and the machine's states read these
    // members.
    id_ = id;
    versions_ = versions;
    if (scannerSoftwareMatches() && castVersionMatches()) {
        // Ends a run left from an earlier check, so that it makes no more requests or prompts.
        restart(false);
        emit castFirmwareCompatible(id_);
        return;
    }
    restart(true);
}

void CastFirmware::onCastVersion(const QString& version) {
    if (version == expectedCastVersion_) {
        return;
    }
    // Stored before the signal, since matchingVersion compares against this member. Outside the
    // version check the signal moves nothing, but the value is kept for the next check.
    expectedCastVersion_ = version;
    emit haveVersion(version);
}

void CastFirmware::onUpdateInfo(const QUrl& url, const QString& md5) {
    // Only a download that may be handed on is kept: https with a host and an MD5 of 32
    // hexadecimal digits.
    if (!cast::isValidUpdateSource(url.toString(), md5)) {
        // Nothing is stored or signalled for a rejected answer, so a machine waiting for it runs
        // into its timeout and asks again.
        QOV_LOG(error) << "Received invalid update info, url: " << url.toString().toStdString()
                       << " md5: " << md5.toStdString();
        return;
    }
    url_ = url;
    md5_ = md5;
    emit receivedUpdateInfo();
}

void CastFirmware::onCastDisconnected(const QString& id) {
    // Another device's disconnect must not stop the check that is running for this one.
    if (id == id_) {
        restart(false);
    }
}

void CastFirmware::setIsOnline(bool isOnline) {
    if (isOnline_ == isOnline) {
        return;
    }
    isOnline_ = isOnline;
    emit online(isOnline);
}

void CastFirmware::setAskForUpdate(bool askForUpdate) {
    if (askForUpdate_ == askForUpdate) {
        return;
    }
    askForUpdate_ = askForUpdate;
    emit askForUpdateChanged(askForUpdate);
}

} // namespace qov::model

#include "moc_CastFirmware.cpp"
