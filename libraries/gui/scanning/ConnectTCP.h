#pragma once

// Keeps the command connection to one scanner in step with what the application asks
// for: connects to the requested target, retries 2 s after a failure or a drop,
// disconnects when the target changes, and starts no attempt while the application is in
// the background. Relays the scanner's unasked notifications as Qt signals on the GUI
// thread. Every operation goes through the ConnectInterface it is given.

#include "core/qt/PropertyQt.h"
#include "gui/scanning/ConnectInterface.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class QState;
class QStateMachine;
class QTimer;

namespace qov {

class FunctionQueue;

/// The pauses of the connection controller's machine; tests shorten them.
struct ConnectIntervals {
    int waitMs = 2000;
    int disconnectMs = 3000;
};

class ConnectTCP : public QObject {
    Q_OBJECT

public:
    struct Target {
        Target() = default;
        Target(QString ip_, std::uint16_t port_, std::int64_t networkID_)
            : ip(std::move(ip_)), port(port_), networkID(networkID_) {}

        /// Empty: no connection wanted.
        QString ip;
        std::uint16_t port = 0;
        std::int64_t networkID = 0;
        /// Connect time-out, whole seconds.
        std::int32_t timeout = 3;

        /// "%1:%2 (networkID %3)"; the time-out is not shown.
        QString toString() const;
    };

    using Intervals = ConnectIntervals;

    /// Throws when the property's change signal cannot reach applicationStateChanged.
    ConnectTCP(std::unique_ptr<ConnectInterface> connection, std::shared_ptr<FunctionQueue> queue,
               const PropertyQt<Qt::ApplicationState>& applicationState, QObject* parent = nullptr,
               Intervals intervals = Intervals());
    ~ConnectTCP() override;

    /// Follows the connected state.
    PropertyQt<bool> isConnected() const;

    const Target& requestedTarget() const noexcept { return requested; }
    const Target& currentTarget() const noexcept { return current; }

signals:
    void onError(QString message);
    void probeIPChanged(QString probeIP);
    void onProbePoweringDown(qov::ShutdownInfo info, QDateTime received);
    void probeGrabbed();
    void onDebugMessage(std::string msg);
    void onButton(qov::ButtonInfo nfo);
    void onUserFunction(qov::driver::UserFunction fn);
    void startDisconnect();
    void startConnect();
    void connectionDropped();
    void connected();
    void connectFailed();

public slots:
    void connectTo(QString ip, uint16_t port, std::int64_t networkID);
    /// The pass phrase is handed on and neither kept nor shown.
    void sslInitialized(QByteArray privateKeyPath, QByteArray certificatePath, QByteArray u);
    void applicationStateChanged(Qt::ApplicationState state);

private:
    bool shouldConnect() const;
    bool shouldDisconnect() const { return !(requested == current); }
    void evaluate();
    void buildMachine(const Intervals& intervals);
    void attemptConnect();
    void connectCompleted(std::uint64_t attempt, const Target& target,
                          const boost::optional<driver::Error>& error);
    void attemptDisconnect();
    friend bool operator==(const Target& a, const Target& b);

    std::unique_ptr<ConnectInterface> connection;
    std::shared_ptr<FunctionQueue> queue;
    Qt::ApplicationState applicationState;
    Target requested;
    Target current;
    QState* connectedState = nullptr;
    std::vector<boost::signals2::scoped_connection> relays;
    QStateMachine* machine = nullptr;
    QState* idle = nullptr;
    QState* wait = nullptr;
    QState* connecting = nullptr;
    /// Counts entries into the connect attempt; a completion applies only to its own.
    std::uint64_t attempts = 0;
};

bool operator==(const ConnectTCP::Target& a, const ConnectTCP::Target& b);
bool operator!=(const ConnectTCP::Target& a, const ConnectTCP::Target& b);

} // namespace qov
