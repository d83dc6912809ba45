/*
 * Declares a cast device as a SecureComm that adds a handshake state, a mode and the data read
 * from the cast. The state advances as packets arrive and is announced by newState, while the mode
 * is chosen by the owner and decides which network slot reacts. When a slot lacks a usable
 * password it emits passwordNeeded, and the owner can call again with one.
 */
#pragma once

#include "gui/bluetooth/cast/CastTexts.h"
#include "gui/bluetooth/command/SecureComm.h"

#include <QStringList>
#include <QUrl>

namespace qov::bluetooth {

enum class CastState : int {
    disconnected = 0,
    ready = 2,
    handshaking = 3,
    handshakeComplete = 4,
};

/// A cast device over BLE: runs the secure handshake, reports its firmware versions and
/// known networks, and receives the network of the scanner it follows or of a firmware
/// update.
class QuorvelCast : public SecureComm {
    Q_OBJECT

public:
    // With updating only onFwUpdateNetwork acts, with listening only onListenNetwork, and with
    // none neither does.
    enum Mode : int { none = 0, updating = 1, listening = 2 };

    QuorvelCast(std::shared_ptr<const AppSSL> ssl, const QBluetoothDeviceInfo& info,
                QObject* parent, std::shared_ptr<Stack> stack = {},
                DeviceIntervals intervals = DeviceIntervals());
    ~QuorvelCast() override;

    CastState castState() const { return castState_; }
    int mode() const { return mode_; }
    const QStringList& knownNetworks() const { return knownNetworks_; }
    const cast::Versions& versions() const { return versions_; }
    const cast::UpdateNetwork& updateInfo() const { return updateInfo_; }

    void servicesReady() override;
    bool canExchangeData() override;

    bool initiateHandshake();
    bool wipeWifi();
    bool sendFwUpdateInfo(const QString& text);
    bool getKnownNetworks();
    bool getFirmwareVersions();
    bool isKnownNetwork(const QString& ssid) const;
    void setUpdateInfo(const QUrl& url, const QString& md5);
    void setListening() { mode_ = listening; }
    bool isListening() const { return mode_ == listening; }
    void setState(CastState state);

signals:
    void deviceReady(QString id, short rssi);
    void newState(QString id, qov::bluetooth::CastState state);
    void passwordNeeded(QString ssid);

public slots:
    void onService(const QBluetoothUuid& uuid) override;
    void onData(const QByteArray& bytes) override;
    void onDisconnected() override;
    void onListenNetwork(probe::Network network);
    void onFwUpdateNetwork(QString ssid, QString password);
    // For a network the cast already knows: the empty password is accepted only then, and
    // otherwise leads to passwordNeeded.
    void onFwUpdateNetwork(QString ssid) { onFwUpdateNetwork(ssid, QString()); }

private:
    void handlePacket();
    /// 8 to 63 characters, or none for a network the cast knows.
    bool passwordUsable(const QString& ssid, const QString& password) const;

    CastState castState_ = CastState::disconnected;
    int mode_ = none;
    // The last list decrypted successfully; a disconnect does not clear it.
    QStringList knownNetworks_;
    cast::Versions versions_;
    cast::UpdateNetwork updateInfo_;
};

} // namespace qov::bluetooth

// Has to stand outside the namespace with the full type name, as Qt specialises a global template
// here.
Q_DECLARE_METATYPE(qov::bluetooth::CastState)
