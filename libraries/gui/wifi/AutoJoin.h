#pragma once

// Brings the phone onto the scanner's Wi-Fi Direct network: asks the join service, waits
// for the phone to arrive, and falls back to a manual join helped by the password on the
// clipboard.

#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/system/IAutoJoin.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

namespace qov::wifi {

class AutoJoin : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onProbeWifi READ onProbeWifi NOTIFY onProbeWifiChanged)
public:
    AutoJoin(const PropertyQt<QString, long>& currentNetwork,
             const PropertyQt<bool>& scanningActive, const PropertyQt<bool>& downloadingWorklists,
             const PropertyQt<bool>& canReadSSID, const PropertyQt<bool>& tcpConnected,
             std::unique_ptr<system::IAutoJoin> service, std::shared_ptr<const FunctionQueue> queue,
             QObject* parent = nullptr,
             std::chrono::milliseconds joinTimeout = std::chrono::milliseconds(10000));
    /// Takes the password off the clipboard if it is still there.
    ~AutoJoin() override;

    bool onProbeWifi() const { return onProbeWifi_; }
    bool wifiDirect() const { return wifiDirect_; }
    bool waitingForWorklists() const { return waitingForWorklists_; }
    bool manualConnectionNeeded() const { return manualConnectionNeeded_; }
    bool autoConnectInProgress() const { return autoConnectInProgress_; }
    bool autoConnectFailed() const { return autoConnectFailed_; }

signals:
    void connectionStarted();
    void userCancelled();
    void workflowLoaded();
    void uploadStarted();
    void clearConnection();
    void retryAutoJoin();
    void stopWaitingForWorklists();
    void wifiDirectChanged(bool wifiDirect);
    void onProbeWifiChanged(bool onProbeWifi);
    void waitingForWorklistsChanged(bool waitingForWorklists);
    void manualConnectionNeededChanged(bool manualConnectionNeeded);
    void autoConnectInProgressChanged(bool autoConnectInProgress);
    void autoConnectFailedChanged(bool autoConnectFailed);
    void autoJoinComplete(bool succeeded);

public slots:
    void setProbeNetwork(QString ssid, QString password, bool wifiDirect);
    void disconnectScannerWiFi();
    void setCurrentNetwork(QString currentNetwork, std::int64_t networkID);
    void setScanningActive(bool scanningActive);
    void setDownloadingWorklists(bool downloadingWorklists);
    void setCanReadSSID(bool canReadSSID);
    void setTCPConnected(bool tcpConnected);

private:
    void buildMachine(const PropertyQt<bool>& scanningActive,
                      const PropertyQt<bool>& downloadingWorklists,
                      std::chrono::milliseconds joinTimeout);
    void updateOnProbeWifi();
    bool canAutoJoin() const;
    /// A missing service counts as one that cannot join.
    bool supported() const;
    void startJoin();
    void copyPassword();
    void clearPassword();

    QString ssid_;
    QString password_;
    QString currentNetwork_;
    bool onProbeWifi_ = false;
    bool wifiDirect_ = false;
    bool waitingForWorklists_ = false;
    bool manualConnectionNeeded_ = false;
    bool autoConnectInProgress_ = false;
    bool autoConnectFailed_ = false;
    bool scanningActive_;
    bool downloadingWorklists_;
    bool canReadSSID_;
    bool tcpConnected_;
    /// The text this object last put on the clipboard.
    QString copied_;
    std::unique_ptr<system::IAutoJoin> service_;
    std::shared_ptr<const FunctionQueue> queue_;
};

} // namespace qov::wifi
