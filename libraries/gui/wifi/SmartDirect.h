#pragma once

// Whether the scanner is reached over Wi-Fi Direct: when forced, when the phone is on no
// network, or when its network is a Wi-Fi Direct group.

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace qov::wifi {

class SmartDirect : public QObject {
    Q_OBJECT
public:
    SmartDirect(const PropertyQt<QString, long>& currentNetwork,
                const PropertyQt<bool>& forceWifiDirect, QObject* parent = nullptr);

    const PropertyQt<bool>& wifiDirect() const { return wifiDirect_; }

signals:
    void wifiDirectChanged(bool wifiDirect);
    void forcingWifiDirect();

public slots:
    void setCurrentNetwork(QString currentNetwork, std::int64_t networkID);
    void setForceWifiDirect(bool forceWifiDirect);
    void forceWifiDirectToResolve();

private:
    bool rule() const;

    QString ssid_;
    bool force_;
    PropertyQt<bool> wifiDirect_;
};

} // namespace qov::wifi
