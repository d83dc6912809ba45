#pragma once

#include "core/comm/Error.h"
#include "core/comm/MessageQueue.h"
#include "core/comm/MessageRouter.h"
#include "core/comm/TCPSession.h"
#include "core/driver/Signals.h"
#include "core/driver/socket/Socket.h"
#include "core/driver/socket/SocketOptions.h"
#include "core/driver/socket/SocketSignals.h"
#include "core/thread/AsyncResult.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/optional/optional.hpp>
#include <boost/signals2/signal.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qov::driver {

struct UDPSession;

/// How an opened image stream answers its request.
enum class StreamAnswer {
    streamIp, ///< tell the scanner where to stream (command 1); its reply answers
    port,     ///< answer the bound port at once (the scanner already streams to a group)
};

/// The socket driver's engine: one command thread (TLS session, routing, jobs, connect
/// timer) and one stream thread, the current session with its job queue, and the router.
/// A request and its reply stay on the command thread from the front's post to the
/// completion: no strand hop between them wakes another thread.
/// Every operation returns at once; its callback runs later on a command thread. Session,
/// queue, TLS context and the pending attempt are read and replaced only on `commandStrand`.
class Socket::Impl {
public:
    using Callback = std::function<void(const boost::optional<Error>&)>;
    using ConnectCallback = std::function<void(const boost::optional<Error>&, const std::string&)>;
    using Result = AsyncResult<void(const boost::optional<Error>&)>;
    using ConnectResult = AsyncResult<void(const boost::optional<Error>&, const std::string&)>;
    using PortResult = AsyncResult<void(const boost::optional<Error>&, unsigned short)>;

    using Options = SocketOptions;

    /// Threads that run `commandContext`.
    static constexpr int commandThreadCount = 1;

    Impl(ThreadHook threadHook, SocketHook socketHook, Options options = Options());
    /// Joins the threads; sends nothing and calls no pending callback.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    /// Disconnects, then connects to a numeric address and runs TLS as the server; answers
    /// the local address of the connection, or an error and "".
    void connect(const std::shared_ptr<const std::string>& host, std::uint16_t port, long network,
                 std::chrono::milliseconds timeout, ConnectCallback callback);
    /// Queues the disconnect message and the TLS shutdown on the current session and lets
    /// it go; a pending connect attempt is cancelled. Always answers without error.
    void disconnect(Callback callback);
    /// Loads the credentials presented to the scanner; any empty text drops them.
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, Callback callback);
    /// The SHA-256 of the scanner certificate's DER form that later connections require;
    /// empty for none (then nothing about the scanner is checked).
    void setCertificatePin(std::vector<std::uint8_t> sha256, Callback callback);
    /// Opens the image stream on `port` (0: any), joining the group when the address is a
    /// multicast one; `result` (may be null) gets the port, see StreamAnswer. Dispatched
    /// to the command strand.
    void setUDPAddress(const std::shared_ptr<const std::string>& address, unsigned short port,
                       const std::shared_ptr<PortResult>& result,
                       StreamAnswer answer = StreamAnswer::streamIp);
    /// Whether a connect attempt still lives: its timer pending or its set-up running.
    /// On `commandStrand`.
    bool attemptAlive() const { return !attempt.expired(); }

    /// Sends command C with the payloads (sub-packets 1..n, in order) as one job of the
    /// session and hands the reply, decoded as Response, to `handler(result, value)`.
    /// Every failure completes `result` with an error and default values. Defined in
    /// ReadWriteThen.h.
    template <comm::Command C, class Response, class Answer, class Handler, class... P>
    void readWriteThen(const std::shared_ptr<Answer>& result, Handler handler,
                       const std::shared_ptr<const P>&... payloads);

    /// Emitted on the stream thread; declared before the contexts, whose pending
    /// handlers refer to them.
    StreamedImageSignal streamedImageSignal;
    HeaderSignal headerSignal;

    SocketSignals signals;
    boost::signals2::signal<void()> connectionLostSignal;
    std::atomic<std::int32_t> nextRequestId{0};
    SocketHook socketHook;
    std::chrono::milliseconds lingerLimit;
    boost::asio::io_context commandContext;
    boost::asio::io_context streamContext;
    boost::asio::ssl::context tlsContext;
    boost::asio::io_context::strand commandStrand;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> commandWork;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> streamWork;
    std::vector<std::thread> commandThreads;
    std::thread streamThread;
    std::shared_ptr<comm::TCPSession> session;
    comm::MessageRouter router;
    std::shared_ptr<comm::MessageQueue> queue;
    /// Shared by every image stream; written and walked on the stream thread only.
    std::shared_ptr<std::vector<std::uint8_t>> receiveBuffer;
    std::shared_ptr<UDPSession> udpSession;
    /// The scanner's address on the current session (command strand).
    boost::asio::ip::address peerAddress;
    bool checkStreamSource;

private:
    struct Attempt;

    void startThreads(ThreadHook threadHook);
    void stopThreads();
    void disconnectStep(const std::shared_ptr<Result>& result);
    void startAttempt(const std::shared_ptr<ConnectResult>& result,
                      const std::shared_ptr<const std::string>& host, std::uint16_t port,
                      long network, std::chrono::milliseconds timeout);
    void startUp(const std::shared_ptr<Attempt>& attempt, const std::string& localAddress,
                 const boost::asio::ip::address& peer);
    void openStream(const std::shared_ptr<const std::string>& address, unsigned short port,
                    const std::shared_ptr<PortResult>& result, StreamAnswer answer);
    void dropStream();
    void applyPin(comm::TCPSession& session) const;
    void closeWhenLingering(const std::shared_ptr<comm::TCPSession>& old);

    std::vector<std::uint8_t> pin;
    std::weak_ptr<Attempt> attempt;
};

} // namespace qov::driver
