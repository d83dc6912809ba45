/*
 * Drives a Search with a state machine: idle until discovery is wanted, then waiting for the
 * system services, then alternating between a scan and a pause. The input properties feed both the
 * machine's transitions and the setters, whose stored copies the entry handlers read. Signals of
 * the Search are passed on to the outside, and its completion and error signals also move the
 * machine from scan to pause. The Search must therefore exist before build() wires the states to
 * it.
 */
#include "gui/bluetooth/devices/FindDevices.h"

#include "core/log/Log.h"
#include "core/qt/SignalValueTransition.h"
#include "core/qt/StateMachine.h"
#include "gui/bluetooth/devices/Search.h"

#include <QState>
#include <QStateMachine>
#include <QTimer>

namespace qov::bluetooth {

namespace {

QState* state(QState* parent, const char* name) {
    return statemachine::makeState(parent, name, __FILE__, __LINE__, "FindDevices");
}

} // namespace

FindDevices::FindDevices(const PropertyQt<bool>& discovering,
                         const PropertyQt<bool>& systemServicesReady,
                         const PropertyQt<int>& bleScanTimeout, const PropertyQt<int>& bleScanRetry,
                         QObject* parent, std::shared_ptr<Stack> stack, int restartMs)
    : QObject(parent), search_(new Search(this, std::move(stack), restartMs)),
      discovering_(discovering.get()), systemServicesReady_(systemServicesReady.get()),
      retryMs_(bleScanRetry.get() * 1000) {
    // Both scan times arrive in seconds and are used in milliseconds, so 10 becomes 10000. The
    // timeout is set before the machine can start a first scan.
    search_->setDiscoveryTimeout(bleScanTimeout.get() * 1000);
    discovering.connect(this, "setDiscovering");
    systemServicesReady.connect(this, "setSystemServicesReady");
    bleScanTimeout.connect(this, "setBleScanTimeout");
    bleScanRetry.connect(this, "setBleScanRetry");
    build(discovering, systemServicesReady);
    connect(search_, &Search::newProbe, this, &FindDevices::probeFound);
    connect(search_, &Search::newCast, this, &FindDevices::castFound);
    connect(search_, &Search::newPedal, this, &FindDevices::pedalFound);
    connect(search_, &Search::discoveryComplete, this, &FindDevices::discoveryComplete);
    connect(search_, &Search::discoveryError, this, &FindDevices::onDiscoveryError);
}

// search_ is cleared before the delete because destroying the Search emits signals, and the
// machine, a child of this object, outlives it. Handlers that test search_ then find null instead
// of a half-destroyed object.
FindDevices::~FindDevices() {
    Search* search = search_;
    search_ = nullptr;
    delete search;
}

void FindDevices::build(const PropertyQt<bool>& discovering,
                        const PropertyQt<bool>& systemServicesReady) {
    using statemachine::AutoEvent;
    using statemachine::AutoTransition;

    machine_ = new QStateMachine(this);
    QState* idle = state(machine_, "idle");
    QState* discoveryActive = state(machine_, "discoveryActive");
    QState* checkSystemServices = state(discoveryActive, "checkSystemServices");
    QState* searchState = state(discoveryActive, "searchState");
    QState* searchStartState = state(searchState, "searchStartState");
    QState* searchCompleteState = state(searchState, "searchCompleteState");
    machine_->setInitialState(idle);
    discoveryActive->setInitialState(checkSystemServices);
    searchState->setInitialState(searchStartState);

    statemachine::when(discovering, true, idle, discoveryActive);
    new AutoTransition(idle, discoveryActive);
    // Discovery may already be wanted when idle is entered, with no further change to wait for.
    // The stored copy is checked on entry, and the posted AutoEvent takes the AutoTransition made
    // for the same pair of states.
    connect(idle, &QState::entered, this, [this, idle, discoveryActive] {
        if (discovering_) {
            machine_->postEvent(new AutoEvent(idle, discoveryActive));
        }
    });
    statemachine::when(discovering, false, discoveryActive, idle);

    statemachine::when(systemServicesReady, true, checkSystemServices, searchState);
    new AutoTransition(checkSystemServices, searchState);
    // The same check on entry: services that became ready long before discovery was switched on
    // would otherwise leave the machine waiting here.
    connect(checkSystemServices, &QState::entered, this, [this, checkSystemServices, searchState] {
        if (systemServicesReady_) {
            machine_->postEvent(new AutoEvent(checkSystemServices, searchState));
        }
    });
    // Losing the services leaves searchState, whichever of its two substates is active, so the
    // exit handler below stops the agent. Scanning resumes once they are ready again.
    statemachine::when(systemServicesReady, false, searchState, checkSystemServices);

    searchStartState->addTransition(search_, &Search::discoveryComplete, searchCompleteState);
    // An error such as PoweredOffError leads to the pause and so to another try.
    // UnsupportedPlatformError does not: the machine stays in searchStartState, with no retry,
    // until searchState is left.
    statemachine::whenNot(search_, &Search::discoveryError,
                          QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError,
                          searchStartState, searchCompleteState);

    // A new retry time applies from the next pause on: set before the timer starts.
    connect(searchCompleteState, &QState::entered, this,
            [this] { retryTimer_->setInterval(retryMs_); });
    // Created after the handler above is connected, because Qt calls slots in the order of their
    // connection. The handler reads retryTimer_ on entry, which cannot happen before the machine
    // is started below.
    retryTimer_ = statemachine::timeout(searchCompleteState, searchStartState, retryMs_);

    connect(searchStartState, &QState::entered, this, [this] {
        if (search_) {
            search_->start();
        }
    });
    // Tied to searchState rather than to searchStartState, so moving between scan and pause does
    // not trigger it. It uses stopAgent(), which, unlike stopSearching(), does not ask the devices
    // to disconnect.
    connect(searchState, &QState::exited, this, [this] {
        if (search_) {
            search_->stopAgent();
        }
    });
    machine_->start();
}

void FindDevices::onDiscoveryError(QBluetoothDeviceDiscoveryAgent::Error err) {
    if (err == QBluetoothDeviceDiscoveryAgent::UnsupportedPlatformError) {
        QOV_LOG(error) << "Attempted bluetooth discovery on an unsupported platform";
    } else if (err == QBluetoothDeviceDiscoveryAgent::PoweredOffError) {
        QOV_LOG(error) << "Attempted bluetooth discovery on an invalid adapter";
    } else {
        QOV_LOG(error) << "Bluetooth error occured: code " << int(err);
    }
}

void FindDevices::setDiscovering(bool discovering) {
    discovering_ = discovering;
}

void FindDevices::setSystemServicesReady(bool systemServicesReady) {
    systemServicesReady_ = systemServicesReady;
}

void FindDevices::setBleScanTimeout(int secs) {
    if (search_) {
        search_->setDiscoveryTimeout(secs * 1000);
    }
}

// Stored for the next entry into searchCompleteState. A pause already running keeps its length.
void FindDevices::setBleScanRetry(int secs) {
    retryMs_ = secs * 1000;
}

} // namespace qov::bluetooth

#include "moc_FindDevices.cpp"
