/*
 * Runs an Asio loop on its own thread that accepts loopback TCP connections, performs the TLS
 * handshake as client, then reads packets, asks the script for answers and queues them for
 * writing. On one connection control passes from accept to handshake and on to readTotal, which
 * repeats through receive until a read error leads to finish. Public calls that touch a connection
 * post to that thread, so sockets and outboxes need no lock. The script, the packet list, the
 * counters and the end state are shared with the test's threads under one mutex, and notify wakes
 * waitFor when they change.
 */
#include "tools/peer/ScannerPeer.h"

#include "core/wire/Convert.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <future>
#include <thread>

namespace qov::peer {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

std::uint32_t readU32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

void appendU32(Bytes& bytes, std::uint32_t value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
}

// Splits a packet into sub-packets; the first is decoded as the message, the rest become payloads.
// With 15 raw bytes, `at` skips the total to 4, reads size 3 and moves to 11, then reads size 0
// and ends at 15: two sub-packets, the second empty. Damage leaves `valid` false and the payloads
// empty, but `raw` is filled in either case.
Packet parse(Bytes raw) {
    Packet packet;
    std::vector<Bytes> subPackets;
    std::size_t at = 4;
    bool whole = true;
    while (at < raw.size()) {
        if (raw.size() - at < 4) {
            whole = false;
            break;
        }
        const std::uint32_t size = readU32(raw.data() + at);
        at += 4;
        // Compares with the bytes left rather than adding `size` to `at`, so a huge size cannot
        // wrap the sum.
        if (raw.size() - at < size) {
            whole = false;
            break;
        }
        subPackets.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                                raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    if (whole && !subPackets.empty()) {
        try {
            packet.message =
                comm::fromBytes<comm::Message>(subPackets[0].data(), subPackets[0].size());
            packet.valid = true;
            packet.payloads.assign(subPackets.begin() + 1, subPackets.end());
        } catch (const std::exception&) {
        }
    }
    packet.raw = std::move(raw);
    return packet;
}

} // namespace

struct ScannerPeer::State {
    struct Connection {
        explicit Connection(asio::io_context& context, asio::ssl::context& tls)
            : stream(context, tls) {}
        asio::ssl::stream<tcp::socket> stream;
        // Pending reads fill `total` and `body`, and a pending write reads the front of `outbox`;
        // the handlers hold the Connection by shared_ptr so that these outlive the operations.
        std::uint32_t total = 0;
        Bytes body;
        std::deque<Bytes> outbox;
        bool writing = false;
        bool secure = false;
    };

    explicit State(Options options)
        : options(std::move(options)), tls(asio::ssl::context::tls_client), acceptor(context) {}

    Options options;
    asio::io_context context;
    asio::ssl::context tls;
    tcp::acceptor acceptor;
    std::thread thread;
    std::shared_ptr<Connection> connection;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Packet> received;
    std::size_t accepted = 0;
    std::size_t secured = 0;
    End ended = End::open;
    Script script;

    // A Connection takes its TLS settings from `tls` when it is built, so the version, pin and
    // identity must be in place before accept() makes the first one.
    void start() {
        const auto address =
            options.ipv6 ? asio::ip::make_address("::1") : asio::ip::make_address("127.0.0.1");
        const tcp::endpoint endpoint(address, 0);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        const int version = options.onlyTls13 ? TLS1_3_VERSION : TLS1_2_VERSION;
        SSL_CTX_set_min_proto_version(tls.native_handle(), version);
        SSL_CTX_set_max_proto_version(tls.native_handle(), version);
        if (!options.serverPin.empty()) {
            tls.set_verify_mode(asio::ssl::verify_peer);
            tls.set_verify_callback(
                [pin = options.serverPin](bool, asio::ssl::verify_context& ctx) {
                    X509_STORE_CTX* store = ctx.native_handle();
                    // Only depth 0, the driver's own certificate, is compared; others in the chain
                    // pass. OpenSSL's own verdict, the unnamed argument, is ignored, so a
                    // self-signed certificate with the right digest is accepted.
                    if (X509_STORE_CTX_get_error_depth(store) != 0) {
                        return true;
                    }
                    unsigned char md[EVP_MAX_MD_SIZE];
                    unsigned int length = 0;
                    X509* certificate = X509_STORE_CTX_get_current_cert(store);
                    // A SHA-256 digest has 32 bytes; a pin of another length fails before
                    // CRYPTO_memcmp could read past its end.
                    return certificate != nullptr &&
                           X509_digest(certificate, EVP_sha256(), md, &length) == 1 &&
                           length == pin.size() && CRYPTO_memcmp(md, pin.data(), length) == 0;
                });
        }
        if (options.clientIdentity) {
            const auto& id = *options.clientIdentity;
            tls.use_certificate(asio::buffer(id.certificatePem), asio::ssl::context::pem);
            tls.use_private_key(asio::buffer(id.keyPem), asio::ssl::context::pem);
        }
        // run() returns as soon as it has no work, so the first accept must be pending before the
        // thread starts.
        accept();
        thread = std::thread([this] { context.run(); });
    }

    void notify(const std::function<void()>& change) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }

    void accept() {
        auto fresh = std::make_shared<Connection>(context, tls);
        acceptor.async_accept(fresh->stream.lowest_layer(),
                              [self = this, fresh](const boost::system::error_code& code) {
                                  if (code) {
                                      return;
                                  }
                                  // From here on send and the close calls act on this connection;
                                  // an older one lives on through its own pending handlers.
                                  self->connection = fresh;
                                  self->notify([&] {
                                      ++self->accepted;
                                      self->ended = End::open;
                                  });
                                  // With `handshake` false no read is started either, and `secure`
                                  // stays false, so flush holds back whatever is queued.
                                  if (self->options.handshake) {
                                      self->handshake(fresh);
                                  }
                                  self->accept();
                              });
    }

    void handshake(const std::shared_ptr<Connection>& link) {
        link->stream.async_handshake(asio::ssl::stream_base::client,
                                     [self = this, link](const boost::system::error_code& code) {
                                         if (code) {
                                             self->notify([&] { self->ended = End::failed; });
                                             boost::system::error_code ignored;
                                             link->stream.lowest_layer().close(ignored);
                                             return;
                                         }
                                         link->secure = true;
                                         self->notify([&] { ++self->secured; });
                                         self->flush(link);
                                         self->readTotal(link);
                                     });
    }

    // Reads one packet in two steps, four bytes of total and then that many bytes of body, and
    // starts again once the answers are queued. A total of 0 gives an empty body and a packet that
    // is recorded but not valid.
    void readTotal(const std::shared_ptr<Connection>& link) {
        asio::async_read(link->stream, asio::buffer(&link->total, sizeof link->total),
                         [self = this, link](const boost::system::error_code& code, std::size_t) {
                             if (code) {
                                 self->finish(link, code);
                                 return;
                             }
                             link->body.assign(link->total, 0);
                             asio::async_read(
                                 link->stream, asio::buffer(link->body),
                                 [self, link](const boost::system::error_code& code, std::size_t) {
                                     if (code) {
                                         self->finish(link, code);
                                         return;
                                     }
                                     Bytes raw;
                                     appendU32(raw, link->total);
                                     raw.insert(raw.end(), link->body.begin(), link->body.end());
                                     self->receive(link, parse(std::move(raw)));
                                     self->readTotal(link);
                                 });
                         });
    }

    void receive(const std::shared_ptr<Connection>& link, Packet packet) {
        // The script is copied and then runs without the mutex, so it may itself call packets() or
        // setScript(); a new script applies from the next packet.
        Script current;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            current = script;
        }
        std::vector<Bytes> replies;
        if (current) {
            replies = current(packet);
        }
        // Recorded only after the script has run, so a test woken by waitForPackets finds the
        // script's effects in place. The replies are queued after this.
        notify([&] { received.push_back(std::move(packet)); });
        for (auto& reply : replies) {
            link->outbox.push_back(std::move(reply));
        }
        flush(link);
    }

    /// On the peer's thread: sends on the current connection, if there is one.
    void sendNow(std::vector<Bytes> packets) {
        if (connection) {
            for (Bytes& bytes : packets) {
                connection->outbox.push_back(std::move(bytes));
            }
            flush(connection);
        }
    }

    // Keeps at most one write in flight, because writes on one TLS stream must not overlap. The
    // handler calls flush again until the outbox is empty, so a call made during a write can
    // simply return.
    void flush(const std::shared_ptr<Connection>& link) {
        if (link->writing || link->outbox.empty() || !link->secure) {
            return;
        }
        link->writing = true;
        asio::async_write(link->stream, asio::buffer(link->outbox.front()),
                          [self = this, link](const boost::system::error_code& code, std::size_t) {
                              link->writing = false;
                              // The write's buffer pointed into this element, so it may go only
                              // now; push_back on a deque leaves it in place meanwhile.
                              link->outbox.pop_front();
                              if (!code) {
                                  self->flush(link);
                              }
                          });
    }

    // Sorts the read's error: eof means the driver sent close_notify, stream_truncated means TCP
    // ended without one, and the rest count as failed.
    void finish(const std::shared_ptr<Connection>& link, const boost::system::error_code& code) {
        const bool closeNotify = code == asio::error::eof;
        const End how = closeNotify                                  ? End::closeNotify
                        : code == asio::ssl::error::stream_truncated ? End::truncated
                                                                     : End::failed;
        notify([&] { ended = how; });
        if (closeNotify && options.ignoreCloseNotify) {
            return; // keeps the socket open, never answering
        }
        if (closeNotify) {
            // Sends the peer's own close_notify first and closes the TCP socket whatever the
            // outcome.
            link->stream.async_shutdown([link](const boost::system::error_code&) {
                boost::system::error_code ignored;
                link->stream.lowest_layer().close(ignored);
            });
            return;
        }
        boost::system::error_code ignored;
        link->stream.lowest_layer().close(ignored);
    }
};

ScannerPeer::ScannerPeer(Options options) : state(std::make_shared<State>(std::move(options))) {
    // Applies to the whole process: a write to a socket the driver has closed then yields an error
    // code instead of a fatal signal.
    std::signal(SIGPIPE, SIG_IGN);
    state->start();
}

// Closes the sockets on the peer's thread, where they are used, then stops the loop and joins. The
// plain pointer stays valid because `state` is released only after the join.
ScannerPeer::~ScannerPeer() {
    asio::post(state->context, [s = state.get()] {
        boost::system::error_code ignored;
        s->acceptor.close(ignored);
        if (s->connection) {
            s->connection->stream.lowest_layer().close(ignored);
        }
        s->connection.reset();
        s->context.stop();
    });
    state->thread.join();
}

std::string ScannerPeer::host() const {
    return state->options.ipv6 ? "::1" : "127.0.0.1";
}

std::uint16_t ScannerPeer::port() const {
    return state->acceptor.local_endpoint().port();
}

void ScannerPeer::setScript(Script script) {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->script = std::move(script);
}

// Returns before anything is written. Without a connection the bytes are dropped; during the
// handshake they wait in the outbox.
void ScannerPeer::send(Bytes bytes) {
    asio::post(state->context, [s = state.get(), bytes = std::move(bytes)]() mutable {
        s->sendNow({std::move(bytes)});
    });
}

// Capturing `make` and `done` by reference works because the caller waits here until both are
// finished with. Calling this from the script would block forever, as the peer's thread would wait
// for work only it can run.
void ScannerPeer::sendInOneStep(const std::function<std::vector<Bytes>()>& make) {
    std::promise<void> done;
    asio::post(state->context, [s = state.get(), &make, &done] {
        s->sendNow(make());
        done.set_value();
    });
    done.get_future().wait();
}

void ScannerPeer::closeAbruptly() {
    asio::post(state->context, [s = state.get()] {
        if (s->connection) {
            boost::system::error_code ignored;
            s->connection->stream.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
            s->connection->stream.lowest_layer().close(ignored);
        }
    });
}

void ScannerPeer::resetAbruptly() {
    asio::post(state->context, [s = state.get()] {
        if (s->connection) {
            boost::system::error_code ignored;
            auto& socket = s->connection->stream.lowest_layer();
            // Lingering for no time makes the close send a reset.
            socket.set_option(asio::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
        }
    });
}

// `done` runs without the lock because packets() and end() take it themselves. A change between
// that check and the wait could be missed, so one wait lasts at most 5 ms, which also catches
// conditions that no notify announces. Past the limit `done` gets a last try.
bool ScannerPeer::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->changed.wait_until(lock, std::min(until, std::chrono::steady_clock::now() +
                                                                std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= until) {
            lock.unlock();
            return done();
        }
    }
    return true;
}

bool ScannerPeer::waitForPackets(std::size_t count, std::chrono::milliseconds limit) {
    return waitFor([&] { return packets().size() >= count; }, limit);
}

bool ScannerPeer::waitForEnd(std::chrono::milliseconds limit) {
    return waitFor([&] { return end() != End::open; }, limit);
}

std::vector<Packet> ScannerPeer::packets() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->received;
}

std::size_t ScannerPeer::connections() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->accepted;
}

std::size_t ScannerPeer::handshakes() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->secured;
}

End ScannerPeer::end() const {
    const std::lock_guard<std::mutex> lock(state->mutex);
    return state->ended;
}

// The total counts the four size bytes of each sub-packet but not itself: parts of 3 and 0 bytes
// give 7 + 4 = 11, so 15 bytes in all. An empty list gives just a total of 0.
Bytes ScannerPeer::encode(const std::vector<Bytes>& subPackets) {
    std::uint32_t total = 0;
    for (const auto& sub : subPackets) {
        total += 4 + static_cast<std::uint32_t>(sub.size());
    }
    Bytes bytes;
    appendU32(bytes, total);
    for (const auto& sub : subPackets) {
        appendU32(bytes, static_cast<std::uint32_t>(sub.size()));
        bytes.insert(bytes.end(), sub.begin(), sub.end());
    }
    return bytes;
}

Bytes ScannerPeer::encode(const comm::Message& message, const std::vector<Bytes>& payloads) {
    std::vector<Bytes> subPackets{comm::toBytes(message)};
    subPackets.insert(subPackets.end(), payloads.begin(), payloads.end());
    return encode(subPackets);
}

Bytes ScannerPeer::reply(const Packet& request, const std::vector<Bytes>& payloads) {
    return encode(request.message, payloads);
}

// Port 0 makes the system pick a free port, and closing without ever listening leaves nobody to
// accept there. Nothing holds the port afterwards, so dial it soon.
std::uint16_t ScannerPeer::refusedPort(bool ipv6) {
    asio::io_context context;
    tcp::acceptor probe(context);
    const tcp::endpoint endpoint(
        ipv6 ? asio::ip::make_address("::1") : asio::ip::make_address("127.0.0.1"), 0);
    probe.open(endpoint.protocol());
    probe.bind(endpoint);
    const auto port = probe.local_endpoint().port();
    probe.close();
    return port;
}

} // namespace qov::peer
