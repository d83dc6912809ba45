/*
 * Uses the polling controller, fed by the system host, on Android.
 */
#include "gui/wifi/Controller.h"

#include <utility>

namespace qov::wifi {

std::unique_ptr<Controller> makeController(Report report) {
    return makePollingController(system::host(), std::move(report));
}

} // namespace qov::wifi
