#pragma once

// The scanner connection service that the embedding application implements and hands to
// the connection controller. Completions and signals may fire on any thread; the signals
// must outlive the controller's connections to them.

#include "core/comm/Error.h"
#include "core/enums/types/DriverEnums.h"
#include "core/wire/Events.h"

#include <boost/optional/optional.hpp>
#include <boost/signals2/signal.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace qov {

class ConnectInterface {
public:
    using Completion = std::function<void(const boost::optional<driver::Error>&)>;
    /// The port it carries is not used.
    using ConnectCompletion =
        std::function<void(const boost::optional<driver::Error>&, std::uint16_t port)>;

    virtual ~ConnectInterface() = default;

    /// `host` in UTF-8; an engaged error means that the attempt failed.
    virtual void connect(const std::string& host, std::uint16_t port, std::int64_t networkID,
                         std::chrono::milliseconds timeout, ConnectCompletion completion) = 0;
    /// Whatever the outcome, the connection counts as gone afterwards.
    virtual void disconnect(Completion completion) = 0;
    virtual void setPrivateKey(const std::string& privateKeyPath,
                               const std::string& certificatePath, const std::string& passPhrase,
                               Completion completion) = 0;

    virtual boost::signals2::signal<void()>& connectionLostSignal() = 0;
    virtual boost::signals2::signal<void(const ShutdownInfo&)>& shutdownSignal() = 0;
    virtual boost::signals2::signal<void()>& probeGrabbedSignal() = 0;
    virtual boost::signals2::signal<void(const std::string&)>& debugMessageSignal() = 0;
    virtual boost::signals2::signal<void(const ButtonInfo&)>& buttonSignal() = 0;
    virtual boost::signals2::signal<void(const driver::UserFunction&)>& userFunctionSignal() = 0;
};

} // namespace qov
