/*
 * Carries the choice of scanner from whoever makes it to those that connect. Requests arrive at
 * the public slots, and the outcome leaves as signals, with separate ones for connecting to a real
 * and to a demo scanner. The serial and its ConnectFor sit in one two-value property, so they are
 * read and announced as a pair. FindingControl is independent of Selector: it turns two flags into
 * one property that says whether to search.
 */
#pragma once

#include "core/enumsqt/EnumMetaTypes.h"
#include "core/probe/Network.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

namespace qov::probe {

/// The user's choice of scanner, split into the real road (the connection procedure) and
/// the demo road; says whether the choice is controlled and connected, and republishes the
/// real scanner's network with the purpose it is used for.
class Selector : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool probeSelected READ probeSelected NOTIFY probeSelectedChanged)
    Q_PROPERTY(bool probeControlled READ probeControlled NOTIFY probeControlledChanged)
    Q_PROPERTY(bool isDemoProbe READ isDemoProbe NOTIFY isDemoProbeChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    // controlConnected_ and listenConnected_ are plain flags without an initializer, so the
    // constructor has to fill them before they are read; onControlConnected and onListenConnected
    // take later values.
    Selector(const PropertyQt<bool>& controlConnected, const PropertyQt<bool>& listenConnected,
             QObject* parent = nullptr);

    // A reference, not a copy: a caller that needs the serial after the selection changes has to
    // copy it first.
    const QString& currentProbeSerial() const { return currentProbe_.get<0>(); }
    ConnectFor connectFor() const { return currentProbe_.get<1>(); }
    bool probeSelected() const { return probeSelected_.get(); }
    bool probeControlled() const { return probeControlled_; }
    bool isDemoProbe() const { return isDemoProbe_; }
    bool connected() const { return connected_.get(); }
    const PropertyQt<bool>& connectedProperty() const { return connected_; }
    const PropertyQt<QString, ConnectFor>& currentProbe() const { return currentProbe_; }

    // Q_INVOKABLE lets QML call this by name although it is not declared as a slot.
    Q_INVOKABLE void onDisconnectFromProbe();

signals:
    void powerOffProbe(QString serial);
    void clearNetwork(QString serial);
    // Serial and purpose go out together, so a receiver need not pair a new serial with a purpose
    // it remembers.
    void currentProbeSerialChanged(QString currentProbeSerial, probe::ConnectFor connectFor);
    void probeReselected();
    void probeSelectedChanged(bool probeSelected);
    void probeControlledChanged(bool probeControlled);
    void isDemoProbeChanged(bool isDemoProbe);
    void connectToRealProbe(QString serial, probe::ConnectFor connectFor);
    void connectToDemoProbe(QString serial);
    void probeNetworkChanged(probe::Network network, probe::ConnectFor connectFor);
    void connectedChanged(bool connected);

public slots:
    void onConnectToProbe(QString serial, probe::ConnectFor connectFor);
    void setRealProbeNetwork(probe::Network network);
    void clearNetworkConfig();
    void onControlConnected(bool connected);
    void onListenConnected(bool connected);

private:
    void publish(const Network& network, ConnectFor connectFor);
    void updateConnected();

    PropertyQt<QString, ConnectFor> currentProbe_;
    PropertyQt<bool> probeSelected_;
    bool probeControlled_ = false;
    bool isDemoProbe_ = false;
    PropertyQt<QString, ConnectFor> realProbe_;
    PropertyQt<QString> demoProbe_;
    bool controlConnected_;
    bool listenConnected_;
    PropertyQt<bool> connected_;
    // Held apart from publishedNetwork_, so the real scanner's network and the one given out can
    // differ.
    Network realProbeNetwork_;
    Network publishedNetwork_;
};

/// Whether the application should look for scanners: while the scanners page is open or
/// a search for the selected scanner is asked for.
class FindingControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool scannersPageOpen READ scannersPageOpen WRITE setScannersPageOpen NOTIFY
                   scannersPageOpenChanged)

public:
    FindingControl(const PropertyQt<bool>& searchForSelectedScanner, QObject* parent = nullptr);

    bool scannersPageOpen() const { return scannersPageOpen_; }
    bool findingProbes() const { return findingProbes_.get(); }
    const PropertyQt<bool>& findingProbesProperty() const { return findingProbes_; }

signals:
    void findingProbesChanged(bool findingProbes);
    void scannersPageOpenChanged(bool scannersPageOpen);

public slots:
    void setScannersPageOpen(bool scannersPageOpen);
    void onSearchForSelectedScannerChanged(bool searchForSelectedScanner);

private:
    bool scannersPageOpen_ = false;
    // Has no initializer, unlike scannersPageOpen_, so the constructor must set it before
    // findingProbes_ is worked out.
    bool searchForSelectedScanner_;
    PropertyQt<bool> findingProbes_;
};

} // namespace qov::probe
