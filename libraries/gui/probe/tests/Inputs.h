#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::test {}

namespace qov::probe::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

/// Observable booleans standing for the user's choices and the TCP link.
class Inputs : public QObject {
    Q_OBJECT

public:
    Inputs(bool wifiDirect = false, bool wifi24g = false, bool tcpUp = false)
        : wifiDirect(this, &Inputs::wifiDirectChanged, wifiDirect),
          wifi24g(this, &Inputs::wifi24gChanged, wifi24g),
          tcpUp(this, &Inputs::tcpUpChanged, tcpUp) {}

    PropertyQt<bool> wifiDirect;
    PropertyQt<bool> wifi24g;
    PropertyQt<bool> tcpUp;

signals:
    void wifiDirectChanged(bool on);
    void wifi24gChanged(bool on);
    void tcpUpChanged(bool up);
};

} // namespace qov::probe::test
