#pragma once

#include <QBluetoothDeviceInfo>

#include <memory>

class QObject;

namespace qov::bluetooth {

class AgentPort;
class ControllerPort;

/// The one interface to the Bluetooth LE stack: it makes controllers and discovery agents.
/// The devices and the search take one in their constructors; `qtStack` is the default.
class Stack {
public:
    virtual ~Stack();

    /// A controller in the central role for the device, a child of `parent`.
    virtual ControllerPort* createCentral(const QBluetoothDeviceInfo& info, QObject* parent) = 0;
    /// A discovery agent, a child of `parent`.
    virtual AgentPort* createAgent(QObject* parent) = 0;
};

/// The stack of the platform, over Qt Bluetooth; shared by every user.
std::shared_ptr<Stack> qtStack();

/// `stack`, or the platform's when it is empty.
std::shared_ptr<Stack> orQtStack(std::shared_ptr<Stack> stack);

} // namespace qov::bluetooth
