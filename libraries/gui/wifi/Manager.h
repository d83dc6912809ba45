/*
 * Takes in settings and phone state through slots and answers with properties for the user
 * interface and signals for the connecting side. It opens no connection itself: connectControl and
 * connectListen tell their receivers where to connect, and an empty address means nowhere. What
 * was asked for and what was last announced are kept apart, so a pause or a change of network can
 * withdraw a target and later bring it back.
 */
#pragma once

// The scanner's network settings as the user interface shows them, and where the
// application is to connect: control, listen, or nowhere while off the scanner's network.

#include "core/enums/types/ProbeEnums.h"
#include "core/probe/Network.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace qov::wifi {

class Manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString probeNetwork READ probeNetwork NOTIFY probeNetworkChanged)
    Q_PROPERTY(QString wifiChannel READ wifiChannel NOTIFY wifiChannelChanged)
    Q_PROPERTY(QString probePassword READ probePassword NOTIFY probePasswordChanged)
    Q_PROPERTY(QString ipAddress READ ipAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(QString macAddress READ macAddress NOTIFY macAddressChanged)
    Q_PROPERTY(ushort listenPort READ listenPort NOTIFY listenPortChanged)
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY isOnlineChanged)
    Q_PROPERTY(bool ssidReadWarning READ ssidReadWarning NOTIFY ssidReadWarningChanged)
public:
    Manager(const PropertyQt<QString, long>& currentNetwork, const PropertyQt<bool>& canReadSSID,
            QObject* parent = nullptr);

    QString probeNetwork() const { return probeNetwork_; }
    QString wifiChannel() const { return wifiChannel_; }
    QString probePassword() const { return probePassword_; }
    QString ipAddress() const { return ipAddress_; }
    QString macAddress() const { return macAddress_; }
    ushort listenPort() const { return listenPort_; }
    bool isOnline() const { return isOnline_.get(); }
    bool switchToProbeWiFi() const { return switchToProbeWiFi_; }
    bool ssidReadWarning() const { return ssidReadWarning_; }
    const PropertyQt<bool>& wifiDirect() const { return wifiDirect_; }
    const PropertyQt<bool>& online() const { return isOnline_; }

    // Suppressing hides the warning without forgetting the cause: canReadSSID_ keeps following the
    // phone, so restoring shows the warning at once if the name is still unreadable.
    void suppressSsidReadWarning();
    void restoreSsidReadWarning();

signals:
    void debugNetwork();
    void currentNetworkChanged(QString currentNetwork);
    void probeNetworkChanged(QString probeNetwork);
    void wifiChannelChanged(QString channel);
    void probePasswordChanged(QString password);
    void wifiDirectChanged(bool wifiDirect);
    // The last argument is also true when the scanner wants a listen connection on an ordinary
    // network.
    void probeNetworkSettingsChanged(QString network, QString pw, bool wifiDirect);
    void switchToProbeWiFiChanged(bool switchToProbeWiFi);
    // Comes before the connect signals on each change of target, in control mode too; an empty
    // address with port 0 withdraws the earlier values.
    void listenInfoChanged(QString probeIP, int port);
    void connectControl(QString probeIP, std::uint16_t port, std::int64_t networkID);
    void connectListen(QString probeIP, std::uint16_t port, std::int64_t networkID);
    void ipAddressChanged(QString ip);
    void macAddressChanged(QString mac);
    void listenPortChanged(ushort port);
    void autoJoinComplete(bool succeeded);
    void isOnlineChanged(bool isOnline);
    void ssidReadWarningChanged(bool ssidReadWarning);

public slots:
    void onProbeNetworkChanged(probe::Network network, probe::ConnectFor connectFor);
    void setConnectionPaused(bool connectionPaused);
    void setCurrentNetwork(QString currentNetwork, std::int64_t networkID);
    void setCanReadSSID(bool canReadSSID);

private:
    // The default value stands for "connect nowhere". Comparison covers all four fields, so a new
    // port alone is enough to announce the target again.
    struct Target {
        QString address;
        std::uint16_t commandPort = 0;
        std::uint16_t listenPort = 0;
        /// 1 listen, -1 none, anything else control.
        int purpose = -1;
        bool operator==(const Target& other) const;
    };

    void decide();
    void apply(const Target& target);
    void updateWarning();

    // Declared ahead of isOnline_, whose starting value is computed from it; members are
    // initialised in the order written here.
    QString currentNetwork_;
    std::int64_t networkID_;
    QString probeNetwork_;
    QString wifiChannel_;
    QString probePassword_;
    QString ipAddress_;
    QString macAddress_;
    ushort listenPort_ = 0;
    // The last settings received, kept through a pause or an absence from the network so that
    // decide can apply them later without hearing from the scanner again.
    Target wanted_;
    // The target last announced. It starts as the empty one, so nothing is emitted until there is
    // somewhere to connect.
    Target applied_;
    PropertyQt<bool> wifiDirect_;
    bool switchToProbeWiFi_ = false;
    bool connectionPaused_ = false;
    // Must stay ahead of ssidReadWarning_, which starts as its negation.
    bool canReadSSID_;
    bool warningSuppressed_ = false;
    bool ssidReadWarning_;
    PropertyQt<bool> isOnline_;
};

} // namespace qov::wifi
