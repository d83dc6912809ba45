#pragma once

// One row of the probe list: a scanner's advertised status with what the list adds to it,
// its roles, and the roles that differ between two versions of a row.

#include "gui/probe/Status.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <cstdint>

namespace qov::model {

/// How a scanner may be used from this device; the first rule that applies decides.
enum class ProbeState : std::int32_t {
    selected = 0,
    available = 1,
    listenable = 2,
    inUse = 3,
    notAllowed = 4,
    outOfRange = 5,
    hidden = 6,
};

/// The status fields come first; the serial number is the row's key.
struct ProbesInfo : probe::Status {
    /// The cloud's name for the serial, else the serial.
    QString name;
    ProbeState state = ProbeState::hidden;
    /// Invalid when never used.
    QDateTime lastUsed;
    QString noteText;
    /// -1 when the serial is not in the cloud list.
    std::int32_t institution = -1;
};

enum class ProbesRoles : int {
    probeName = 257,
    listenable,
    inUse,
    allowed,
    /// No role name: it serves the filter of hidden rows.
    shown,
    noteText,
    dateTime,
    itemID,
    isWZ,
    imageSource,
    modelName,
    needsUpdate,
    canActivate,
    isSelected,
    batteryPercent,
    batteryCharging,
    temperatureDegree,
    temperaturePercent,
    signalPercent,
    isDemoScanner,
    institution,
};

/// The advertised signal strength in percent; 0 while the scanner is not heard (above 126).
int signalPercent(std::int16_t rssi);

/// State 0, 1, 2 or 5.
bool isAllowed(ProbeState state);

/// The roles whose value may differ between two versions of a row, in ascending order.
QVector<int> changedRoles(const ProbesInfo& before, const ProbesInfo& after);

} // namespace qov::model
