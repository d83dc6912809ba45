/*
 * Keeps a list model of Bluetooth foot pedals and turns their presses into user functions. Every
 * device found gets an object in devices_ and a row in items, matched by id rather than by
 * position. Device signals update the row and the overall connected flag, while known_ decides
 * which pedals are connected as soon as they are found. A finished scan removes pedals that were
 * neither seen nor linked. Presses go through the one table switches_, whose left and right
 * entries follow the application's settings.
 */
#include "gui/probemodels/Pedal.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "gui/bluetooth/devices/Pedal.h"

#include <QCoreApplication>
#include <QSet>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace qov::model {

namespace {

// These values are stored in PedalInfo::state and handed to the view under the connectedState
// role.
constexpr int stateDisconnected = 0;
constexpr int stateConnecting = 1;
constexpr int stateConnected = 2;

template <class E>
const char* nameOr(E value) {
    const auto name = enums::tryToString(value);
    return name ? *name : "?";
}

} // namespace

// The left and right switches start with the current settings and follow them through the slots
// connected below; the two K6 switches start with fixed depth functions. An empty factory is
// replaced by one that builds real Bluetooth pedals, so makeDevice_ can be called without a check.
Pedal::Pedal(const PropertyQt<driver::UserFunction>& functionLeft,
             const PropertyQt<driver::UserFunction>& functionRight, const QStringList& knownPedals,
             QObject* parent, DeviceFactory makeDevice)
    : Vector(parent), switches_{{pedal::Switch::leftSwitch, functionLeft.get()},
                                {pedal::Switch::rightSwitch, functionRight.get()},
                                {pedal::Switch::leftSwitchOnK6,
                                 driver::UserFunction::decreaseDepth},
                                {pedal::Switch::rightSwitchOnK6,
                                 driver::UserFunction::increaseDepth}},
      known_(knownPedals), sorted_(new QSortFilterProxyModel(this)),
      makeDevice_(makeDevice ? std::move(makeDevice) : [](const QBluetoothDeviceInfo& info) {
          return std::make_shared<bluetooth::Pedal>(info, nullptr);
      }) {
    functionLeft.connectByName(this, "setFunctionLeft", {"driver::UserFunction"});
    functionRight.connectByName(this, "setFunctionRight", {"driver::UserFunction"});
    sorted_->setSourceModel(this);
    // Sorting happens in the proxy alone: ids A and B appear there as B, A, while items keeps the
    // order of discovery. Row numbers in this class are therefore positions in items, not in the
    // sorted view.
    sorted_->setSortRole(static_cast<int>(PedalRoles::deviceID));
    sorted_->sort(0, Qt::DescendingOrder);
}

Pedal::~Pedal() {
    // The devices go with the model; nothing they say on the way reaches it.
    for (const auto& device : devices_) {
        // Qualified because the class has a disconnect(id) of its own, which hides the QObject
        // functions; the same holds for connect.
        QObject::disconnect(device.get(), nullptr, this, nullptr);
    }
    // The proxy goes before the rows it reads.
    delete sorted_;
}

QVariant Pedal::devices() const {
    return QVariant::fromValue(static_cast<QObject*>(sorted_));
}

QHash<int, QByteArray> Pedal::roleNames() const {
    return {{static_cast<int>(PedalRoles::deviceID), "deviceID"},
            {static_cast<int>(PedalRoles::name), "name"},
            {static_cast<int>(PedalRoles::battery), "battery"},
            {static_cast<int>(PedalRoles::connectedState), "connectedState"}};
}

QVariant Pedal::roleData(const PedalInfo& item, PedalRoles role) const {
    switch (role) {
    case PedalRoles::deviceID:
        return item.id;
    case PedalRoles::name:
        return item.name;
    case PedalRoles::battery:
        // Widened from eight bits so that the view receives a plain number.
        return QVariant::fromValue(static_cast<uint>(item.battery));
    case PedalRoles::connectedState:
        return item.state;
    }
    return {};
}

// The pointer is borrowed from devices_ and must not be kept beyond the removal of that entry; an
// unknown id gives null.
bluetooth::Pedal* Pedal::deviceOf(const QString& id) const {
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&](const auto& device) { return device->id() == id; });
    return found == devices_.end() ? nullptr : found->get();
}

// Gives -1 for an id without a row, which callers must test before indexing items.
int Pedal::rowOf(const QString& id) const {
    const auto found = std::find_if(items.begin(), items.end(),
                                    [&](const PedalInfo& row) { return row.id == id; });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void Pedal::onFound(const QBluetoothDeviceInfo& nfo, const bluetooth::AdvInfo& ai) {
    // A repeated sighting only refreshes the signal strength, so a pedal seen five times in a scan
    // still has one device and one row.
    if (bluetooth::Pedal* known = deviceOf(ai.id)) {
        known->setRssi(nfo);
        return;
    }
    const std::shared_ptr<bluetooth::Pedal> device = makeDevice_(nfo);
    // The signals are wired up before connectToDevice can be called below, so that no early answer
    // from the device goes unheard.
    QObject::connect(device.get(), &bluetooth::Pedal::deviceReady, this, &Pedal::onDeviceReady);
    QObject::connect(device.get(), &bluetooth::Device::disconnected, this,
                     &Pedal::onDeviceDisconnected);
    QObject::connect(device.get(), &bluetooth::Pedal::batteryLevel, this,
                     &Pedal::onBatteryLevelChanged);
    QObject::connect(device.get(), &bluetooth::Pedal::pedalPressed, this, &Pedal::onPressed);
    devices_.push_back(device);

    PedalInfo row{device->id(), device->battery(), device->name(), stateDisconnected};
    // A pedal the user connected before is linked at once and its row starts as connecting; others
    // wait for connect().
    const bool isKnown = known_.contains(row.id);
    if (isKnown) {
        row.state = stateConnecting;
        device->connectToDevice();
    }
    // A row that already has this id is overwritten instead of doubled, which keeps ids unique for
    // rowOf; all four roles are then reported as changed.
    const int existing = rowOf(row.id);
    if (existing < 0) {
        appendItem(row);
    } else {
        replaceItem(existing, row,
                    {static_cast<int>(PedalRoles::deviceID), static_cast<int>(PedalRoles::name),
                     static_cast<int>(PedalRoles::battery),
                     static_cast<int>(PedalRoles::connectedState)});
    }
    emit countChanged(count());
    // The last argument is true for a pedal that is not on the known list.
    emit newPedal(row.id, row.name, !isKnown);
}

void Pedal::onDiscoveryComplete(const bluetooth::DiscoveredDevices& devices) {
    // A radio that changes its address would otherwise add a pedal per address for ever.
    QSet<QString> seen;
    for (const auto& device : devices) {
        seen.insert(device.first);
    }
    // Collected first, because erasing from devices_ inside the loop over it would invalidate the
    // iterators. With A, B and C held, a scan that saw only A and a link to B, just C ends up
    // here.
    std::vector<std::shared_ptr<bluetooth::Pedal>> stale;
    for (const auto& device : devices_) {
        if (!seen.contains(device->id()) && !device->hasLink()) {
            stale.push_back(device);
        }
    }
    if (stale.empty()) {
        return;
    }
    QOV_LOG(warn) << "Forgetting pedals not seen in the last Bluetooth scan: " << stale.size();
    for (const auto& device : stale) {
        // Cut off before its row goes, so that a late signal cannot reach the model for a
        // forgotten pedal.
        QObject::disconnect(device.get(), nullptr, this, nullptr);
        const int row = rowOf(device->id());
        if (row >= 0) {
            removeItems(row, row);
        }
        // The entry in the stale list still owns the device, so it is destroyed only when this
        // method returns.
        devices_.erase(std::find(devices_.begin(), devices_.end(), device));
    }
    emit countChanged(count());
}

void Pedal::connect(const QString& id) {
    bluetooth::Pedal* device = deviceOf(id);
    if (device == nullptr) {
        return;
    }
    device->connectToDevice();
    const int row = rowOf(id);
    if (row >= 0) {
        // Shown as connecting right away; onDeviceReady later moves the row to connected.
        items[static_cast<std::size_t>(row)].state = stateConnecting;
        notifyChanged(row, {static_cast<int>(PedalRoles::connectedState)});
    }
    // Remembered on request, not on success, so onFound connects this pedal by itself when it is
    // discovered anew.
    known_.append(id);
    emit updateKnownPedals(known_);
}

void Pedal::disconnect(const QString& id) {
    bluetooth::Pedal* device = deviceOf(id);
    if (device == nullptr) {
        return;
    }
    // The row is left as it is; its state changes when the device signals the end of the link to
    // onDeviceDisconnected.
    device->disconnectFromDevice();
    known_.removeAll(id);
    emit updateKnownPedals(known_);
}

// Writes state and, if given, battery into the row, then reports exactly the roles the caller
// lists. A caller that passes a battery level must therefore list the battery role too, or the
// view keeps showing the old one. An id without a row is ignored.
void Pedal::setState(const QString& id, int state, const QVector<int>& roles,
                     boost::optional<std::uint8_t> battery) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    PedalInfo& item = items[static_cast<std::size_t>(row)];
    item.state = state;
    if (battery) {
        item.battery = *battery;
    }
    notifyChanged(row, roles);
}

void Pedal::onDeviceReady(QString id, std::uint8_t, std::uint8_t batteryLevel, bluetooth::DisInfo,
                          short) {
    // The user is told only about pedals that have a row; for others setState does nothing either.
    const bool known = rowOf(id) >= 0;
    setState(id, stateConnected,
             {static_cast<int>(PedalRoles::battery), static_cast<int>(PedalRoles::connectedState)},
             batteryLevel);
    if (known) {
        emit notify(NotificationType::info,
                    QCoreApplication::translate("FootPedalConnect", "Pedal Connected"));
    }
    updateAnyConnected();
}

void Pedal::onDeviceDisconnected(QString id) {
    const bool known = rowOf(id) >= 0;
    setState(id, stateDisconnected, {static_cast<int>(PedalRoles::connectedState)});
    if (known) {
        emit notify(NotificationType::info,
                    QCoreApplication::translate("FootPedalConnect", "Pedal Disconnected"));
    }
    updateAnyConnected();
}

void Pedal::updateAnyConnected() {
    // Recomputed from all rows instead of counted: if one of two connected pedals drops, the
    // result stays true and no signal is sent.
    const bool any = std::any_of(items.begin(), items.end(),
                                 [](const PedalInfo& row) { return row.state == stateConnected; });
    if (any != anyConnected_) {
        anyConnected_ = any;
        emit anyConnectedChanged(any);
    }
}

void Pedal::onBatteryLevelChanged(QString id, std::uint8_t level) {
    const int row = rowOf(id);
    if (row < 0) {
        return;
    }
    items[static_cast<std::size_t>(row)].battery = level;
    notifyChanged(row, {static_cast<int>(PedalRoles::battery)});
}

// The pedal's id is ignored, so two pedals with the same switch trigger the same function. emplace
// returns an existing entry untouched and adds a disabled one at the first press of an unlisted
// switch; pedalPressed is emitted for disabled switches as well.
void Pedal::onPressed(QString, pedal::Switch sw) {
    if (sw == pedal::Switch::noSwitch) {
        return;
    }
    // Every pedal's switches share one table; a switch without an entry is disabled.
    const driver::UserFunction fn =
        switches_.emplace(sw, driver::UserFunction::disabled).first->second;
    QOV_LOG(info) << "pedal button pressed: " << nameOr(sw) << ":" << nameOr(fn);
    emit pedalPressed(sw, fn);
}

void Pedal::setFunctionLeft(driver::UserFunction fn) {
    // Takes effect at the next press, because onPressed looks the function up each time.
    switches_[pedal::Switch::leftSwitch] = fn;
}

void Pedal::setFunctionRight(driver::UserFunction fn) {
    switches_[pedal::Switch::rightSwitch] = fn;
}

} // namespace qov::model

#include "moc_Pedal.cpp"
