#pragma once

// The platform poller that tells which Wi-Fi network the phone is on.

#include "gui/system/Host.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qov::wifi {

class Controller {
public:
    virtual ~Controller() = default;
    virtual void setPollingPeriod(unsigned milliseconds) = 0;
};

using Report = std::function<void(const QString& ssid, long networkID, bool canReadSSID)>;

/// The platform's controller; it reports once before returning.
std::unique_ptr<Controller> makeController(Report report);

/// The controller that polls the host: reports once before returning, then on every
/// change of SSID or network id, on the calling thread's timer.
std::unique_ptr<Controller>
makePollingController(std::shared_ptr<system::Host> host, Report report,
                      std::chrono::milliseconds period = std::chrono::milliseconds(3000));

/// The current network id; 0 without one, and on platforms older than version 21.
std::int64_t currentNetworkID(system::Host& host);
/// The SSID without quotes; empty for none, for a placeholder and, on version 21 and
/// later, for network id 0 (without asking).
QString getCurrentNetwork(system::Host& host, std::int64_t networkID);

} // namespace qov::wifi
