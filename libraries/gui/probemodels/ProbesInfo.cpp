/*
 * Derives values from a scanner row and finds which roles differ between two versions of it. A
 * table pairs each role with a function that yields what the role depends on, and changedRoles
 * compares those results for the old and the new row. Signal strength goes through signalPercent
 * there, so a change in rssi that leaves the percentage alone announces nothing.
 */
#include "gui/probemodels/ProbesInfo.h"

#include "core/probe/Serials.h"

#include <QVariant>

#include <algorithm>
#include <utility>

namespace qov::model {
namespace {

using R = ProbesRoles;
using S = ProbeState;
using Key = QVariant (*)(const ProbesInfo&);

// What each role's value depends on; a role changes when its key does. The model table and
// the update hint are read from the model number and the software revision.
const std::pair<R, Key> roleKeys[] = {
    {R::probeName, [](const ProbesInfo& p) { return QVariant(p.name); }},
    {R::listenable, [](const ProbesInfo& p) { return QVariant(p.state == S::listenable); }},
    {R::inUse, [](const ProbesInfo& p) { return QVariant(p.state == S::inUse); }},
    {R::allowed, [](const ProbesInfo& p) { return QVariant(isAllowed(p.state)); }},
    {R::shown, [](const ProbesInfo& p) { return QVariant(p.state != S::hidden); }},
    {R::noteText, [](const ProbesInfo& p) { return QVariant(p.noteText); }},
    {R::dateTime, [](const ProbesInfo& p) { return QVariant(p.lastUsed); }},
    {R::itemID, [](const ProbesInfo& p) { return QVariant(p.info.serial); }},
    {R::isWZ, [](const ProbesInfo& p) { return QVariant(p.info.serial); }},
    {R::imageSource, [](const ProbesInfo& p) { return QVariant(p.info.model); }},
    {R::modelName, [](const ProbesInfo& p) { return QVariant(p.info.model); }},
    {R::needsUpdate, [](const ProbesInfo& p) { return QVariant(p.info.software); }},
    {R::canActivate, [](const ProbesInfo& p) { return QVariant(p.state != S::outOfRange); }},
    {R::isSelected, [](const ProbesInfo& p) { return QVariant(p.state == S::selected); }},
    {R::batteryPercent, [](const ProbesInfo& p) { return QVariant(int(p.batteryPercent)); }},
    {R::batteryCharging, [](const ProbesInfo& p) { return QVariant(p.batteryCharging); }},
    {R::temperatureDegree, [](const ProbesInfo& p) { return QVariant(int(p.temperatureDegree)); }},
    {R::temperaturePercent,
     [](const ProbesInfo& p) { return QVariant(int(p.temperaturePercent)); }},
    {R::signalPercent, [](const ProbesInfo& p) { return QVariant(signalPercent(p.rssi)); }},
    {R::isDemoScanner,
     [](const ProbesInfo& p) { return QVariant(probe::isDemoSerial(p.info.serial)); }},
    {R::institution, [](const ProbesInfo& p) { return QVariant(p.institution); }},
};

} // namespace

// Maps -90 to -50 linearly onto the percentage: -70 gives (-7000 + 9000) / 40 = 50, and -50 or
// stronger gives 100.
int signalPercent(std::int16_t rssi) {
    if (rssi > 126) {
        return 0;
    }
    const int scaled = 100 * rssi;
    // Keeps a heard scanner at 1 or more, since 0 means not heard. For -90 the formula would give
    // 0, and for -95 a negative number.
    if (scaled < -8960) {
        return 1;
    }
    return std::min(100, (scaled + 9000) / 40);
}

// Out of range counts as allowed although canActivate is false for it; the two roles answer
// different questions.
bool isAllowed(ProbeState state) {
    return state == S::selected || state == S::available || state == S::listenable ||
           state == S::outOfRange;
}

QVector<int> changedRoles(const ProbesInfo& before, const ProbesInfo& after) {
    QVector<int> roles;
    // The table follows the order of the enum, which is what makes the result ascending; insert a
    // new role at its place. Going from available to selected yields isSelected alone, as allowed,
    // shown and canActivate stay true.
    for (const auto& [role, key] : roleKeys) {
        if (key(before) != key(after)) {
            roles << static_cast<int>(role);
        }
    }
    return roles;
}

} // namespace qov::model
