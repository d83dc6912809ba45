#pragma once

// Every call into the host application's helper classes goes through this interface: the
// platform's implementation on a device, a stand-in without these services elsewhere and a
// scripted fake in tests.

#include <QHash>
#include <QString>
#include <QStringList>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov::system {

/// A host call's result, and whether it left an exception pending. The host has already
/// cleared (and reported) the exception when it answers.
template <class T>
struct Answer {
    T value{};
    bool exception = false;
};

/// The host's peer object that follows one service's on/off state. Destroying it asks the
/// peer to stop reporting ("destruct") and unregisters its callback.
class Peer {
public:
    virtual ~Peer() = default;
    virtual bool isPoweredOn() = 0;
    /// Whether the adapter exists (Bluetooth only).
    virtual bool isValid() = 0;
    virtual void powerOn() = 0;
};

enum class PeerKind { bluetooth, location };

/// The contacts of one import: read by index; each read may leave an exception pending.
class ContactSource {
public:
    virtual ~ContactSource() = default;
    virtual int size() = 0;
    /// None: the host gave no name.
    virtual Answer<boost::optional<QString>> displayName(int index) = 0;
    /// None: the host gave no array.
    virtual Answer<boost::optional<std::vector<QString>>> emailAddresses(int index) = 0;
    virtual Answer<boost::optional<std::vector<QString>>> phoneNumbers(int index) = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // Screen, device and store.
    virtual void enableSleep() = 0;
    virtual void disableSleep() = 0;
    virtual void setScreenBrightness(float value) = 0;
    virtual float getScreenBrightness() = 0;
    virtual bool is5GHzBandSupported() = 0;
    virtual bool supportsVibration() = 0;
    virtual QString getPackageId() = 0;
    virtual void vibrate(int milliseconds) = 0;
    /// Shows, on the platform's own thread, the dialog that offers the settings.
    virtual void askToOpenApplicationSettings(const QString& title, const QString& message,
                                              const QString& accept, const QString& cancel) = 0;

    // Runtime permissions, by the platform's permission name.
    virtual bool checkPermission(const QString& permission) = 0;
    virtual bool shouldShowRequestPermissionRationale(const QString& permission) = 0;
    /// `done` receives the map from permission name to granted, on any thread.
    virtual void requestPermissions(const QStringList& permissions,
                                    std::function<void(const QHash<QString, bool>&)> done) = 0;

    // Contacts. A null source stands for a null array.
    virtual Answer<std::unique_ptr<ContactSource>> importContacts() = 0;

    // Service peers. The peer reports its state through `nativeStateChanged` (Services.h)
    // with the handle given here. A null peer means none could be made.
    virtual Answer<std::unique_ptr<Peer>> makePeer(PeerKind kind, std::int64_t handle) = 0;

    // Current Wi-Fi network.
    virtual int sdkVersion() = 0;
    /// 0 when there is none.
    virtual std::int64_t currentNetworkID() = 0;
    /// None when the host answered no object; the text may be quoted or a placeholder.
    virtual boost::optional<QString> currentSSID() = 0;
};

/// The process's host: the platform's unless a test installed another. Any thread.
std::shared_ptr<Host> host();
/// Replaces the process's host (null: back to the platform's); answers the previous one.
std::shared_ptr<Host> installHost(std::shared_ptr<Host> replacement);
/// The platform's host, made once.
std::shared_ptr<Host> platformHost();

} // namespace qov::system
