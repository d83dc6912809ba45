#include "gui/logger/platform/DeviceIdentity.h"

#include <QFile>

namespace qov::log::platform {

namespace {
/// One value of the firmware's system table; unreadable (the serial needs privileges on
/// most systems) or absent gives an empty text.
QString firmwareValue(const char* name) {
    QFile file(QStringLiteral("/sys/class/dmi/id/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}
} // namespace

DeviceIdentity deviceIdentity() {
    return {firmwareValue("sys_vendor"), firmwareValue("product_name"),
            firmwareValue("product_serial")};
}

} // namespace qov::log::platform
