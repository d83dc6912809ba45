#include "core/testsupport/SlowRelay.h"
#include "core/testsupport/WaitUntil.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qov::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

/// Bytes that tell their position: a shifted or lost piece shows.
std::string pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

/// The peer behind the relay, on a thread of its own: it keeps what each connection sends
/// and writes what it is given to one, and tells when a connection has ended.
class Sink {
public:
    Sink() {
        acceptor_.open(tcp::v4());
        acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        acceptor_.listen();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~Sink() {
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    std::size_t count() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return conns_.size();
    }
    std::string received(std::size_t i) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return conns_.at(i)->received;
    }
    bool ended(std::size_t i) const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return conns_.at(i)->ended;
    }
    /// Sends `bytes` to connection `i`, then closes it when `close`.
    void send(std::size_t i, std::string bytes, bool close = false) {
        std::shared_ptr<Conn> conn;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            conn = conns_.at(i);
        }
        auto data = std::make_shared<std::string>(std::move(bytes));
        asio::post(io_, [conn, data, close] {
            asio::async_write(conn->socket, asio::buffer(*data),
                              [conn, data, close](const boost::system::error_code&, std::size_t) {
                                  if (close) {
                                      boost::system::error_code ignored;
                                      conn->socket.shutdown(tcp::socket::shutdown_send, ignored);
                                  }
                              });
        });
    }

private:
    struct Conn {
        explicit Conn(asio::io_context& io) : socket(io) {}
        tcp::socket socket;
        std::string received;
        bool ended = false;
        char buffer[4096];
    };

    void accept() {
        auto conn = std::make_shared<Conn>(io_);
        acceptor_.async_accept(conn->socket, [this, conn](const boost::system::error_code& e) {
            if (e) {
                return;
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                conns_.push_back(conn);
            }
            read(conn);
            accept();
        });
    }
    void read(const std::shared_ptr<Conn>& conn) {
        conn->socket.async_read_some(
            asio::buffer(conn->buffer),
            [this, conn](const boost::system::error_code& e, std::size_t n) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (e) {
                    conn->ended = true;
                    return;
                }
                conn->received.append(conn->buffer, n);
                asio::post(io_, [this, conn] { read(conn); });
            });
    }

    asio::io_context io_;
    tcp::acceptor acceptor_{io_};
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Conn>> conns_;
    std::thread thread_;
};

/// A client of the relay with a reader thread that keeps what arrives.
class Client {
public:
    explicit Client(std::uint16_t port) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        reader_ = std::thread([this] {
            char buffer[4096];
            for (;;) {
                boost::system::error_code e;
                const std::size_t n = socket_.read_some(asio::buffer(buffer), e);
                const std::lock_guard<std::mutex> lock(mutex_);
                if (e) {
                    ended_ = true;
                    return;
                }
                received_.append(buffer, n);
            }
        });
    }
    ~Client() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        reader_.join();
    }
    /// Blocks until the socket took it all.
    void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }
    /// The same for a connection that may be cut meanwhile: false when it was.
    bool trySend(const std::string& bytes) {
        boost::system::error_code e;
        asio::write(socket_, asio::buffer(bytes), e);
        return !e;
    }
    void endSending() { socket_.shutdown(tcp::socket::shutdown_send); }
    std::string received() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    bool ended() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ended_;
    }

private:
    asio::io_context io_;
    tcp::socket socket_{io_};
    mutable std::mutex mutex_;
    std::string received_;
    bool ended_ = false;
    std::thread reader_;
};

TEST(SlowRelay, CarriesBytesWholeInOrderAndNoFasterThanItsRate) {
    struct Case {
        const char* name;
        SlowRelay::Options options;
        std::size_t clients;
        std::size_t bytes; // each way, per client
    };
    const Case cases[] = {
        {"unlimited", {0, 0}, 2, 256 << 10},
        {"slow uplink, shared", {256 << 10, 0}, 3, 64 << 10},
        {"slow both ways", {256 << 10, 128 << 10}, 2, 48 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sink sink;
        SlowRelay relay("127.0.0.1", sink.port(), c.options);
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<Client>> clients;
        for (std::size_t i = 0; i < c.clients; ++i) {
            clients.push_back(std::make_unique<Client>(relay.port()));
        }
        ASSERT_TRUE(waitUntil([&] { return sink.count() == c.clients; }));
        ASSERT_EQ(relay.connections(), c.clients);
        // The relay keeps the order of its connections' arrival, not of the clients: match
        // them by the first bytes each client sends.
        std::vector<std::thread> senders;
        for (std::size_t i = 0; i < c.clients; ++i) {
            senders.emplace_back([&, i] {
                clients[i]->send(pattern(c.bytes, unsigned(i)));
                clients[i]->endSending();
            });
        }
        for (std::size_t i = 0; i < c.clients; ++i) {
            sink.send(i, pattern(c.bytes, unsigned(100 + i)), true);
        }
        for (auto& sender : senders) {
            sender.join();
        }
        ASSERT_TRUE(waitUntil([&] {
            for (std::size_t i = 0; i < c.clients; ++i) {
                if (!sink.ended(i) || !clients[i]->ended()) {
                    return false;
                }
            }
            return true;
        }));
        const auto seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (std::size_t i = 0; i < c.clients; ++i) {
            const std::string got = sink.received(i);
            std::size_t j = 0;
            while (j < c.clients && got != pattern(c.bytes, unsigned(j))) {
                ++j;
            }
            ASSERT_LT(j, c.clients) << "connection " << i << " brought " << got.size() << " bytes";
            // What the sink sent back on that connection reached the same client.
            EXPECT_EQ(clients[j]->received(), pattern(c.bytes, unsigned(100 + i))) << i;
        }
        const std::uint64_t total = c.bytes * c.clients;
        EXPECT_EQ(relay.upBytes(), total);
        EXPECT_EQ(relay.downBytes(), total);
        // A rate is an upper bound: a busy machine only makes the relay slower. The first
        // piece of each connection may leave at once.
        for (const std::size_t rate : {c.options.upBytesPerSecond, c.options.downBytesPerSecond}) {
            if (rate > 0) {
                const double slack = double(c.clients * std::max<std::size_t>(rate / 50, 256));
                EXPECT_GE(seconds, (double(total) - slack) / double(rate)) << rate;
            }
        }
    }
}

TEST(SlowRelay, APauseHoldsEveryByteAndEveryEndUntilResumed) {
    Sink sink;
    SlowRelay relay("127.0.0.1", sink.port(), {64 << 10, 64 << 10});
    // An unpaused relay to the same sink is the witness: once what went through it has
    // arrived, the paused one has had its chance to forward too.
    SlowRelay witness("127.0.0.1", sink.port(), {64 << 10, 64 << 10});
    Client held(relay.port());
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 1; }));
    held.send("before");
    ASSERT_TRUE(waitUntil([&] { return sink.received(0) == "before"; }));
    sink.send(0, "answer");
    ASSERT_TRUE(waitUntil([&] { return held.received() == "answer"; }));

    relay.pause();
    const std::uint64_t up = relay.upBytes();
    const std::uint64_t down = relay.downBytes();
    held.send(pattern(4000, 1));
    held.endSending();
    sink.send(0, pattern(3000, 2), true);
    // A connection made while paused is accepted and reaches the peer, and carries nothing.
    Client late(relay.port());
    ASSERT_TRUE(waitUntil([&] { return relay.connections() == 2 && sink.count() == 2; }));
    late.send("late");
    Client seen(witness.port());
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 3; }));
    seen.send(pattern(4000, 3));
    sink.send(2, pattern(3000, 4));
    ASSERT_TRUE(waitUntil([&] {
        return sink.received(2) == pattern(4000, 3) && seen.received() == pattern(3000, 4);
    }));
    EXPECT_EQ(relay.upBytes(), up);
    EXPECT_EQ(relay.downBytes(), down);
    EXPECT_EQ(sink.received(0), "before");
    EXPECT_EQ(sink.received(1), "");
    EXPECT_FALSE(sink.ended(0));
    EXPECT_EQ(held.received(), "answer");
    EXPECT_FALSE(held.ended());

    relay.resume();
    ASSERT_TRUE(waitUntil([&] { return sink.ended(0) && held.ended(); }));
    EXPECT_EQ(sink.received(0), "before" + pattern(4000, 1));
    EXPECT_EQ(held.received(), "answer" + pattern(3000, 2));
    ASSERT_TRUE(waitUntil([&] { return sink.received(1) == "late"; }));
    EXPECT_EQ(relay.upBytes(), up + 4000 + 4);
    EXPECT_EQ(relay.downBytes(), down + 3000);
}

TEST(SlowRelay, ACutEndsBothSidesAndLaterConnectionsStillPass) {
    Sink sink;
    SlowRelay relay("127.0.0.1", sink.port(), {32 << 10, 0});
    auto first = std::make_unique<Client>(relay.port());
    auto second = std::make_unique<Client>(relay.port());
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 2; }));
    // One of them has bytes in flight through the slow link when it is cut.
    const std::string big = pattern(1 << 20, 5);
    std::thread sender([&] { first->trySend(big); });
    second->send("x");
    ASSERT_TRUE(waitUntil([&] { return relay.upBytes() > 1; }));
    relay.cutConnections();
    ASSERT_TRUE(waitUntil(
        [&] { return first->ended() && second->ended() && sink.ended(0) && sink.ended(1); }));
    sender.join();
    // What passed before the cut passed whole, as far as it went.
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string got = sink.received(i);
        EXPECT_TRUE(got == "x" || (got.size() < big.size() && big.compare(0, got.size(), got) == 0))
            << got.size();
    }

    Client after(relay.port());
    ASSERT_TRUE(waitUntil([&] { return sink.count() == 3; }));
    after.send("again");
    sink.send(2, "back");
    ASSERT_TRUE(
        waitUntil([&] { return sink.received(2) == "again" && after.received() == "back"; }));
    EXPECT_EQ(relay.connections(), 3u);
}

TEST(SlowRelay, RefusesATargetOffLoopback) {
    EXPECT_THROW(SlowRelay("192.0.2.1", 80), std::runtime_error);
}

} // namespace
} // namespace qov::test
