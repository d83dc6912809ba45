/*
 * Runs a state machine that asks for worklist downloads by signal and moves on by what is reported
 * back. The server list and the institution decide between noWorklistsServers and
 * hasWorklistsServers; inside the latter, startDownload emits downloadWorklists, a finished query
 * leads to waitForRetry, and a matching success to downloadedWorklists, until the refresh time or
 * a settings change. The setters store values and emit signals, and these signals, with the
 * timeouts, move the machine.
 */
#include "gui/dicom/EnsureWorklists.h"

#include "core/qt/SignalValueTransition.h"
#include "core/qt/StateMachine.h"

#include <QCoreApplication>
#include <QState>
#include <QStateMachine>

namespace qov::dicom {

#define QOV_STATE(parent, name) statemachine::makeState(parent, #name, __FILE__, __LINE__, __func__)

EnsureWorklists::EnsureWorklists(PropertyQt<cloud::DicomServersPtr>& servers,
                                 PropertyQt<cloud::MaybeID>& institutionID, QObject* parent,
                                 WorklistIntervals intervals)
    : QObject(parent), servers_(servers.get()), institutionID_(institutionID.get()),
      machine_(new QStateMachine(this)) {
    cloud::registerCloudTypes();
    // The request and success signals carry the institution under this name.
    static const int int32Type = qRegisterMetaType<std::int32_t>("std::int32_t");
    (void)int32Type;
    // Set without a signal and before the machine starts, since checkHasWorklists reads this
    // member on entry to pick the first branch.
    hasWorklists_ = computeHasWorklists();
    servers.connectByName(this, "setDicomServers");
    institutionID.connectByName(this, "setInstitutionID");

    QState* checkHasWorklists = QOV_STATE(machine_, checkHasWorklists);
    QState* noWorklistsServers = QOV_STATE(machine_, noWorklistsServers);
    QState* hasWorklistsServers = QOV_STATE(machine_, hasWorklistsServers);
    downloading_ = QOV_STATE(hasWorklistsServers, downloadingWorklists);
    QState* downloadedWorklists = QOV_STATE(hasWorklistsServers, downloadedWorklists);
    QState* startDownload = QOV_STATE(downloading_, startDownload);
    QState* waitForRetry = QOV_STATE(downloading_, waitForRetry);
    machine_->setInitialState(checkHasWorklists);
    hasWorklistsServers->setInitialState(downloading_);
    downloading_->setInitialState(startDownload);

    new statemachine::AutoTransition(checkHasWorklists, noWorklistsServers);
    new statemachine::AutoTransition(checkHasWorklists, hasWorklistsServers);
    connect(checkHasWorklists, &QState::entered, this, [=] {
        // The event names its source and target, so that of the two AutoTransitions just the
        // matching one is taken.
        machine_->postEvent(new statemachine::AutoEvent(
            checkHasWorklists, hasWorklists_ ? hasWorklistsServers : noWorklistsServers));
    });
    statemachine::when(this, &EnsureWorklists::hasWorklistsChanged, true, noWorklistsServers,
                       hasWorklistsServers);
    statemachine::when(this, &EnsureWorklists::hasWorklistsChanged, false, hasWorklistsServers,
                       noWorklistsServers);
    // Set on the parent state, so a success counts in startDownload and waitForRetry alike: when
    // setQuerying(false) arrives before the success, the machine is already waiting to retry and
    // still reaches downloadedWorklists.
    downloading_->addTransition(this, &EnsureWorklists::downloadSucceeded, downloadedWorklists);
    // The machine reacts to settingsChanged only in this state. A change during a download makes
    // that download's success stale, and the next request, after the retry wait, carries the new
    // settings.
    downloadedWorklists->addTransition(this, &EnsureWorklists::settingsChanged, downloading_);
    statemachine::timeout(downloadedWorklists, downloading_, intervals.refreshMs);
    startDownload->addTransition(this, &EnsureWorklists::queryFinished, waitForRetry);
    statemachine::timeout(waitForRetry, startDownload, intervals.retryMs);
    connect(startDownload, &QState::entered, this, &EnsureWorklists::startDownload);

    // The machine enters its first state from the event loop, so an owner can still connect to
    // downloadWorklists after construction and miss no request.
    machine_->start();
}

#undef QOV_STATE

// The flag stays true through retries, as moves between startDownload and waitForRetry do not
// leave their parent state.
PropertyQt<bool> EnsureWorklists::isDownloading() const {
    return PropertyQt<bool>(
        SignalRef{downloading_, QMetaMethod::fromSignal(&QState::activeChanged)},
        downloading_->active());
}

bool EnsureWorklists::computeHasWorklists() const {
    if (!institutionID_ || !servers_) {
        return false;
    }
    for (const auto& server : *servers_) {
        if (server.institution == *institutionID_ && server.server_type == "worklist") {
            return true;
        }
    }
    return false;
}

void EnsureWorklists::updateHasWorklists() {
    const bool has = computeHasWorklists();
    if (has != hasWorklists_) {
        // Stored before the signal, so that a receiver calling hasWorklists() sees the new value.
        hasWorklists_ = has;
        emit hasWorklistsChanged(has);
    }
}

void EnsureWorklists::startDownload() {
    if (institutionID_) {
        emit downloadWorklists(*institutionID_, todayOnly_, usModalityOnly_);
    } else {
        emit settingsChanged();
    }
}

void EnsureWorklists::setTodayOnly(bool todayOnly) {
    if (todayOnly_ != todayOnly) {
        todayOnly_ = todayOnly;
        emit settingsChanged();
    }
}

void EnsureWorklists::setUsModalityOnly(bool usModalityOnly) {
    if (usModalityOnly_ != usModalityOnly) {
        usModalityOnly_ = usModalityOnly;
        emit settingsChanged();
    }
}

void EnsureWorklists::setQuerying(bool querying) {
    if (!querying) {
        emit queryFinished();
    }
}

void EnsureWorklists::setDicomServers(cloud::DicomServersPtr dicomServers) {
    if (dicomServers == servers_) {
        return;
    }
    servers_ = std::move(dicomServers);
    updateHasWorklists();
}

void EnsureWorklists::setInstitutionID(cloud::MaybeID institutionID) {
    if (institutionID == institutionID_) {
        return;
    }
    institutionID_ = institutionID;
    updateHasWorklists();
    // Going from institution 3 to 4, both with a worklist server, emits no hasWorklistsChanged;
    // this signal is then what starts the new download.
    emit settingsChanged();
}

void EnsureWorklists::onDownloadSucceeded(std::int32_t institutionID, bool todayOnly,
                                          bool usModalityOnly) {
    // If a download was asked for with todayOnly false and the setting has since become true, the
    // late answer still carries false and is dropped, so the old list does not pass as fresh.
    if (institutionID_ && *institutionID_ == institutionID && todayOnly == todayOnly_ &&
        usModalityOnly == usModalityOnly_) {
        emit downloadSucceeded();
    }
}

} // namespace qov::dicom

#include "moc_EnsureWorklists.cpp"
