/*
 * Brings up a session with the scanner in stages, each started by the completion of the one
 * before: drop the old session, connect over TCP, do the TLS handshake, then install the session
 * and start its loops. Socket and timer work runs on the session's strand, while the installed
 * session, the queue and the current attempt are handled on the command strand. The timer, a
 * failing stage and a newer connect or disconnect may all try to answer the caller; the shared
 * once-only result lets the first one win, and that winner does the cleaning up.
 */
#include "core/driver/socket/Attempt.h"
#include "core/driver/socket/ConnectTimer.h"
#include "core/driver/socket/SilenceWatch.h"

#include "core/comm/ReceiveLoop.h"
#include "core/log/Log.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace qov::driver {

namespace {

// Gives the address without the port, or an empty text when the socket has no local endpoint to
// report; the connect still succeeds then.
std::string localAddressText(comm::TCPSession& session) {
    boost::system::error_code code;
    const auto endpoint = session.stream.lowest_layer().local_endpoint(code);
    if (code) {
        return std::string();
    }
    return endpoint.address().to_string(code);
}

} // namespace

// Posted, so it can be called from either strand. The waiting timer handler holds the attempt,
// which holds the timer; cancelling breaks that ring, which would otherwise last until the
// deadline.
void Socket::Impl::Attempt::finish(const std::shared_ptr<Attempt>& attempt, bool closeSession) {
    boost::asio::post(attempt->session->strand, [attempt, closeSession] {
        attempt->timer.cancel();
        if (closeSession) {
            attempt->session->close();
        }
    });
}

void Socket::Impl::connect(const std::shared_ptr<const std::string>& host, std::uint16_t port,
                           long network, std::chrono::milliseconds timeout,
                           ConnectCallback callback) {
    auto result = std::make_shared<ConnectResult>(std::move(callback));
    // The new attempt starts only after the old session and any pending attempt were let go, and
    // it starts on the command strand, where disconnect calls back.
    disconnect([this, result, host, port, network, timeout](const boost::optional<Error>&) {
        startAttempt(result, host, port, network, timeout);
    });
}

void Socket::Impl::applyPin(comm::TCPSession& session) const {
    if (pin.empty()) {
        return;
    }
    // This side takes the server role in the handshake, where a peer may otherwise present no
    // certificate at all; the second flag makes that a failure.
    session.stream.set_verify_mode(boost::asio::ssl::verify_peer |
                                   boost::asio::ssl::verify_fail_if_no_peer_cert);
    // Any chain is accepted; what counts is the digest of the scanner's own certificate.
    session.stream.set_verify_callback([digest = pin](bool,
                                                      boost::asio::ssl::verify_context& context) {
        X509_STORE_CTX* store = context.native_handle();
        // Depth 0 is the peer's own certificate; its issuers have higher depths and are passed
        // over.
        if (X509_STORE_CTX_get_error_depth(store) != 0) {
            return true;
        }
        X509* certificate = X509_STORE_CTX_get_current_cert(store);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (certificate == nullptr || X509_digest(certificate, EVP_sha256(), md, &length) != 1) {
            return false;
        }
        // SHA-256 yields 32 bytes, so a pin of another length never matches, and the length test
        // keeps the comparison within the pin.
        return length == digest.size() && CRYPTO_memcmp(md, digest.data(), length) == 0;
    });
}

void Socket::Impl::startAttempt(const std::shared_ptr<ConnectResult>& result,
                                const std::shared_ptr<const std::string>& host, std::uint16_t port,
                                long network, std::chrono::milliseconds timeout) {
    std::shared_ptr<Attempt> current;
    try {
        auto fresh = std::make_shared<comm::TCPSession>(commandContext, tlsContext);
        applyPin(*fresh);
        // Only a numeric address is taken: a host name throws here and is answered as an error by
        // the catch below.
        const auto address = boost::asio::ip::make_address(*host);
        const boost::asio::ip::tcp::endpoint endpoint(address, port);
        // Opened by hand, since async_connect would open the socket too late for socketHook to act
        // on it before connecting.
        fresh->stream.lowest_layer().open(endpoint.protocol());
        socketHook(network, *fresh);
        current = std::make_shared<Attempt>(fresh, result);
        attempt = current;
        // From here on the socket and the timer are used only on the session's strand.
        boost::asio::dispatch(fresh->strand, [this, current, endpoint, timeout] {
            if (current->result->isDone()) {
                return; // cancelled before it started
            }
            // Armed before the connect starts, so one deadline covers the connect, the handshake
            // and the wait for startUp.
            current->timer.expires_at(deadlineAfter(timeout));
            current->timer.async_wait([current, timeout](const boost::system::error_code& code) {
                if (code || current->result->isDone()) {
                    return;
                }
                if (current->result->setError(Error(ErrorType::timeout, timeoutMessage(timeout)),
                                              std::string())) {
                    Attempt::finish(current, true);
                }
            });
            auto& session = *current->session;
            session.stream.lowest_layer().async_connect(
                endpoint,
                boost::asio::bind_executor(
                    session.strand, [this, current](const boost::system::error_code& code) {
                        auto& session = *current->session;
                        if (code) {
                            // When the timer or a cancellation closed the socket, this handler
                            // also ends with an error; setError then refuses the second answer and
                            // nothing is cleaned up twice.
                            if (current->result->setError(
                                    Error(ErrorType::exception,
                                          "Error connecting to TCP socket: " + code.message()),
                                    std::string())) {
                                Attempt::finish(current, true);
                            }
                            return;
                        }
                        // The connect may succeed just after the timer answered; the close is
                        // already posted, so no handshake is begun.
                        if (current->result->isDone()) {
                            return;
                        }
                        session.closing = false;
                        boost::system::error_code ignored;
                        session.stream.lowest_layer().set_option(
                            boost::asio::ip::tcp::no_delay(true), ignored);
                        setLinkOptions(session);
                        session.stream.async_handshake(
                            boost::asio::ssl::stream_base::server,
                            boost::asio::bind_executor(
                                session.strand,
                                [this, current](const boost::system::error_code& code) {
                                    if (code) {
                                        if (current->result->setError(
                                                Error(ErrorType::exception,
                                                      "Error handshaking on TCP socket: " +
                                                          code.message()),
                                                std::string())) {
                                            Attempt::finish(current, true);
                                        }
                                        return;
                                    }
                                    // Both addresses are read here because the socket belongs to
                                    // this strand; startUp gets copies on the command strand.
                                    const std::string local = localAddressText(*current->session);
                                    boost::system::error_code ignored;
                                    const auto peer = current->session->stream.lowest_layer()
                                                          .remote_endpoint(ignored)
                                                          .address();
                                    boost::asio::dispatch(commandStrand,
                                                          [this, current, local, peer] {
                                                              startUp(current, local, peer);
                                                          });
                                }));
                    }));
        });
    } catch (const std::exception& error) {
        // Without a current attempt the failure came before one was made, and there is no timer or
        // installed session to finish.
        if (result->setError(Error(ErrorType::exception, error.what()), std::string()) && current) {
            Attempt::finish(current, true);
        }
    }
}

void Socket::Impl::startUp(const std::shared_ptr<Attempt>& started, const std::string& localAddress,
                           const boost::asio::ip::address& peer) {
    if (started->result->isDone()) {
        return; // timed out or superseded: its session is being closed
    }
    // The member may already refer to a newer attempt, which must stay cancellable, so only this
    // attempt's own entry is cleared.
    if (attempt.lock() == started) {
        attempt.reset();
    }
    session = started->session;
    peerAddress = peer;
    router.open(session->number);
    comm::startReceiveLoop(router, connectionLostSignal, session);
    watchSilence(session);
    queue = std::make_shared<comm::MessageQueue>(commandContext);
    comm::startJobRunner(queue, session);
    if (pin.empty()) {
        QOV_LOG(warn) << "Scanner certificate is not pinned: the scanner's identity is not checked";
    }
    // The timer can still answer between the check at the top and this call, so the result's
    // return value decides whether the session stays.
    if ((*started->result)(boost::none, localAddress)) {
        Attempt::finish(started, false);
        return;
    }
    // The timer answered first and closes the socket: end the session as a requested close.
    queue->push(comm::SessionJob());
    session->closing = true;
    // The handler keeps its own pointer, because the member is reset before the close runs.
    boost::asio::post(session->strand, [old = session] { old->close(); });
    queue.reset();
    session.reset();
}

} // namespace qov::driver
