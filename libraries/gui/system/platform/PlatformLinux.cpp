// Linux stands in for a device without the host's services: nothing sleeps, dims or
// vibrates, every permission is granted, there is no address book and no location
// service, and Bluetooth is the local adapter, if any.

#include "gui/system/BluetoothService.h"
#include "gui/system/Host.h"
#include "gui/system/LocationService.h"

#include <QBluetoothLocalDevice>
#include <QCoreApplication>

namespace qov::system {

namespace {

class LinuxHost : public Host {
public:
    void enableSleep() override {}
    void disableSleep() override {}
    void setScreenBrightness(float) override {}
    // The fixed 1.0 counts as full brightness, so code that raises the screen only from a dimmer
    // level finds nothing to raise or restore.
    float getScreenBrightness() override { return 1.0f; }
    bool is5GHzBandSupported() override { return false; }
    bool supportsVibration() override { return false; }
    QString getPackageId() override { return QCoreApplication::applicationName(); }
    void vibrate(int) override {}
    void askToOpenApplicationSettings(const QString&, const QString&, const QString&,
                                      const QString&) override {}
    bool checkPermission(const QString&) override { return true; }
    bool shouldShowRequestPermissionRationale(const QString&) override { return false; }
    // Runs done before returning, on the caller's thread, so the caller must not hold a lock that
    // done also takes. The map has a true entry for each distinct name: duplicates collapse into
    // one, and an empty list gives an empty map.
    void requestPermissions(const QStringList& permissions,
                            std::function<void(const QHash<QString, bool>&)> done) override {
        QHash<QString, bool> results;
        for (const QString& permission : permissions) {
            results.insert(permission, true);
        }
        done(results);
    }
    // The empty answer holds a null source and no exception, which importContacts() turns into an
    // empty list rather than an error.
    Answer<std::unique_ptr<ContactSource>> importContacts() override { return {}; }
    Answer<std::unique_ptr<Peer>> makePeer(PeerKind, std::int64_t) override { return {}; }
    int sdkVersion() override { return 0; }
    std::int64_t currentNetworkID() override { return 0; }
    // The optional is engaged and holds an empty string, which a caller can tell apart from
    // boost::none.
    boost::optional<QString> currentSSID() override { return QString(); }
};

class LocalBluetoothService : public BluetoothService {
public:
    // device_ is both a member and a QObject child of this object. Members are destroyed before
    // the QObject base deletes its children, and device_ leaves the child list as it goes, so it
    // is not deleted twice.
    explicit LocalBluetoothService(QObject* parent) : BluetoothService(parent), device_(this) {
        // Every mode except HostPoweredOff counts as on, so a change from connectable to
        // discoverable emits true again.
        connect(&device_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                [this](QBluetoothLocalDevice::HostMode mode) {
                    emit isPoweredOnChanged(mode != QBluetoothLocalDevice::HostPoweredOff);
                });
        connect(&device_, &QBluetoothLocalDevice::error, this, &BluetoothService::error);
    }

    // Validity is tested first, so a machine without an adapter reads as powered off whatever
    // hostMode() returns.
    bool isPoweredOn() override {
        return device_.isValid() && device_.hostMode() != QBluetoothLocalDevice::HostPoweredOff;
    }
    bool isValid() override { return device_.isValid(); }
    bool isAvailable() override { return device_.isValid(); }
    bool hasPermission() override { return true; }
    void powerOn() override {
        if (device_.isValid()) {
            device_.powerOn();
        }
    }
    void requestPermission() override {}

private:
    QBluetoothLocalDevice device_;
};

} // namespace

// The host is built on the first call and then shared by every caller. Initialisation of a local
// static is thread-safe, so first calls from two threads still build one instance.
std::shared_ptr<Host> platformHost() {
    static const std::shared_ptr<Host> instance = std::make_shared<LinuxHost>();
    return instance;
}

// The returned pointer owns the service. A parent that is not null must outlive that pointer,
// because a QObject parent deletes its children and the pointer would then delete the service
// again.
std::unique_ptr<BluetoothService> makeBluetoothService(QObject* parent) {
    return std::make_unique<LocalBluetoothService>(parent);
}

// Callers must test the result for null before using it.
std::unique_ptr<LocationService> makeLocationService(QObject*) {
    return nullptr;
}

} // namespace qov::system
