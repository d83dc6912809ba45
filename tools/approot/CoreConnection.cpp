/*
 * Puts the connection controller's interface on top of the core: each override hands its arguments
 * to the core_ method of the same name, and each signal accessor returns the core's own signal by
 * reference. No state is kept here, so a slot connected through this class sits on the core itself
 * and outlasts this object, and a completion moved in is no longer held here.
 */
#include "tools/approot/CoreConnection.h"

#include "core/facade/Core.h"

#include <utility>

namespace qov::approot {

void CoreConnection::connect(const std::string& host, std::uint16_t port, std::int64_t networkID,
                             std::chrono::milliseconds timeout, ConnectCompletion completion) {
    core_.connect(host, port, static_cast<long>(networkID), timeout,
                  [completion = std::move(completion)](const boost::optional<driver::Error>& error,
                                                       unsigned short streamPort) {
                      // An empty completion is allowed here; the check keeps a connect without one
                      // from calling an empty callable when the core answers with its error and
                      // stream port.
                      if (completion) {
                          completion(error, streamPort);
                      }
                  });
}

void CoreConnection::disconnect(Completion completion) {
    core_.disconnect(std::move(completion));
}

void CoreConnection::setPrivateKey(const std::string& privateKeyPath,
                                   const std::string& certificatePath,
                                   const std::string& passPhrase, Completion completion) {
    core_.setPrivateKey(privateKeyPath, certificatePath, passPhrase, std::move(completion));
}

boost::signals2::signal<void()>& CoreConnection::connectionLostSignal() {
    return core_.connectionLostSignal();
}

boost::signals2::signal<void(const ShutdownInfo&)>& CoreConnection::shutdownSignal() {
    return core_.shutdownSignal();
}

boost::signals2::signal<void()>& CoreConnection::probeGrabbedSignal() {
    return core_.probeGrabbedSignal();
}

boost::signals2::signal<void(const std::string&)>& CoreConnection::debugMessageSignal() {
    return core_.debugMessageSignal();
}

boost::signals2::signal<void(const ButtonInfo&)>& CoreConnection::buttonSignal() {
    return core_.buttonSignal();
}

boost::signals2::signal<void(const driver::UserFunction&)>& CoreConnection::userFunctionSignal() {
    return core_.userFunctionSignal();
}

} // namespace qov::approot
