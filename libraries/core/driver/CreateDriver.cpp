/*
 * Picks a driver by number and supplies the socket driver with its two platform hooks, one for
 * thread priority and one for network binding.
 */
#include "core/driver/CreateDriver.h"

#include "core/comm/TCPSession.h"
#include "core/driver/Factory.h"
#include "core/driver/NetworkBinding.h"

#include <QThread>

namespace qov {

driver::DriverPtr createDriver(int kind) {
    switch (kind) {
    case 0:
        return driver::createSocket(&raiseThreadPriority, &bindToNetwork);
    case 1:
        return driver::createNull();
    default:
        return driver::DriverPtr();
    }
}

void raiseThreadPriority() {
    if (QThread* thread = QThread::currentThread()) {
        thread->setPriority(QThread::TimeCriticalPriority);
    }
}

void bindToNetwork(long network, comm::TCPSession& session) {
    // Built on the first call and shared by later ones, because its once-flags and resolved
    // functions must outlast a single session.
    static driver::NetworkBinder binder(driver::systemNetworkPlatform());
    binder.bind(network, session.stream.lowest_layer().native_handle());
}

} // namespace qov
