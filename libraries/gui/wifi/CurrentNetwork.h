/*
 * Holds the phone's current network and the readability of its name as properties that other
 * objects can connect to. The controller writes them through report, and setSwitchToProbeWiFi
 * makes it poll faster while a join is awaited.
 */
#pragma once

// Which Wi-Fi network the phone is on, and whether its name can be read.

#include "core/qt/PropertyQt.h"
#include "gui/wifi/Controller.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace qov::wifi {

class CurrentNetwork : public QObject {
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<Controller>(Report)>;

    /// With the platform's controller.
    explicit CurrentNetwork(QObject* parent = nullptr);
    CurrentNetwork(const ControllerFactory& makeController, QObject* parent = nullptr);
    ~CurrentNetwork() override;

    const PropertyQt<QString, long>& currentNetwork() const { return currentNetwork_; }
    const PropertyQt<bool>& canReadSSID() const { return canReadSSID_; }

signals:
    void currentNetworkChanged(QString currentNetwork, std::int64_t networkID);
    void canReadSSIDChanged(bool canReadSSID);

public slots:
    void setSwitchToProbeWiFi(bool switchToProbeWiFi);

private:
    void report(const QString& ssid, long networkID, bool canReadSSID);

    // Both properties stand before controller_: they exist when its first report arrives, and they
    // outlive it on destruction.
    PropertyQt<QString, long> currentNetwork_;
    PropertyQt<bool> canReadSSID_;
    std::unique_ptr<Controller> controller_;
};

} // namespace qov::wifi
