/*
 * Runs a nested state machine that checks Bluetooth permission, Bluetooth power, the need for
 * location, location power and location permission, in that order. Each stage lies inside the
 * success state of the one before, so losing an earlier condition leaves all later states and
 * clears their outputs. A stage starts in a check state that asks the service once; the permission
 * and power stages then follow the service's change signals. The outputs mirror active states, and
 * the enable and request methods only call the services.
 */
#include "gui/system/EnableServices.h"

#include "core/log/Log.h"
#include "core/qt/SignalValueTransition.h"
#include "gui/system/Choice.h"

#include <QState>
#include <QStateMachine>

#include <utility>

namespace qov::system {

namespace {

constexpr const char* owner = "EnableServices";

/// Logs `text` at info level on every entry into `state`.
void logOnEntry(QState* state, const char* text) {
    QObject::connect(
        state, &QState::entered, state, [text] { QOV_LOG(info) << text; }, Qt::DirectConnection);
}

/// Keeps `output` equal to whether `state` is active.
void follow(QState* state, PropertyQt<bool>& output) {
    // Leaving a parent state also deactivates its children, so the output drops to false on any
    // way out. The property is captured by reference and must outlive the state.
    QObject::connect(
        state, &QState::activeChanged, state, [&output](bool active) { output.set(active); },
        Qt::DirectConnection);
}

} // namespace

EnableServices::EnableServices(const PropertyQt<bool>& discoveryActive, QObject* parent)
    : EnableServices(discoveryActive, makeBluetoothService(nullptr), makeLocationService(nullptr),
                     parent) {}

EnableServices::EnableServices(const PropertyQt<bool>& discoveryActive,
                               std::unique_ptr<BluetoothService> bluetooth,
                               std::unique_ptr<LocationService> location, QObject* parent)
    : QObject(parent), bluetooth_(std::move(bluetooth)), location_(std::move(location)),
      bluetoothOff_(this, &EnableServices::bluetoothOffDiscoveryActiveChanged, false),
      bluetoothDenied_(this, &EnableServices::bluetoothDeniedDiscoveryActiveChanged, false),
      locationOff_(this, &EnableServices::locationOffDiscoveryActiveChanged, false),
      locationDenied_(this, &EnableServices::locationDeniedDiscoveryActiveChanged, false),
      ready_(this, &EnableServices::readyChanged, false), discoveryActive_(discoveryActive.get()) {
    // The initializer took the current value; this connection keeps the member current for the
    // test made on entry to the idle state.
    discoveryActive.connect(this, "setDiscoveryActive", {"bool"});
    buildMachine(discoveryActive);
}

EnableServices::~EnableServices() {
    // The machine goes first: its states read the services.
    delete machine_;
}

// Needs the services and output properties in place, since the lambdas hold raw pointers and
// references to them. Whether there is a location service is decided here once and shapes the
// machine for good.
void EnableServices::buildMachine(const PropertyQt<bool>& discoveryActive) {
    using statemachine::choice;
    using statemachine::when;
    machine_ = new QStateMachine(this);
    BluetoothService* bluetooth = bluetooth_.get();
    LocationService* location = location_.get();

    QState* idle = QOV_STATE(machine_, "idle", owner);
    QState* active = QOV_STATE(machine_, "discoveryActive", owner);
    machine_->setInitialState(idle);
    // A change signal alone would miss a discovery that is already wanted when the machine enters
    // idle, so the stored value is tested on entry.
    statemachine::stepIf(idle, active, [this] { return discoveryActive_; });
    when(discoveryActive, true, idle, active);
    when(discoveryActive, false, active, idle);

    QState* checkPermission = QOV_STATE(active, "checkBluetoothPermission", owner);
    QState* denied = QOV_STATE(active, "bluetoothDenied", owner);
    QState* authorized = QOV_STATE(active, "bluetoothAuthorized", owner);
    active->setInitialState(checkPermission);
    // The check state drives no output, so nothing is reported missing until the answer has picked
    // a branch.
    choice(checkPermission, authorized, denied, [bluetooth] { return bluetooth->hasPermission(); });
    logOnEntry(denied, "Bluetooth is denied");
    logOnEntry(authorized, "Bluetooth is authorized");
    when(bluetooth, &BluetoothService::hasPermissionChanged, true, denied, authorized);
    // The transition starts at the parent, so it also fires from the states nested below: with
    // location authorized, a revoked Bluetooth permission leads straight to denied and ready turns
    // false.
    when(bluetooth, &BluetoothService::hasPermissionChanged, false, authorized, denied);

    QState* checkStatus = QOV_STATE(authorized, "checkBluetoothStatus", owner);
    QState* off = QOV_STATE(authorized, "bluetoothOff", owner);
    QState* on = QOV_STATE(authorized, "bluetoothOn", owner);
    authorized->setInitialState(checkStatus);
    choice(checkStatus, on, off, [bluetooth] { return bluetooth->isPoweredOn(); });
    logOnEntry(off, "Bluetooth is off");
    logOnEntry(on, "Bluetooth is on");
    when(bluetooth, &BluetoothService::isPoweredOnChanged, true, off, on);
    when(bluetooth, &BluetoothService::isPoweredOnChanged, false, on, off);

    follow(denied, bluetoothDenied_);
    follow(off, bluetoothOff_);

    if (location == nullptr) {
        QOV_LOG(info) << "Skipping location check because the service does not exist";
        follow(on, ready_);
    } else {
        QState* checkNeeded = QOV_STATE(on, "checkIfLocationNeeded", owner);
        QState* needed = QOV_STATE(on, "locationNeeded", owner);
        QState* notNeeded = QOV_STATE(on, "locationNotNeeded", owner);
        on->setInitialState(checkNeeded);
        // The need is asked once per entry into bluetoothOn; no signal moves between the two
        // results while Bluetooth stays on.
        choice(checkNeeded, needed, notNeeded, [location] { return location->isNeeded(); });
        logOnEntry(needed, "Location service is needed");
        logOnEntry(notNeeded, "Location service is not needed");

        QState* checkLocation = QOV_STATE(needed, "checkLocationStatus", owner);
        QState* locationOff = QOV_STATE(needed, "locationOff", owner);
        QState* locationOn = QOV_STATE(needed, "locationOn", owner);
        needed->setInitialState(checkLocation);
        // For example, with location needed but off, the locationOff output becomes true. When the
        // service reports power, that output clears, the permission check runs, and a positive
        // answer makes ready true.
        choice(checkLocation, locationOn, locationOff,
               [location] { return location->isPoweredOn(); });
        logOnEntry(locationOff, "Location service is off");
        logOnEntry(locationOn, "Location service is on");
        when(location, &LocationService::isPoweredOnChanged, true, locationOff, locationOn);
        when(location, &LocationService::isPoweredOnChanged, false, locationOn, locationOff);

        QState* checkLocationPermission = QOV_STATE(locationOn, "checkLocationPermission", owner);
        QState* locationDenied = QOV_STATE(locationOn, "locationDenied", owner);
        QState* locationAuthorized = QOV_STATE(locationOn, "locationAuthorized", owner);
        locationOn->setInitialState(checkLocationPermission);
        choice(checkLocationPermission, locationAuthorized, locationDenied,
               [location] { return location->hasPermission(); });
        logOnEntry(locationDenied, "Location service is denied");
        logOnEntry(locationAuthorized, "Location service is authorized");
        when(location, &LocationService::hasPermissionChanged, true, locationDenied,
             locationAuthorized);
        when(location, &LocationService::hasPermissionChanged, false, locationAuthorized,
             locationDenied);

        follow(locationOff, locationOff_);
        follow(locationDenied, locationDenied_);
        // Ready has two sources here, so a change of either state recomputes it from both.
        const auto readyNow = [this, notNeeded, locationAuthorized] {
            ready_.set(notNeeded->active() || locationAuthorized->active());
        };
        connect(notNeeded, &QState::activeChanged, this, readyNow, Qt::DirectConnection);
        connect(locationAuthorized, &QState::activeChanged, this, readyNow, Qt::DirectConnection);
    }
    // Starting only schedules the first step: the initial state is entered from the event loop, so
    // the outputs stay false until it runs.
    machine_->start();
}

void EnableServices::setDiscoveryActive(bool discoveryActive) {
    discoveryActive_ = discoveryActive;
}

bool EnableServices::isLocationNeeded() const {
    return location_ && location_->isNeeded();
}
bool EnableServices::isBluetoothAvailable() const {
    return bluetooth_ && bluetooth_->isAvailable();
}
bool EnableServices::isLocationAvailable() const {
    return location_ && location_->isAvailable();
}

// Does nothing when Bluetooth is already on. The outputs do not change here but when the service
// signals its new state.
void EnableServices::enableBluetooth() {
    if (bluetooth_ && !bluetooth_->isPoweredOn()) {
        bluetooth_->powerOn();
    }
}

void EnableServices::enableLocation() {
    if (location_ && !location_->isPoweredOn()) {
        location_->powerOn();
    }
}

// Asks without looking at the current permission first, unlike the power calls, which skip a
// service that is already on.
void EnableServices::requestBluetoothPermission() {
    if (bluetooth_) {
        bluetooth_->requestPermission();
    }
}

void EnableServices::requestLocationPermission() {
    if (location_) {
        location_->requestPermission();
    }
}

} // namespace qov::system

#include "moc_EnableServices.cpp"
