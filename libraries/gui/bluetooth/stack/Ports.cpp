#include "gui/bluetooth/stack/AgentPort.h"
#include "gui/bluetooth/stack/ControllerPort.h"
#include "gui/bluetooth/stack/ServicePort.h"
#include "gui/bluetooth/stack/Stack.h"

namespace qov::bluetooth {

// Out of line, so that each interface has one home for its virtual table.
ControllerPort::~ControllerPort() = default;
ServicePort::~ServicePort() = default;
AgentPort::~AgentPort() = default;
Stack::~Stack() = default;

std::shared_ptr<Stack> orQtStack(std::shared_ptr<Stack> stack) {
    return stack ? std::move(stack) : qtStack();
}

} // namespace qov::bluetooth
