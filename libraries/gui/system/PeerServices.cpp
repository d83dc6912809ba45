/*
 * Ties each service to a peer object made by the host. A constructor registers the service first
 * and gives the resulting handle to the peer, whose reports come back through the registry as
 * queued signals. If the peer cannot be made, the service still exists and reads as powered off.
 * Location permission goes through the runtime permission functions, and its answer returns over
 * the function queue. Destruction takes the service out of the registry before releasing the peer.
 */
#include "gui/system/PeerServices.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/system/ServiceRegistry.h"

#include <QMetaObject>
#include <QPointer>

#include <utility>

namespace qov::system {

namespace {

/// Enters the service in the registry; a report reaches it as a queued emit on its thread.
template <class Service>
std::int64_t enter(Service* service) {
    return registerService([service](bool on) {
        // With `service` as the context object, Qt drops the queued emit if the service is
        // destroyed before it runs.
        QMetaObject::invokeMethod(
            service, [service, on] { emit service->isPoweredOnChanged(on); }, Qt::QueuedConnection);
    });
}

std::unique_ptr<Peer> makePeer(Host& host, PeerKind kind, std::int64_t handle,
                               const char* failure) {
    Answer<std::unique_ptr<Peer>> made = host.makePeer(kind, handle);
    // Logs an exception and passes the value on, so callers must allow for null.
    if (made.exception) {
        QOV_LOG(error) << failure;
    }
    return std::move(made.value);
}

} // namespace

PeerBluetoothService::PeerBluetoothService(std::shared_ptr<Host> host, QObject* parent)
    : BluetoothService(parent), host_(std::move(host)), handle_(enter(this)) {
    peer_ = makePeer(*host_, PeerKind::bluetooth, handle_,
                     "Android exception occured when creating the Bluetooth adaptor");
}

PeerBluetoothService::~PeerBluetoothService() {
    // Unregistering waits for a report in progress, so none can post to this object afterwards;
    // only then is the peer destroyed.
    unregisterService(handle_);
    peer_.reset();
}

bool PeerBluetoothService::isPoweredOn() {
    return peer_ != nullptr && peer_->isPoweredOn();
}
bool PeerBluetoothService::isValid() {
    return peer_ != nullptr && peer_->isValid();
}
bool PeerBluetoothService::isAvailable() {
    return true;
}
bool PeerBluetoothService::hasPermission() {
    return true;
}

void PeerBluetoothService::powerOn() {
    if (peer_ != nullptr) {
        peer_->powerOn();
    }
}

void PeerBluetoothService::requestPermission() {}

PeerLocationService::PeerLocationService(std::shared_ptr<Host> host, QObject* parent)
    : LocationService(parent), host_(std::move(host)), handle_(enter(this)),
      queue_(FunctionQueue::create(this)) {
    peer_ = makePeer(*host_, PeerKind::location, handle_,
                     "Android exception occured when creating the location adaptor");
}

PeerLocationService::~PeerLocationService() {
    unregisterService(handle_);
    peer_.reset();
}

bool PeerLocationService::isNeeded() {
    return true;
}
bool PeerLocationService::isAvailable() {
    return true;
}
bool PeerLocationService::isPoweredOn() {
    return peer_ != nullptr && peer_->isPoweredOn();
}
bool PeerLocationService::hasPermission() {
    // Asks afresh on each call, so a grant made in the settings shows up.
    return hasOSPermission(OSPermission::Location);
}

void PeerLocationService::powerOn() {
    if (peer_ != nullptr) {
        peer_->powerOn();
    }
}

void PeerLocationService::requestPermission() {
    // The answer may come on the platform's thread: it is handled on the service's own.
    requestOSPermission(OSPermission::Location,
                        WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue_), this,
                                         &PeerLocationService::onPermission));
}

void PeerLocationService::onPermission(OSPermissionStatus status) {
    // The signal goes out first, as false for any refusal; the settings dialog follows for Blocked
    // alone.
    emit hasPermissionChanged(status == OSPermissionStatus::Granted);
    if (status == OSPermissionStatus::Blocked) {
        explainOSPermission(OSPermission::Location);
    }
}

} // namespace qov::system

#include "moc_PeerServices.cpp"
