/*
 * Joins the found casts to the app: slots take in scan results, network changes and firmware
 * decisions, and signals pass them on or report back. The private fields keep the latest state, so
 * that a cast found later can be given it too.
 */
#pragma once

#include "core/crypto/AppSSL.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/Network.h"
#include "gui/bluetooth/cast/CastTexts.h"
#include "gui/peripheral/Peripheral.h"

#include <QUrl>

namespace qov::bluetooth {
class QuorvelCast;
class Stack;
} // namespace qov::bluetooth

namespace qov::peripheral {

/// The cast devices: each found one gets its device, the scanner's network to follow and
/// the phone's network for firmware downloads; routes the cast firmware check.
class Cast : public Peripheral {
    Q_OBJECT

public:
    Cast(const PropertyQt<bool>& autoConnect, const QString& knownId, QObject* parent = nullptr,
         std::shared_ptr<bluetooth::Stack> stack = {},
         bluetooth::DeviceIntervals intervals = bluetooth::DeviceIntervals());
    ~Cast() override;

    bool wifiPasswordNeeded() const { return wifiPasswordNeeded_; }
    bool updateWifiAvailable() const { return updateWifiAvailable_; }
    const probe::Network& listenNetwork() const { return listenNetwork_; }
    // Null if the id is unknown or the device is of another type. The device list owns the result,
    // so callers must not delete it.
    bluetooth::QuorvelCast* cast(const QString& id) const;

    Q_INVOKABLE void ssidPassword(QString password);

signals:
    void ssl(std::shared_ptr<const qov::AppSSL> ssl);
    void listenNetworkChanged(probe::Network network);
    void wifiPasswordNeededChanged(bool wifiPasswordNeeded);
    void wifiForUpdate(QString ssid, QString password = QString());
    void castFirmwareKnown(QString id, qov::cast::Versions versions);
    void castDisconnected(QString id);
    void needOnlineToUpdate();

public slots:
    void onFound(QBluetoothDeviceInfo nfo, bluetooth::AdvInfo ai) override;
    void onSsl(std::shared_ptr<const qov::AppSSL> ssl);
    void onProbeNetworkChanged(probe::Network network, probe::ConnectFor connectFor);
    void onWifiNetworkChanged(QString ssid);
    void onCastFirmwareCompatible(QString id);
    void onCastUpdateRequest(QString id, QUrl url, QString md5);
    void onCastUpdateDenied(QString id);

private:
    bluetooth::QuorvelCast* castOrWarn(const QString& id) const;
    void setWifiPasswordNeeded(bool needed);

    // Null until onSsl() is called with a value; new devices are constructed with it.
    std::shared_ptr<const AppSSL> ssl_;
    std::shared_ptr<bluetooth::Stack> stack_;
    bluetooth::DeviceIntervals intervals_;
    // Empty when there is no Wi-Fi network, and updateWifiAvailable_ is then false.
    QString currentSsid_;
    // The network as reported, without a password entered later.
    probe::Network listenNetwork_;
    bool wifiPasswordNeeded_ = false;
    // False while the current network is the scanner's own direct group.
    bool updateWifiAvailable_ = false;
};

} // namespace qov::peripheral
