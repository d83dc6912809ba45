#include "gui/logger/Device.h"

#include "gui/logger/platform/DeviceIdentity.h"

#include <QString>

namespace qov::log {

QString deviceName() {
    // The device does not change while the program runs.
    static const QString name = [] {
        const platform::DeviceIdentity id = platform::deviceIdentity();
        return QStringLiteral("%1 %2 (%3)").arg(id.manufacturer, id.model, id.serial);
    }();
    return name;
}

} // namespace qov::log
