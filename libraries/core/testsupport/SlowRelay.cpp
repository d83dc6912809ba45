#include "core/testsupport/SlowRelay.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qov::test {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

/// One direction of the link: bytes leave it no faster than its rate, whichever connection
/// sends them, as on one radio link.
class Link {
public:
    explicit Link(std::size_t rate) : rate_(rate) {}

    void setRate(std::size_t rate) {
        std::lock_guard<std::mutex> lock(mutex_);
        rate_ = rate;
    }

    std::size_t rate() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return rate_;
    }

    /// The largest piece read at once: small enough that the link's turns stay short.
    std::size_t chunk() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return rate_ == 0 ? 65536 : std::clamp<std::size_t>(rate_ / 50, 256, 16384);
    }

    /// When `bytes` read now have crossed the link, behind what crossed before.
    Clock::time_point reserve(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto now = Clock::now();
        if (rate_ == 0) {
            return now;
        }
        const auto start = std::max(now, next_);
        next_ = start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(double(bytes) / double(rate_)));
        return next_;
    }

private:
    mutable std::mutex mutex_;
    std::size_t rate_;
    Clock::time_point next_{};
};

// What a sender's system keeps in its socket grows with the window the receiver offers, and
// everything it keeps counts as sent for the sender's progress. The relay's receiving
// sockets are kept small for the rate, so that a client's progress follows the link within
// a fraction of a second; unlimited, they are the system's.
std::size_t receiveBufferFor(std::size_t rate) {
    return std::clamp<std::size_t>(rate / 512, 1024, 1 << 20);
}

// The segment size of a real link, offered to clients: from loopback's 64 KiB a client's
// system sizes its send buffer to megabytes, all taken at once however slow the link.
using MaxSegment = asio::detail::socket_option::integer<IPPROTO_TCP, TCP_MAXSEG>;
constexpr int maxSegment = 1400;

void limitReceiving(tcp::socket& socket, std::size_t rate) {
    if (rate > 0) {
        boost::system::error_code ignored;
        socket.set_option(asio::socket_base::receive_buffer_size(int(receiveBufferFor(rate))),
                          ignored);
    }
}

} // namespace

struct SlowRelay::Impl {
    Impl(const std::string& host, std::uint16_t targetPort, Options options)
        : target(asio::ip::make_address(host), targetPort), up(options.upBytesPerSecond),
          down(options.downBytesPerSecond) {
        if (!target.address().is_loopback()) {
            throw std::runtime_error("The relay forwards to loopback only: " + host);
        }
        const tcp::endpoint local(asio::ip::make_address("127.0.0.1"), 0);
        acceptor.open(local.protocol());
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        // Taken over by every accepted socket; before listening, so that the window offered
        // to clients is small from the first segment.
        if (options.upBytesPerSecond > 0) {
            acceptor.set_option(asio::socket_base::receive_buffer_size(
                int(receiveBufferFor(options.upBytesPerSecond))));
        }
        acceptor.set_option(MaxSegment(maxSegment));
        acceptor.bind(local);
        acceptor.listen();
        port = acceptor.local_endpoint().port();
        accept();
        thread = std::thread([this] { io.run(); });
    }

    ~Impl() {
        io.stop();
        if (thread.joinable()) {
            thread.join();
        }
    }

    struct Conn;

    /// One direction of one connection: a piece read, then written out once the link has
    /// carried it and the relay is not paused; then the next piece.
    struct Pump {
        Pump(Conn& conn, tcp::socket& from, tcp::socket& to, Link& link,
             std::atomic<std::uint64_t>& counter)
            : conn(conn), from(from), to(to), link(link), counter(counter), timer(conn.impl.io) {}
        Conn& conn;
        tcp::socket& from;
        tcp::socket& to;
        Link& link;
        std::atomic<std::uint64_t>& counter;
        asio::steady_timer timer;
        std::vector<char> buffer;
        std::size_t size = 0;
        std::size_t written = 0;
    };

    struct Conn : std::enable_shared_from_this<Conn> {
        Conn(Impl& impl, tcp::socket clientSocket)
            : impl(impl), client(std::move(clientSocket)), server(impl.io),
              upPump(*this, client, server, impl.up, impl.upBytes),
              downPump(*this, server, client, impl.down, impl.downBytes) {}

        Impl& impl;
        tcp::socket client;
        tcp::socket server;
        Pump upPump;
        Pump downPump;
        bool closed = false;

        void start() {
            boost::system::error_code ignored;
            // For the rates of now, which may have changed since the relay began.
            limitReceiving(client, impl.up.rate());
            server.open(impl.target.protocol(), ignored);
            limitReceiving(server, impl.down.rate());
            server.set_option(MaxSegment(maxSegment), ignored);
            server.async_connect(impl.target,
                                 [self = shared_from_this()](const boost::system::error_code& e) {
                                     if (e || self->closed) {
                                         self->close();
                                         return;
                                     }
                                     boost::system::error_code ignored;
                                     self->client.non_blocking(true, ignored);
                                     self->server.non_blocking(true, ignored);
                                     self->read(self->upPump);
                                     self->read(self->downPump);
                                 });
        }

        void close() {
            closed = true;
            boost::system::error_code ignored;
            upPump.timer.cancel();
            downPump.timer.cancel();
            client.close(ignored);
            server.close(ignored);
        }

        void read(Pump& pump) {
            if (closed) {
                return;
            }
            pump.buffer.resize(pump.link.chunk());
            pump.from.async_read_some(
                asio::buffer(pump.buffer),
                [self = shared_from_this(), &pump](const boost::system::error_code& error,
                                                   std::size_t size) {
                    if (self->closed) {
                        return;
                    }
                    if (error == asio::error::eof) {
                        self->whenRunning([self, &pump] { self->endOf(pump); });
                        return;
                    }
                    if (error) {
                        self->close();
                        return;
                    }
                    pump.size = size;
                    pump.written = 0;
                    pump.timer.expires_at(pump.link.reserve(size));
                    pump.timer.async_wait(
                        [self, &pump](const boost::system::error_code&) { self->write(pump); });
                });
        }

        /// Writes what the socket takes now, on the relay's thread where `pause` is decided,
        /// so that no byte leaves once a pause has returned.
        void write(Pump& pump) {
            if (closed) {
                return;
            }
            if (impl.paused) {
                impl.held.push_back([self = shared_from_this(), &pump] { self->write(pump); });
                return;
            }
            boost::system::error_code error;
            const std::size_t n = pump.to.write_some(
                asio::buffer(pump.buffer.data() + pump.written, pump.size - pump.written), error);
            if (error == asio::error::would_block || error == asio::error::try_again) {
                pump.to.async_wait(
                    tcp::socket::wait_write,
                    [self = shared_from_this(), &pump](const boost::system::error_code& waitError) {
                        if (waitError) {
                            self->close();
                            return;
                        }
                        self->write(pump);
                    });
                return;
            }
            if (error) {
                close();
                return;
            }
            pump.counter += n;
            pump.written += n;
            if (pump.written < pump.size) {
                write(pump);
                return;
            }
            read(pump);
        }

        /// The other side hears the end once what was read before it has gone.
        void endOf(Pump& pump) {
            if (closed) {
                return;
            }
            boost::system::error_code ignored;
            pump.to.shutdown(tcp::socket::shutdown_send, ignored);
            ended += 1;
            if (ended == 2) {
                close();
            }
        }

        /// Runs `f` now, or at `resume` when paused.
        void whenRunning(std::function<void()> f) {
            if (impl.paused) {
                impl.held.push_back(std::move(f));
                return;
            }
            f();
        }

        int ended = 0;
    };

    void accept() {
        acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) {
                return;
            }
            ++accepted;
            auto conn = std::make_shared<Conn>(*this, std::move(socket));
            conns.remove_if([](const std::weak_ptr<Conn>& c) { return c.expired(); });
            conns.push_back(conn);
            conn->start();
            accept();
        });
    }

    /// Runs `f` on the relay's thread and returns once it has run.
    template <class F>
    void onThread(F f) {
        std::promise<void> done;
        asio::post(io, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }

    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    tcp::endpoint target;
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    Link up;
    Link down;
    std::atomic<std::uint64_t> upBytes{0};
    std::atomic<std::uint64_t> downBytes{0};
    std::atomic<std::size_t> accepted{0};
    // Touched on the relay's thread only.
    bool paused = false;
    std::vector<std::function<void()>> held;
    std::list<std::weak_ptr<Conn>> conns;
    std::thread thread;
};

SlowRelay::SlowRelay(std::string targetHost, std::uint16_t targetPort, Options options)
    : impl_(std::make_unique<Impl>(targetHost, targetPort, options)) {}

SlowRelay::SlowRelay(std::string targetHost, std::uint16_t targetPort)
    : SlowRelay(std::move(targetHost), targetPort, Options{}) {}

SlowRelay::~SlowRelay() = default;

std::uint16_t SlowRelay::port() const {
    return impl_->port;
}

void SlowRelay::setUpRate(std::size_t bytesPerSecond) {
    impl_->up.setRate(bytesPerSecond);
}

void SlowRelay::setDownRate(std::size_t bytesPerSecond) {
    impl_->down.setRate(bytesPerSecond);
}

void SlowRelay::pause() {
    impl_->onThread([this] { impl_->paused = true; });
}

void SlowRelay::resume() {
    impl_->onThread([this] {
        impl_->paused = false;
        std::vector<std::function<void()>> held;
        held.swap(impl_->held);
        for (const auto& f : held) {
            f();
        }
    });
}

void SlowRelay::cutConnections() {
    impl_->onThread([this] {
        for (auto& weak : impl_->conns) {
            if (auto conn = weak.lock()) {
                conn->close();
            }
        }
        impl_->conns.clear();
    });
}

std::uint64_t SlowRelay::upBytes() const {
    return impl_->upBytes.load();
}

std::uint64_t SlowRelay::downBytes() const {
    return impl_->downBytes.load();
}

std::size_t SlowRelay::connections() const {
    return impl_->accepted.load();
}

} // namespace qov::test
