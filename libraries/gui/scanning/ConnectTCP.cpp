/*
 * Keeps a scanner connection in line with the requested target through a state machine with idle,
 * wait, connecting, connected and disconnecting states. connectTo and applicationStateChanged
 * update what is wanted and call evaluate, whose signals matter only in the states that listen for
 * them. State entry starts the work on the ConnectInterface, and its completions come back through
 * the function queue as signals that move the machine on. `requested` holds the wanted target and
 * `current` the connected one; leaving the connected state clears `current`, so a lost link is
 * retried after the wait.
 */
#include "gui/scanning/ConnectTCP.h"

#include "core/log/Log.h"
#include "core/qt/StateMachine.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"

#include <QState>
#include <QStateMachine>

#include <functional>
#include <string>

namespace qov {

namespace {

// The explicit size keeps zero bytes inside the array, where a conversion from the bare pointer
// would stop at the first one.
std::string bytes(const QByteArray& array) {
    return std::string(array.constData(), static_cast<std::size_t>(array.size()));
}

QString errorText(const driver::Error& error) {
    return QString::fromStdString(driver::toString(error));
}

} // namespace

QString ConnectTCP::Target::toString() const {
    return QStringLiteral("%1:%2 (networkID %3)").arg(ip).arg(port).arg(networkID);
}

// The timeout takes part, so the same address with another timeout counts as a different target.
bool operator==(const ConnectTCP::Target& a, const ConnectTCP::Target& b) {
    return a.ip == b.ip && a.port == b.port && a.networkID == b.networkID && a.timeout == b.timeout;
}

bool operator!=(const ConnectTCP::Target& a, const ConnectTCP::Target& b) {
    return !(a == b);
}

// Takes over the connection and the initial application state, then follows later changes through
// the slot named here. The relays carry the interface's signals over to the queue.
ConnectTCP::ConnectTCP(std::unique_ptr<ConnectInterface> connection_,
                       std::shared_ptr<FunctionQueue> queue_,
                       const PropertyQt<Qt::ApplicationState>& applicationState_, QObject* parent,
                       Intervals intervals)
    : QObject(parent), connection(std::move(connection_)), queue(std::move(queue_)),
      applicationState(applicationState_.get()) {
    applicationState_.connect(this, "applicationStateChanged");

    // Relays run on the interface's threads: they copy the arguments and post the emission.
    const std::weak_ptr<const FunctionQueue> weakQueue = queue;
    const auto post = [&](auto emitter) {
        return WeakFunctionPost<ConnectTCP, decltype(emitter)>(weakQueue, this, emitter);
    };
    relays.emplace_back(connection->connectionLostSignal().connect(
        post([](ConnectTCP* self) { emit self->connectionDropped(); })));
    // The time is taken on the interface's thread when the signal arrives, so a delay in the queue
    // does not shift the moment that listeners get.
    relays.emplace_back(connection->shutdownSignal().connect(
        [relay = post([](ConnectTCP* self, const ShutdownInfo& info, const QDateTime& received) {
             emit self->onProbePoweringDown(info, received);
         })](const ShutdownInfo& info) { relay(info, QDateTime::currentDateTime()); }));
    relays.emplace_back(connection->probeGrabbedSignal().connect(
        post([](ConnectTCP* self) { emit self->probeGrabbed(); })));
    relays.emplace_back(connection->debugMessageSignal().connect(
        post([](ConnectTCP* self, const std::string& text) { emit self->onDebugMessage(text); })));
    relays.emplace_back(connection->buttonSignal().connect(
        post([](ConnectTCP* self, const ButtonInfo& info) { emit self->onButton(info); })));
    relays.emplace_back(connection->userFunctionSignal().connect(
        post([](ConnectTCP* self, const driver::UserFunction& function) {
            emit self->onUserFunction(function);
        })));

    buildMachine(intervals);
}

// The relays disconnect first because their signals belong to the connection, which is destroyed
// last. Giving up the queue before that leaves this object's completions only their weak reference
// to it.
ConnectTCP::~ConnectTCP() {
    relays.clear();
    queue.reset();
    connection.reset();
}

void ConnectTCP::buildMachine(const Intervals& intervals) {
    machine = new QStateMachine(this);
    idle = statemachine::makeState(machine, "idle", __FILE__, __LINE__, "ConnectTCP");
    wait = statemachine::makeState(machine, "wait", __FILE__, __LINE__, "ConnectTCP");
    connecting =
        statemachine::makeState(machine, "attemptConnect", __FILE__, __LINE__, "ConnectTCP");
    connectedState = new QState(machine);
    QState* disconnecting =
        statemachine::makeState(machine, "attemptDisconnect", __FILE__, __LINE__, "ConnectTCP");

    // The idle state starts an attempt either on the signal or by the automatic event its entry
    // handler posts when a target is already waiting.
    idle->addTransition(this, &ConnectTCP::startConnect, connecting);
    new statemachine::AutoTransition(idle, connecting);
    connecting->addTransition(this, &ConnectTCP::connected, connectedState);
    connecting->addTransition(this, &ConnectTCP::connectFailed, wait);
    // A new target abandons the running attempt by way of idle, which starts the next one. The old
    // attempt's completion still arrives and is sorted out in connectCompleted.
    connecting->addTransition(this, &ConnectTCP::probeIPChanged, idle);
    // The wait state listens to no request signal, so a target set during the pause is picked up
    // when the timer leads back to idle.
    statemachine::timeout(wait, idle, intervals.waitMs);
    connectedState->addTransition(this, &ConnectTCP::startDisconnect, disconnecting);
    new statemachine::AutoTransition(connectedState, disconnecting);
    // A link lost unasked goes through the pause before a retry, while the same signal during a
    // wanted disconnect leads straight to idle.
    connectedState->addTransition(this, &ConnectTCP::connectionDropped, wait);
    disconnecting->addTransition(this, &ConnectTCP::connectionDropped, idle);
    // Without this timer a disconnect that never completes would hold the machine here for good.
    statemachine::timeout(disconnecting, wait, intervals.disconnectMs);

    connect(idle, &QState::entered, this, [this] {
        if (shouldConnect()) {
            machine->postEvent(new statemachine::AutoEvent(idle, connecting));
        }
    });
    connect(connecting, &QState::entered, this, [this] { attemptConnect(); });
    // Entry checks again because a startDisconnect raised before this state was active has been
    // lost.
    connect(connectedState, &QState::entered, this, [this, disconnecting] {
        if (shouldDisconnect()) {
            machine->postEvent(new statemachine::AutoEvent(connectedState, disconnecting));
        }
    });
    // With `current` empty, the requested target differs from it again, which is what lets
    // shouldConnect succeed on the way back through idle.
    connect(connectedState, &QState::exited, this, [this] { current = Target(); });
    connect(disconnecting, &QState::entered, this, [this] { attemptDisconnect(); });

    machine->setInitialState(idle);
    machine->start();
}

PropertyQt<bool> ConnectTCP::isConnected() const {
    return PropertyQt<bool>(connectedState, &QAbstractState::activeChanged,
                            connectedState->active());
}

// An empty address means that no connection is wanted, and new attempts start only while the
// application is active.
bool ConnectTCP::shouldConnect() const {
    return requested != current && !requested.ip.isEmpty() &&
           applicationState == Qt::ApplicationActive;
}

// Both signals may be raised in one call; the active state decides which one counts. For a new
// target while connected, the first starts the disconnect and idle later starts the connect. An
// empty address raises only the first, so the machine then rests in idle.
void ConnectTCP::evaluate() {
    if (requested != current) {
        emit startDisconnect();
    }
    if (shouldConnect()) {
        emit startConnect();
    }
}

void ConnectTCP::connectTo(QString ip, uint16_t port, std::int64_t networkID) {
    Target candidate(std::move(ip), port, networkID);
    if (candidate == requested) {
        return;
    }
    // Stored before the signal, because probeIPChanged can bring the machine to idle, whose entry
    // handler reads the new target.
    requested = std::move(candidate);
    emit probeIPChanged(requested.ip);
    evaluate();
}

void ConnectTCP::applicationStateChanged(Qt::ApplicationState state) {
    if (state == applicationState) {
        return;
    }
    applicationState = state;
    evaluate();
}

void ConnectTCP::attemptConnect() {
    QOV_LOG(info) << "Attempting to connect to " << requested.toString().toStdString();
    // The number and a copy of the target travel with the completion, since `requested` may change
    // before it arrives.
    const std::uint64_t attempt = ++attempts;
    const Target target = requested;
    WeakFunctionPost completion(
        std::weak_ptr<const FunctionQueue>(queue), this,
        [attempt, target](ConnectTCP* self, const boost::optional<driver::Error>& error,
                          std::uint16_t) { self->connectCompleted(attempt, target, error); });
    // The target's timeout is in seconds and the interface takes milliseconds: 5 becomes 5000. The
    // multiplication is done in 64 bits.
    connection->connect(target.ip.toStdString(), target.port, target.networkID,
                        std::chrono::milliseconds(std::int64_t(target.timeout) * 1000), completion);
}

void ConnectTCP::connectCompleted(std::uint64_t attempt, const Target& target,
                                  const boost::optional<driver::Error>& error) {
    // If attempt 1 is still open when attempt 2 starts, the completion carrying 1 no longer
    // matches and must not move the machine.
    if (attempt != attempts || !connecting->active()) {
        // Superseded: a newer attempt or another state owns the connection now.
        QOV_LOG(info) << "Ignoring a superseded connect completion for "
                      << target.toString().toStdString() << ": "
                      << (error ? driver::toString(*error) : std::string("connected"));
        // A late success in idle or wait leaves a link that nobody asked for, so it is closed. In
        // the other states a disconnect here could hit the link of a newer attempt or repeat one
        // already under way.
        if (!error && (idle->active() || wait->active())) {
            connection->disconnect([](const boost::optional<driver::Error>& failure) {
                if (failure) {
                    QOV_LOG(info) << "Disconnecting a superseded connection: "
                                  << driver::toString(*failure);
                }
            });
        }
        return;
    }
    if (error) {
        emit onError(QStringLiteral("Failed to connect to probe at %1: %2")
                         .arg(target.toString(), errorText(*error)));
        // Each timeout grants the next attempt three seconds more, so 5 is followed by 8. A target
        // replaced in the meantime keeps its own value.
        if (error->code == driver::ErrorType::timeout && target == requested) {
            requested.timeout += 3;
        }
        emit connectFailed();
        return;
    }
    // Set before the signal, so that code run by it already finds `current` filled in.
    current = target;
    emit connected();
}

// A failure is reported, yet connectionDropped follows in either case, because the interface
// counts the link as gone whatever the outcome.
void ConnectTCP::attemptDisconnect() {
    connection->disconnect(WeakFunctionPost(
        std::weak_ptr<const FunctionQueue>(queue), this,
        [](ConnectTCP* self, const boost::optional<driver::Error>& error) {
            if (error) {
                emit self->onError(QStringLiteral("Failed to disconnect from scanner: ") +
                                   errorText(*error));
            }
            emit self->connectionDropped();
        }));
}

// Passes the credentials on without touching the state machine. Only a failure is reported,
// through onError; success raises no signal.
void ConnectTCP::sslInitialized(QByteArray privateKeyPath, QByteArray certificatePath,
                                QByteArray u) {
    connection->setPrivateKey(
        bytes(privateKeyPath), bytes(certificatePath), bytes(u),
        WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue), this,
                         [](ConnectTCP* self, const boost::optional<driver::Error>& error) {
                             if (error) {
                                 emit self->onError(
                                     QStringLiteral("Failed to set private key path: ") +
                                     errorText(*error));
                             }
                         }));
}

} // namespace qov

#include "moc_ConnectTCP.cpp"
