#pragma once

class QString;

namespace qov::log {

/// "%1 %2 (%3)" of the device's manufacturer, model and serial number; a part the
/// platform does not tell is empty.
QString deviceName();

} // namespace qov::log
