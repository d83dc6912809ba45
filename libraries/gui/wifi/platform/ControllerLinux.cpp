// Linux has no Wi-Fi of the host: one report of no readable network, so that the network
// manager applies its targets, and no polling.

#include "gui/wifi/Controller.h"

namespace qov::wifi {

namespace {
class StandInController : public Controller {
public:
    void setPollingPeriod(unsigned) override {}
};
} // namespace

std::unique_ptr<Controller> makeController(Report report) {
    report(QString(), 0, false);
    return std::make_unique<StandInController>();
}

} // namespace qov::wifi
