/*
 * Builds and tears down the engine's two event loops and replaces the TLS credentials and the
 * certificate pin. Work guards keep the loops running while they are idle, until the destructor
 * stops them and joins their threads. Credentials and pin are changed by handlers posted to the
 * command strand, so they need no lock against the other steps that run there.
 */
#include "core/driver/socket/SocketImpl.h"

#include "core/driver/socket/Attempt.h"
#include "core/driver/socket/TlsContext.h"

#include <boost/asio/post.hpp>

#include <utility>

namespace qov::driver {

Socket::Impl::Impl(ThreadHook threadHook, SocketHook socketHook, Options options)
    : socketHook(socketHook), lingerLimit(options.lingerLimit), tlsContext(makeTlsContext()),
      commandStrand(commandContext), commandWork(commandContext.get_executor()),
      streamWork(streamContext.get_executor()),
      router(commandContext, options.handlers, &signals, nextRequestId),
      receiveBuffer(std::make_shared<std::vector<std::uint8_t>>(131070)),
      checkStreamSource(options.checkStreamSource) {
    // Started in the body, once the members are all constructed, because a handler may use any of
    // them at once.
    startThreads(threadHook);
}

Socket::Impl::~Impl() {
    stopThreads();
    // A runner parked on the queue would keep itself, the queue and the session alive:
    // dropping its completion unwinds it, and the session's socket closes.
    if (queue) {
        // The threads are joined by now, so the queue can be touched here without going through
        // the strand.
        queue->dropWaiter();
    }
}

void Socket::Impl::startThreads(ThreadHook threadHook) {
    try {
        for (int i = 0; i < commandThreadCount; ++i) {
            commandThreads.emplace_back([this] { commandContext.run(); });
        }
        streamThread = std::thread([this, threadHook] {
            threadHook();
            streamContext.run();
        });
    } catch (...) {
        // A constructor that throws does not get its destructor run, and destroying a joinable
        // thread ends the process. If the stream thread fails to start, the command thread already
        // running is therefore joined here before the exception goes on.
        stopThreads();
        throw;
    }
}

void Socket::Impl::stopThreads() {
    commandWork.reset();
    // Stopping drops the handlers still queued instead of running them, so their callbacks are not
    // called; one already running is finished before the join returns.
    commandContext.stop();
    for (auto& thread : commandThreads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    streamWork.reset();
    streamContext.stop();
    // Not joinable when start-up failed before this thread existed; joining it then would throw.
    if (streamThread.joinable()) {
        streamThread.join();
    }
}

void Socket::Impl::setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                                 std::string passPhrase, Callback callback) {
    auto result = std::make_shared<Result>(std::move(callback));
    auto key = std::make_shared<const std::string>(std::move(privateKeyPath));
    auto certificate = std::make_shared<const std::string>(std::move(certificatePath));
    auto phrase = std::make_shared<const std::string>(std::move(passPhrase));
    boost::asio::post(commandStrand, [this, result, key, certificate, phrase] {
        try {
            auto fresh = makeTlsContext();
            // With a key and a certificate but an empty pass phrase, loading is skipped, the bare
            // context replaces the old one and the answer is no error.
            if (!key->empty() && !certificate->empty() && !phrase->empty()) {
                // Loaded aside, so that a failure keeps the credentials in force whole.
                if (auto error = loadCredentials(fresh, *key, *certificate, *phrase)) {
                    (*result)(error);
                    return;
                }
            }
            tlsContext = std::move(fresh);
            (*result)(boost::none);
        } catch (const std::exception& error) {
            (*result)(Error(ErrorType::exception, error.what()));
        }
    });
}

void Socket::Impl::setCertificatePin(std::vector<std::uint8_t> sha256, Callback callback) {
    auto result = std::make_shared<Result>(std::move(callback));
    auto digest = std::make_shared<std::vector<std::uint8_t>>(std::move(sha256));
    boost::asio::post(commandStrand, [this, result, digest] {
        // The handler runs once, so the digest can be moved out of its shared holder.
        pin = std::move(*digest);
        (*result)(boost::none);
    });
}

} // namespace qov::driver
