/*
 * Keeps a device object for each cast found and links it by signals to the network, SSL and
 * firmware events of the app. onFound() does the wiring, and later events reach the devices
 * through it. The current SSID and the scanner's network together decide whether firmware can be
 * downloaded, and a change of either updates that flag. The firmware slots act on a single cast by
 * id and only warn when it is unknown.
 */
#include "gui/peripheral/Cast.h"

#include "core/log/Log.h"
#include "core/probe/Network.h"
#include "gui/bluetooth/cast/QuorvelCast.h"

namespace qov::peripheral {

Cast::Cast(const PropertyQt<bool>& autoConnect, const QString& knownId, QObject* parent,
           std::shared_ptr<bluetooth::Stack> stack, bluetooth::DeviceIntervals intervals)
    : Peripheral(autoConnect, knownId, parent), stack_(std::move(stack)), intervals_(intervals) {
    probe::registerNetworkType();
}

Cast::~Cast() {
    // The casts outlive this part of the object: their signals must not reach it.
    for (const auto& device : devices()) {
        device->disconnect(this);
    }
}

bluetooth::QuorvelCast* Cast::cast(const QString& id) const {
    return qobject_cast<bluetooth::QuorvelCast*>(find(id));
}

void Cast::onFound(QBluetoothDeviceInfo nfo, bluetooth::AdvInfo ai) {
    // A cast that is seen again only updates its signal strength. Connecting it a second time
    // would run each handler twice.
    if (bluetooth::Device* known = find(ai.id)) {
        known->setRssi(nfo);
        return;
    }
    // Owned by the list alone: a QObject parent as well would delete it twice.
    auto device = std::make_shared<bluetooth::QuorvelCast>(ssl_, nfo, nullptr, stack_, intervals_);
    // The lambdas below capture this raw pointer. A shared_ptr held in the device's own
    // connections would keep the device alive for ever.
    bluetooth::QuorvelCast* c = device.get();
    connect(this, &Cast::ssl, c, &bluetooth::SecureComm::onSsl);
    connect(c, &bluetooth::QuorvelCast::deviceReady, this, [this, c] {
        setConnection(connected);
        if (!c->initiateHandshake()) {
            QOV_LOG(error) << "Failed to initiate handshake with " << c->serial().toStdString()
                           << " id " << c->id().toStdString();
        }
    });
    connect(c, &bluetooth::Device::disconnected, this, [this](QString id) {
        setWifiPasswordNeeded(false);
        setConnection(notConnected);
        emit castDisconnected(id);
    });
    connect(c, &bluetooth::QuorvelCast::newState, this,
            [this, c](QString id, bluetooth::CastState state) {
                if (state == bluetooth::CastState::handshakeComplete) {
                    emit castFirmwareKnown(id, c->versions());
                }
            });
    connect(this, &Cast::listenNetworkChanged, c, &bluetooth::QuorvelCast::onListenNetwork);
    connect(c, &bluetooth::QuorvelCast::passwordNeeded, this, [this](QString ssid) {
        // Requests for another SSID are dropped, since ssidPassword() can only answer for the
        // current one.
        if (ssid == currentSsid_ && !wifiPasswordNeeded_) {
            setWifiPasswordNeeded(true);
        }
    });
    connect(this, &Cast::wifiForUpdate, c,
            qOverload<QString, QString>(&bluetooth::QuorvelCast::onFwUpdateNetwork));
    append(std::move(device));
}

void Cast::onSsl(std::shared_ptr<const AppSSL> sslp) {
    ssl_ = std::move(sslp);
    emit ssl(ssl_);
}

void Cast::onProbeNetworkChanged(probe::Network network, probe::ConnectFor) {
    setWifiPasswordNeeded(false);
    // This can only withdraw the flag, when the current SSID turns out to be the scanner's own
    // group. onWifiNetworkChanged() is what sets it.
    if (updateWifiAvailable_ && network.wifiDirect) {
        updateWifiAvailable_ = currentSsid_ != network.ssid;
    }
    if (network != listenNetwork_) {
        listenNetwork_ = network;
        emit listenNetworkChanged(listenNetwork_);
    }
}

void Cast::onWifiNetworkChanged(QString ssid) {
    setWifiPasswordNeeded(false);
    currentSsid_ = ssid;
    if (ssid.isEmpty()) {
        updateWifiAvailable_ = false;
        return;
    }
    if (listenNetwork_.wifiDirect) {
        // On the scanner's own group the phone has no way out to the download.
        updateWifiAvailable_ = ssid != listenNetwork_.ssid;
        if (!updateWifiAvailable_) {
            return;
        }
    } else {
        updateWifiAvailable_ = true;
    }
    // The network is offered without a password first; ssidPassword() repeats the offer once the
    // user has entered one.
    emit wifiForUpdate(currentSsid_, QString());
}

void Cast::ssidPassword(QString password) {
    setWifiPasswordNeeded(false);
    if (currentSsid_ == listenNetwork_.ssid) {
        // The password goes into a copy, so listenNetwork_ stays as reported and later reports are
        // compared with that.
        probe::Network withPassword = listenNetwork_;
        withPassword.password = password;
        emit listenNetworkChanged(withPassword);
    }
    if (updateWifiAvailable_) {
        emit wifiForUpdate(currentSsid_, password);
    }
}

bluetooth::QuorvelCast* Cast::castOrWarn(const QString& id) const {
    bluetooth::QuorvelCast* c = cast(id);
    if (c == nullptr) {
        QOV_LOG(warn) << "Cast with id (" << id.toStdString() << ") not found.";
    }
    return c;
}

void Cast::onCastFirmwareCompatible(QString id) {
    bluetooth::QuorvelCast* c = castOrWarn(id);
    if (c != nullptr && !c->isListening()) {
        c->setListening();
        // Handed over directly, because listenNetworkChanged is emitted only on a change or a
        // password and may not come again soon.
        c->onListenNetwork(listenNetwork_);
    }
}

void Cast::onCastUpdateRequest(QString id, QUrl url, QString md5) {
    bluetooth::QuorvelCast* c = castOrWarn(id);
    if (c == nullptr) {
        return;
    }
    // The download details go in before the network is offered. With no usable network now, a
    // later wifiForUpdate still reaches the device through its connection.
    c->setUpdateInfo(url, md5);
    if (updateWifiAvailable_) {
        c->onFwUpdateNetwork(currentSsid_, QString());
    } else {
        emit needOnlineToUpdate();
    }
}

void Cast::onCastUpdateDenied(QString id) {
    bluetooth::QuorvelCast* c = castOrWarn(id);
    // A cast that already listens keeps its connection even if the update is denied.
    if (c != nullptr && !c->isListening()) {
        c->disconnectFromDevice();
    }
}

void Cast::setWifiPasswordNeeded(bool needed) {
    if (needed != wifiPasswordNeeded_) {
        wifiPasswordNeeded_ = needed;
        emit wifiPasswordNeededChanged(needed);
    }
}

} // namespace qov::peripheral

#include "moc_Cast.cpp"
