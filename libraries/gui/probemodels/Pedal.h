/*
 * Declares a list model whose rows describe foot pedals to the user interface, with connect and
 * disconnect callable from QML. Scan results come in through onFound and onDiscoveryComplete,
 * device events through slots that name the pedal by its id, and the outcome leaves as signals
 * such as pedalPressed. Rows hold plain display data while the device objects live in a separate
 * vector, so the id is what ties a row to its device.
 */
#pragma once

// The Bluetooth foot pedals found by the search: one device per pedal, known pedals
// connected automatically, and a switch press turned into a user function.

#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/PedalEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/bluetooth/devices/AdvInfo.h"
#include "gui/bluetooth/services/DisInfo.h"
#include "gui/listmodel/Vector.h"

#include <QBluetoothDeviceInfo>
#include <QStringList>
#include <QVariant>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QSortFilterProxyModel;

namespace qov::bluetooth {
// A forward declaration is enough here, because the class is used only through pointers and as a
// template argument.
class Pedal;
}

namespace qov::model {

struct PedalInfo {
    QString id;
    std::uint8_t battery = 0;
    QString name;
    /// 0 disconnected, 1 connecting, 2 connected.
    int state = 0;
};

enum class PedalRoles {
    // Starting above Qt::UserRole keeps these values clear of Qt's built-in roles; the entries
    // below follow on by one.
    deviceID = Qt::UserRole + 1,
    name,
    battery,
    connectedState,
};

class Pedal : public Vector<PedalInfo, PedalRoles> {
    Q_OBJECT
    Q_PROPERTY(QVariant devices READ devices CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using DeviceFactory =
        std::function<std::shared_ptr<bluetooth::Pedal>(const QBluetoothDeviceInfo&)>;

    /// `makeDevice` builds the device of a newly found pedal; by default a Bluetooth pedal.
    Pedal(const PropertyQt<driver::UserFunction>& functionLeft,
          const PropertyQt<driver::UserFunction>& functionRight, const QStringList& knownPedals,
          QObject* parent = nullptr, DeviceFactory makeDevice = {});
    ~Pedal() override;

    QVariant devices() const;
    // Counts the device objects, not the rows held by the base class.
    int count() const { return static_cast<int>(devices_.size()); }
    bool anyConnected() const { return anyConnected_; }
    const QStringList& knownPedals() const { return known_; }
    QHash<int, QByteArray> roleNames() const override;

    // This name hides QObject::connect inside the class, so signal wiring there has to be written
    // as QObject::connect.
    Q_INVOKABLE void connect(const QString& id);
    Q_INVOKABLE void disconnect(const QString& id);

signals:
    void pedalPressed(pedal::Switch sw, driver::UserFunction fn);
    void updateKnownPedals(QStringList knownPedals);
    void countChanged(int count);
    void notify(NotificationType type, QString message);
    void anyConnectedChanged(bool connected);
    void newPedal(QString id, QString name, bool isDisconnected);

public slots:
    void onFound(const QBluetoothDeviceInfo& nfo, const qov::bluetooth::AdvInfo& ai);
    /// Forgets the pedals the finished scan did not see and that have no link.
    void onDiscoveryComplete(const qov::bluetooth::DiscoveredDevices& devices);
    void setFunctionLeft(driver::UserFunction fn);
    void setFunctionRight(driver::UserFunction fn);
    void onDeviceReady(QString id, std::uint8_t pressed, std::uint8_t batteryLevel,
                       qov::bluetooth::DisInfo info, short rssi);
    void onBatteryLevelChanged(QString id, std::uint8_t level);
    void onDeviceDisconnected(QString id);
    void onPressed(QString id, pedal::Switch sw);

protected:
    QVariant roleData(const PedalInfo& item, PedalRoles role) const override;

private:
    bluetooth::Pedal* deviceOf(const QString& id) const;
    int rowOf(const QString& id) const;
    // Leaving out battery passes boost::none, which is distinct from a real level of 0.
    void setState(const QString& id, int state, const QVector<int>& roles,
                  boost::optional<std::uint8_t> battery = boost::none);
    void updateAnyConnected();

    // Keyed by switch, so a switch has at most one function at a time.
    std::map<pedal::Switch, driver::UserFunction> switches_;
    std::vector<std::shared_ptr<bluetooth::Pedal>> devices_;
    QStringList known_;
    bool anyConnected_ = false;
    // Has no initializer here, so the constructor must set it before anything reads it.
    QSortFilterProxyModel* sorted_;
    DeviceFactory makeDevice_;
};

} // namespace qov::model
