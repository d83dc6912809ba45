#pragma once

// Decides, each time a cast device reports its versions, whether it fits the scanner
// software this application carries and the newest cast firmware: compatible at once, an
// update that needs the Internet, or an update the user is asked for.

#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/cast/CastTexts.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

class QStateMachine;

namespace qov::model {

class CastFirmware : public QObject {
    Q_OBJECT

public:
    /// `retry` is how long an unanswered request for the version or the update information
    /// waits before it is made again.
    CastFirmware(const PropertyQt<bool>& isOnline, QObject* parent = nullptr,
                 std::chrono::milliseconds retry = std::chrono::milliseconds(5000));
    ~CastFirmware() override;

    bool askForUpdate() const { return askForUpdate_; }

public slots:
    void checkCastFirmware(const QString& id, const qov::cast::Versions& versions);
    void onCastVersion(const QString& version);
    void onUpdateInfo(const QUrl& url, const QString& md5);
    void onCastDisconnected(const QString& id);

signals:
    void askForUpdateChanged(bool askForUpdate);
    void needOnlineToUpdate();
    void userConfirmedUpdate();
    void userRejectedUpdate();
    void versionRequest();
    void updateInfoRequest();
    void castFirmwareCompatible(const QString& id);
    void updateCast(const QString& id, const QUrl& url, const QString& md5);
    void updateDenied(const QString& id);
    void online(bool isOnline);
    void haveVersion(const QString& version);
    void receivedUpdateInfo();
    void firmwareMatches();
    void updateNeeded();

private slots:
    void setIsOnline(bool isOnline);
    void setAskForUpdate(bool askForUpdate);

private:
    void buildMachine(std::chrono::milliseconds retry);
    bool scannerSoftwareMatches() const;
    bool castVersionMatches() const;
    void decideOffline();
    /// Stops the machine; then starts it from its initial state when `start` is true.
    void restart(bool start);

    bool askForUpdate_ = false;
    bool isOnline_;
    QStateMachine* machine_;
    bool machineActive_ = false;
    bool pendingStart_ = false;
    QString expectedCastVersion_;
    QString id_;
    cast::Versions versions_;
    QUrl url_;
    QString md5_;
};

} // namespace qov::model
