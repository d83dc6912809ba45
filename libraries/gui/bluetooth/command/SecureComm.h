#pragma once

#include "core/comm/BleFramer.h"
#include "core/enums/types/BluetoothEnums.h"
#include "gui/bluetooth/devices/Device.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qov {
class AppSSL;
}

namespace qov::bluetooth {

/// The BLE device commanded over the data exchange service: packets built and written,
/// received bytes framed, the channel key received under the application's RSA key, and
/// payloads that need it sent and read AES-128-CTR encrypted. The channel authenticates
/// no peer and protects no integrity: that is the firmware's protocol.
class SecureComm : public Device {
    Q_OBJECT

public:
    SecureComm(std::shared_ptr<const AppSSL> ssl, const QBluetoothDeviceInfo& info, QObject* parent,
               std::shared_ptr<Stack> stack = {}, DeviceIntervals intervals = DeviceIntervals());
    ~SecureComm() override;

    /// A new message to the data exchange service; false, logged, when the device is not
    /// ready or has no such service.
    virtual bool write(const QByteArray& bytes);
    /// The handshake allows commands.
    virtual bool canExchangeData() = 0;

    bool sendCommand(comm::BleCmd cmd, comm::BleInfo info,
                     const std::vector<std::uint8_t>& payload = {});
    bool sendCommand(comm::BleCmd cmd, comm::BleInfo info, const std::string& payload);
    /// Writes the packet last built in the transmit framer, unchanged.
    bool writeCommand();

    /// 8-byte nonce, 8 zero bytes, then the ciphertext; empty on failure.
    std::string encrypt(const std::string& plain);
    /// The plaintext of the last received packet's payload; nothing on failure.
    std::optional<std::string> decrypt();

    bool receiveAesKey();
    bool sendPublicKey();
    bool sendPublicKeyHash();
    bool resetHandshake();
    bool sendNetwork(const QString& network);
    bool setPacketSize(std::uint16_t size);
    bool setLocalPacketSize(std::uint16_t size);

    const std::shared_ptr<const AppSSL>& identity() const { return ssl_; }
    bool hasAesKey() const { return !aesKey_.empty(); }

signals:
    void handshake(QString id, HandshakeMsg msg, QString str = QString());
    void error(QString id, HandshakeError err);
    void networkInfo(QString id, QString network);

public slots:
    /// Spelled as the identity manager's signal, so that the two connect by name.
    void onSsl(std::shared_ptr<const qov::AppSSL> ssl);
    virtual void onData(const QByteArray& bytes) = 0;
    void onDisconnected() override;

protected:
    /// The payload of the last received packet.
    std::string rxPayload() const;
    /// Feeds one received byte; true when it completes a packet that fits the framer. A
    /// longer one is dropped with an error log line rather than acted on cut short.
    bool completesPacket(std::uint8_t byte);

    comm::BleFramer rxFramer;
    comm::BleFramer txFramer;

private:
    void clearAesKey();

    std::shared_ptr<const AppSSL> ssl_;
    std::string aesKey_;
};

} // namespace qov::bluetooth
