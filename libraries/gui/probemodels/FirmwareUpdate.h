#pragma once

// Keeps the controlled scanner's software equal to the boot image the application carries:
// on each TCP link the scanner is asked whether it needs the build that fits its hardware;
// after the user's consent the package is written to the scanner, which then reboots.

#include "core/comm/Error.h"
#include "core/enums/types/CommEnums.h"
#include "core/qt/PropertyQt.h"
#include "core/util/Architecture.h"

#include <QObject>
#include <QString>

#include <boost/optional/optional.hpp>

#include <chrono>
#include <memory>

class QState;
class QStateMachine;

namespace qov {
class Core;
class FunctionQueue;
} // namespace qov

namespace qov::model {

class FirmwareUpdate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)
    Q_PROPERTY(int progressPercent READ progressPercent NOTIFY progressPercentChanged)

public:
    /// `retry` is the wait after a failure before the procedure starts again.
    FirmwareUpdate(Core& core, std::shared_ptr<FunctionQueue> queue,
                   const PropertyQt<bool>& isDeveloper, const PropertyQt<bool>& tcpConnected,
                   QObject* parent = nullptr,
                   std::chrono::milliseconds retry = std::chrono::milliseconds(2000));
    ~FirmwareUpdate() override;

    bool uploading() const { return uploading_; }
    int progressPercent() const { return progressPercent_; }
    bool askForUpdate() const { return askForUpdate_; }
    bool lowBattery() const { return lowBattery_; }
    bool firmwareRejected() const { return firmwareRejected_; }
    bool probeUpToDate() const { return probeUpToDate_.get(); }

    Q_INVOKABLE void userConfirmedUpdate();

public slots:
    void onFirmwareVersionChanged(const QString& probeVersion);
    void onHardwareVersionChanged(const QString& hardwareVersion);
    void onFWUpdateRequest();
    void onSWConfirmedUpdate();
    void onPowerOffProbe();

signals:
    void askForUpdateChanged(bool askForUpdate);
    void lowBatteryChanged(bool lowBattery);
    void firmwareRejectedChanged(bool rejected);
    void uploadingChanged(bool uploading);
    void progressPercentChanged(int progressPercent);
    void probeUpToDateChanged(bool probeUpToDate);

    void firmwareMatched();
    void errorOccurred();
    void batteryLowResponse();
    void firmwareRejectedResponse();
    void mustBeUpdated();
    void updateAllowed();
    void updateComplete();
    void doFWUpdate();

private slots:
    void setIsDeveloper(bool isDeveloper);
    void setTcpConnected(bool connected);

private:
    void buildMachine(const PropertyQt<bool>& tcpConnected, std::chrono::milliseconds retry);
    void requestUpdate();
    void onRequestAnswer(const boost::optional<driver::Error>& error, comm::SwUpdateResp answer);
    void startTransfer();
    void onTransferDone(const boost::optional<driver::Error>& error);
    void setProgress(int percent);
    bool haveArch();
    /// A flag that follows the state's active flag and announces each change.
    void follow(QState* state, bool& flag, void (FirmwareUpdate::*signal)(bool));

    Core& core_;
    std::shared_ptr<FunctionQueue> queue_;
    bool isDeveloper_;
    /// The link as last announced; read when the machine starts.
    bool tcpConnected_;
    bool askForUpdate_ = false;
    bool lowBattery_ = false;
    bool firmwareRejected_ = false;
    bool uploading_ = false;
    int progressPercent_ = 0;
    PropertyQt<bool> probeUpToDate_;
    QString probeVersion_;
    QString hardwareVersion_;
    boost::optional<version::ArchType> arch_;
    QStateMachine* machine_;
};

/// Whether the application waits for an updated scanner to come back after its reboot.
class UpdateWait : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool waitingForReboot READ waitingForReboot NOTIFY waitingForRebootChanged)

public:
    UpdateWait(const PropertyQt<bool>& tcpConnected, const PropertyQt<int>& connectionStep,
               const PropertyQt<QString>& currentProbe, QObject* parent = nullptr);

    bool waitingForReboot() const { return waitingForReboot_; }

public slots:
    void onUpdateComplete();

signals:
    void waitingForRebootChanged(bool waitingForReboot);

private slots:
    void onTcpConnectedChanged(bool connected);
    void onProbeConnectionStepChanged(int step);
    void onCurrentProbeChanged(const QString& serial);

private:
    void clear();

    bool waitingForReboot_ = false;
    QString currentSerial_;
    QString updatedSerial_;
};

} // namespace qov::model
