#pragma once

// The service that joins and leaves Wi-Fi networks for the auto-join.

#include <QString>

#include <functional>
#include <memory>

namespace qov::system {

/// The outcome of one join: 0 joined, 1 cancelled by the user, anything else failed.
enum class AutoConnectResult : int { succeeded = 0, cancelled = 1, failed = 2 };

class IAutoJoin {
public:
    virtual ~IAutoJoin() = default;
    /// False: the service cannot join networks; the user joins by hand.
    virtual bool isSupported() = 0;
    /// Calls `done` once with the outcome, at any later time, on any thread.
    virtual void join(const QString& ssid, const QString& password,
                      std::function<void(AutoConnectResult)> done) = 0;
    virtual void cancel() = 0;
    virtual void disconnectNetwork(const QString& ssid) = 0;
};

/// A join service that cannot join: for platforms where the application supplies none.
std::unique_ptr<IAutoJoin> makeUnsupportedAutoJoin();

} // namespace qov::system
