/*
 * Declares two services that share one pattern: each keeps the host, a registry handle and a peer
 * that may be null. Power queries go to the peer, and the location service adds a queue that
 * brings permission answers back to it.
 */
#pragma once

// Bluetooth and location services over the host's peer objects, which report their on/off
// state through the service registry.

#include "gui/system/BluetoothService.h"
#include "gui/system/Host.h"
#include "gui/system/LocationService.h"
#include "gui/system/OSPermission.h"

#include "core/thread/FunctionQueue.h"

#include <cstdint>
#include <memory>

namespace qov::system {

class PeerBluetoothService : public BluetoothService {
    Q_OBJECT
public:
    PeerBluetoothService(std::shared_ptr<Host> host, QObject* parent);
    ~PeerBluetoothService() override;

    std::int64_t handle() const { return handle_; }

    bool isPoweredOn() override;
    bool isValid() override;
    bool isAvailable() override;
    bool hasPermission() override;
    void powerOn() override;
    void requestPermission() override;

private:
    std::shared_ptr<Host> host_;
    // Obtained before the peer is made, because the peer is constructed with it.
    std::int64_t handle_;
    // Null when the host could not make it; isPoweredOn then answers false and powerOn does
    // nothing.
    std::unique_ptr<Peer> peer_;
};

class PeerLocationService : public LocationService {
    Q_OBJECT
public:
    PeerLocationService(std::shared_ptr<Host> host, QObject* parent);
    ~PeerLocationService() override;

    std::int64_t handle() const { return handle_; }

    bool isNeeded() override;
    bool isAvailable() override;
    bool isPoweredOn() override;
    bool hasPermission() override;
    void powerOn() override;
    void requestPermission() override;

private:
    void onPermission(OSPermissionStatus status);

    std::shared_ptr<Host> host_;
    std::int64_t handle_;
    std::unique_ptr<Peer> peer_;
    // Owned here and lent weakly to a pending request, which therefore does not keep it alive.
    std::shared_ptr<FunctionQueue> queue_;
};

} // namespace qov::system
