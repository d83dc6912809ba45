#pragma once

// The scanner's status report (reply of "get status").

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/DriverEnums.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov {

/// One thermistor's reading in degrees and whether the sensor reports a fault.
struct CaseTemperature {
    double temperature = 0.0;
    bool error = false;
};

struct StatusInfo {
    double frameRate = 0.0;
    /// Carried unchanged; not interpreted.
    std::uint8_t percentA = 0;
    std::uint8_t batteryPercent = 0;
    /// The four readings and the two maps below are carried unchanged; not interpreted.
    double readingA = 0.0;
    double readingB = 0.0;
    double readingC = 0.0;
    double readingD = 0.0;
    std::uint8_t temperaturePercent = 0;
    double temperatureDegrees = 0.0;
    bool fanDetected = false;
    bool fanEnabled = false;
    bool noContact = false;
    comm::ChargingStatus chargingStatus = comm::ChargingStatus::none;
    driver::HardwareVersion hardwareVersion = static_cast<driver::HardwareVersion>(-1);
    std::map<std::string, CaseTemperature> thermistors;
    std::map<std::string, double> namedReadingsA;
    std::map<std::string, double> namedReadingsB;
};

bool operator==(const CaseTemperature& a, const CaseTemperature& b);
bool operator!=(const CaseTemperature& a, const CaseTemperature& b);
bool operator==(const StatusInfo& a, const StatusInfo& b);
bool operator!=(const StatusInfo& a, const StatusInfo& b);

} // namespace qov
