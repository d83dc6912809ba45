#pragma once

// The scanner connection service of the composition: the connection controller's interface
// over the controlling facade, which owns the socket driver.

#include "gui/scanning/ConnectInterface.h"

namespace qov {

class Core;

namespace approot {

/// Forwards every operation and signal to the core, which must outlive it.
class CoreConnection : public ConnectInterface {
public:
    explicit CoreConnection(Core& core) : core_(core) {}

    void connect(const std::string& host, std::uint16_t port, std::int64_t networkID,
                 std::chrono::milliseconds timeout, ConnectCompletion completion) override;
    void disconnect(Completion completion) override;
    void setPrivateKey(const std::string& privateKeyPath, const std::string& certificatePath,
                       const std::string& passPhrase, Completion completion) override;

    boost::signals2::signal<void()>& connectionLostSignal() override;
    boost::signals2::signal<void(const ShutdownInfo&)>& shutdownSignal() override;
    boost::signals2::signal<void()>& probeGrabbedSignal() override;
    boost::signals2::signal<void(const std::string&)>& debugMessageSignal() override;
    boost::signals2::signal<void(const ButtonInfo&)>& buttonSignal() override;
    boost::signals2::signal<void(const driver::UserFunction&)>& userFunctionSignal() override;

private:
    Core& core_;
};

} // namespace approot
} // namespace qov
