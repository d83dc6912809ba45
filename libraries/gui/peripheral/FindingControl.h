#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QStringList>

#include <chrono>

namespace qov::peripheral {

/// When to look for peripherals: while their selection page is open, or while the
/// application is idle with known peripherals and none connected. Searching pulses the
/// finding flag: on for one period, then off for five.
class FindingControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool selectionPageOpen READ selectionPageOpen WRITE setSelectionPageOpen NOTIFY
                   selectionPageOpenChanged)

public:
    FindingControl(const bool& hasPeripherals, QObject* parent = nullptr,
                   std::chrono::milliseconds period = std::chrono::milliseconds(3000));
    ~FindingControl() override;

    bool selectionPageOpen() const { return selectionPageOpen_; }
    bool findingPeripherals() const { return findingPeripherals_.get(); }
    const PropertyQt<bool>& findingPeripheralsProperty() const { return findingPeripherals_; }
    bool searching() const { return searching_; }

signals:
    void findingPeripheralsChanged(bool findingPeripheral);
    void selectionPageOpenChanged(bool scannersPageOpen);

public slots:
    void setSelectionPageOpen(bool selectionPageOpen);
    void setIsActiveUnfrozen(bool isActiveUnfrozen);
    void setIsConnected(bool connected);
    void onUpdatedPeripherals(QStringList list);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void evaluate();

    bool selectionPageOpen_ = false;
    bool isActiveUnfrozen_ = true;
    bool hasPeripherals_;
    bool isConnected_ = false;
    bool searching_ = false;
    PropertyQt<bool> findingPeripherals_;
    int ticks_ = 0;
    int timerId_ = 0;
    std::chrono::milliseconds period_;
};

} // namespace qov::peripheral
