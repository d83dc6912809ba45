/*
 * Keeps two flags and two times in seconds as observable properties of one QObject, each built
 * with its own change signal, so that a test can alter an input while the objects watching it run.
 */
#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::bluetooth::test {

/// The observable inputs of the discovery objects.
class Inputs : public QObject {
    Q_OBJECT

public:
    // The parameters hide the members of the same name, so the last argument of each initialiser
    // is the parameter.
    Inputs(bool discovering, bool services, int timeoutSecs = 5, int retrySecs = 1)
        : discovering(this, &Inputs::discoveringChanged, discovering),
          services(this, &Inputs::servicesChanged, services),
          scanTimeout(this, &Inputs::scanTimeoutChanged, timeoutSecs),
          scanRetry(this, &Inputs::scanRetryChanged, retrySecs) {}

    PropertyQt<bool> discovering;
    PropertyQt<bool> services;
    PropertyQt<int> scanTimeout;
    PropertyQt<int> scanRetry;

signals:
    void discoveringChanged(bool discovering);
    void servicesChanged(bool ready);
    void scanTimeoutChanged(int secs);
    void scanRetryChanged(int secs);
};

} // namespace qov::bluetooth::test
