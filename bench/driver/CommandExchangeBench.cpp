// A status request beside a bare TLS ping-pong of the same bytes, and a 10 MiB memory
// write beside a bare TLS write of the same bytes. The driver's far end is as lean as the
// baselines', so the figures compare the driver, not the test peer.

#include "core/driver/socket/MemoryTransfer.h"
#include "core/driver/socket/Requests.h"
#include "core/driver/socket/SocketImpl.h"
#include "core/enums/Names.h"
#include "core/wire/Convert.h"
#include "tools/peer/ScannerPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace qov;
using peer::Bytes;
namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;

constexpr std::size_t writeSize = 10u << 20;

struct Files {
    Files() {
        identity = peer::makeIdentity("bench");
        char pattern[] = "/tmp/qov-bench-exchange-XXXXXX";
        folder = mkdtemp(pattern);
        peer::writeEncryptedKey(identity, folder + "/pri.pem", "phrase");
        peer::writeCertificate(identity, folder + "/tls.crt");
    }
    ~Files() { std::filesystem::remove_all(folder); }
    peer::Identity identity;
    std::string folder;
};

/// Context switches of the whole process (both ends of the link) per iteration: how often
/// a round trip hands over between threads, which load on the machine does not change.
class SwitchCount {
public:
    SwitchCount() : start(now()) {}
    void report(benchmark::State& state) const {
        state.counters["switches"] = benchmark::Counter(static_cast<double>(now() - start),
                                                        benchmark::Counter::kAvgIterations);
    }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_nvcsw + usage.ru_nivcsw;
    }
    long start;
};

StatusInfo plainStatus() {
    StatusInfo status;
    status.hardwareVersion = enums::values<driver::HardwareVersion>()[0];
    return status;
}

/// A far end as lean as the baselines': accepts the driver's connection, takes the TLS
/// client role and answers each request packet with `reply(message)` as fast as it can.
struct FastScanner {
    explicit FastScanner(std::function<Bytes(const comm::Message&)> reply)
        : acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        thread = std::thread([this, reply = std::move(reply)] {
            ssl::context client(ssl::context::tlsv12_client);
            ssl::stream<tcp::socket> stream(context, client);
            acceptor.accept(stream.lowest_layer());
            stream.lowest_layer().set_option(tcp::no_delay(true));
            boost::system::error_code code;
            stream.handshake(ssl::stream_base::client, code);
            Bytes body;
            std::uint32_t total = 0;
            while (!code) {
                boost::asio::read(stream, boost::asio::buffer(&total, 4), code);
                if (code) {
                    break;
                }
                body.resize(total);
                boost::asio::read(stream, boost::asio::buffer(body), code);
                if (code || total < 4) {
                    break;
                }
                std::uint32_t size = 0;
                std::memcpy(&size, body.data(), 4);
                const auto message = comm::fromBytes<comm::Message>(body.data() + 4, size);
                if (message.command == comm::Command::disconnect) {
                    break;
                }
                const Bytes answer = reply(message);
                boost::asio::write(stream, boost::asio::buffer(answer), code);
            }
        });
    }
    ~FastScanner() { thread.join(); }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }

    boost::asio::io_context context;
    tcp::acceptor acceptor;
    std::thread thread;
};

/// The engine connected to a fast scanner.
struct Connected {
    explicit Connected(std::function<Bytes(const comm::Message&)> reply)
        : scanner(std::move(reply)) {
        std::promise<void> keyed;
        engine.setPrivateKey(files.folder + "/pri.pem", files.folder + "/tls.crt", "phrase",
                             [&](const boost::optional<driver::Error>&) { keyed.set_value(); });
        keyed.get_future().wait();
        std::promise<bool> connected;
        engine.connect(std::make_shared<const std::string>("127.0.0.1"), scanner.port(), 0,
                       std::chrono::seconds(5),
                       [&](const boost::optional<driver::Error>& error, const std::string&) {
                           connected.set_value(!error);
                       });
        ok = connected.get_future().get();
    }
    ~Connected() {
        std::promise<void> done;
        engine.disconnect([&](const boost::optional<driver::Error>&) { done.set_value(); });
        done.get_future().wait();
    }

    Files files;
    FastScanner scanner;
    driver::Socket::Impl engine{+[] {}, +[](long, comm::TCPSession&) {}};
    bool ok = false;
};

/// A TLS connection on loopback with the driver's role on this side; the far end runs
/// `far` on its stream in its own thread.
struct BareTls {
    explicit BareTls(std::function<void(ssl::stream<tcp::socket>&)> far)
        : server(serverContext(files)), near(context, server) {
        tcp::acceptor acceptor(context,
                               tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        const auto endpoint = acceptor.local_endpoint();
        thread = std::thread([endpoint, far = std::move(far)] {
            boost::asio::io_context farContext;
            ssl::context client(ssl::context::tlsv12_client);
            ssl::stream<tcp::socket> stream(farContext, client);
            stream.lowest_layer().connect(endpoint);
            stream.lowest_layer().set_option(tcp::no_delay(true));
            stream.handshake(ssl::stream_base::client);
            far(stream);
        });
        acceptor.accept(near.lowest_layer());
        near.lowest_layer().set_option(tcp::no_delay(true));
        near.handshake(ssl::stream_base::server);
    }
    /// Configured before the stream is made: a stream copies its context's credentials.
    static ssl::context serverContext(const Files& files) {
        ssl::context server(ssl::context::tlsv12_server);
        server.set_password_callback(
            [](std::size_t, ssl::context::password_purpose) { return std::string("phrase"); });
        server.use_certificate_chain_file(files.folder + "/tls.crt");
        server.use_private_key_file(files.folder + "/pri.pem", ssl::context::pem);
        return server;
    }
    ~BareTls() {
        boost::system::error_code ignored;
        near.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        near.lowest_layer().close(ignored);
        thread.join();
    }

    Files files;
    boost::asio::io_context context;
    ssl::context server;
    ssl::stream<tcp::socket> near;
    std::thread thread;
};

void GetStatusRoundTrip(benchmark::State& state) {
    const Bytes status = comm::toBytes(plainStatus());
    Connected link([&](const comm::Message& m) { return peer::ScannerPeer::encode(m, {status}); });
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const SwitchCount switches;
    for (auto _ : state) {
        std::promise<void> done;
        driver::requests::getStatus(link.engine, [&](const boost::optional<driver::Error>&,
                                                     const StatusInfo&) { done.set_value(); });
        done.get_future().wait();
    }
    switches.report(state);
}
BENCHMARK(GetStatusRoundTrip)->UseRealTime();

void BareTlsStatusPingPong(benchmark::State& state) {
    const Bytes request = peer::ScannerPeer::encode(comm::Message{comm::Command::getStatus, 1});
    const Bytes reply = peer::ScannerPeer::encode(comm::Message{comm::Command::getStatus, 1},
                                                  {comm::toBytes(plainStatus())});
    BareTls link([&](ssl::stream<tcp::socket>& stream) {
        Bytes in(request.size());
        boost::system::error_code code;
        while (boost::asio::read(stream, boost::asio::buffer(in), code), !code) {
            boost::asio::write(stream, boost::asio::buffer(reply), code);
        }
    });
    Bytes in(reply.size());
    const SwitchCount switches;
    for (auto _ : state) {
        boost::asio::write(link.near, boost::asio::buffer(request));
        boost::asio::read(link.near, boost::asio::buffer(in));
    }
    switches.report(state);
}
BENCHMARK(BareTlsStatusPingPong)->UseRealTime();

void MemoryWrite10MiB(benchmark::State& state) {
    Connected link([](const comm::Message& m) { return peer::ScannerPeer::encode(m, {Bytes{1}}); });
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const Bytes bytes(writeSize, 0x5a);
    const SwitchCount switches;
    for (auto _ : state) {
        std::promise<void> done;
        driver::writeMemory(
            link.engine, driver::Block::rawData, 0, bytes.data(), bytes.size(),
            [&](const boost::optional<driver::Error>&) { done.set_value(); }, nullptr);
        done.get_future().wait();
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * writeSize));
}
BENCHMARK(MemoryWrite10MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareTlsWrite10MiB(benchmark::State& state) {
    BareTls link([](ssl::stream<tcp::socket>& stream) {
        Bytes in(writeSize);
        const Bytes ack{1};
        boost::system::error_code code;
        while (boost::asio::read(stream, boost::asio::buffer(in), code), !code) {
            boost::asio::write(stream, boost::asio::buffer(ack), code);
        }
    });
    const Bytes bytes(writeSize, 0x5a);
    Bytes ack(1);
    const SwitchCount switches;
    for (auto _ : state) {
        boost::asio::write(link.near, boost::asio::buffer(bytes));
        boost::asio::read(link.near, boost::asio::buffer(ack));
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * writeSize));
}
BENCHMARK(BareTlsWrite10MiB)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
