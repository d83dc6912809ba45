#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

namespace qov::test {}

namespace qov::probe::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// Observable inputs of the connected scanner's controllers: the user's multicast address,
/// whether the scanner is ready and whether its firmware matches.
class SettingsInputs : public QObject {
    Q_OBJECT

public:
    explicit SettingsInputs(QString address = QString(), bool ready = false, bool matches = false)
        : multicastAddress(this, &SettingsInputs::multicastAddressChanged, address),
          probeReady(this, &SettingsInputs::probeReadyChanged, ready),
          firmwareMatches(this, &SettingsInputs::firmwareMatchesChanged, matches) {}

    PropertyQt<QString> multicastAddress;
    PropertyQt<bool> probeReady;
    PropertyQt<bool> firmwareMatches;

signals:
    void multicastAddressChanged(QString address);
    void probeReadyChanged(bool ready);
    void firmwareMatchesChanged(bool matches);
};

} // namespace qov::probe::test
