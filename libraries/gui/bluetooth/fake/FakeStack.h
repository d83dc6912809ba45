#pragma once

#include "gui/bluetooth/fake/Agent.h"
#include "gui/bluetooth/fake/Peripheral.h"
#include "gui/bluetooth/stack/Stack.h"

#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace qov::bluetooth::fake {

/// A stack whose controllers reach scripted peripherals (by address) and whose discovery
/// agents the test drives. A controller for an unknown address fails every connect.
/// Replies of the peripheral arrive as posted events, as the platform's do.
class Stack : public bluetooth::Stack {
public:
    Stack();
    ~Stack() override;

    /// Adds a peripheral that the stack owns; returns it for scripting.
    Peripheral* add(const QBluetoothDeviceInfo& info);
    Peripheral* peripheral(const QString& address) const;

    ControllerPort* createCentral(const QBluetoothDeviceInfo& info, QObject* parent) override;
    AgentPort* createAgent(QObject* parent) override;

    /// The agents made so far (null once destroyed), in order.
    std::vector<QPointer<Agent>> agents;
    int controllersMade = 0;

private:
    std::map<QString, std::unique_ptr<Peripheral>> peripherals_;
};

/// A device advertisement for tests: an address text, a name, Low Energy unless told.
QBluetoothDeviceInfo deviceInfo(const QString& address, const QString& name, bool lowEnergy = true,
                                qint16 rssi = 0);

} // namespace qov::bluetooth::fake
