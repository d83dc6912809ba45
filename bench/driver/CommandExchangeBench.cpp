// A status request beside a bare TLS ping-pong of the same bytes; a 10 MiB memory write
// beside a bare TLS write of the same bytes and of the same chunk packets, each answered;
// a 10 MiB memory read beside the same requests and replies over bare TLS. The transfers
// take their MiB as the argument: 1 MiB is the smoke run's size. The driver's far end is
// as lean as the baselines' (the chunked ones answer through the same code), so the
// figures compare the driver, not the test peer.

#include "bench/support/FastScanner.h"
#include "bench/support/TlsPackets.h"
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

#include <cstring>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace qov;
using benchsupport::answerPackets;
using benchsupport::FastScanner;
using benchsupport::IdentityFiles;
using benchsupport::PayloadView;
using benchsupport::readPacket;
using peer::Bytes;
namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;

/// The bytes of a memory transfer: `state.range(0)` MiB.
std::size_t transferSize(const benchmark::State& state) {
    // The shift by 20 multiplies by 1048576, so an argument of 10 gives 10485760 bytes.
    return static_cast<std::size_t>(state.range(0)) << 20;
}

/// Context switches of the whole process (both ends of the link) per iteration: how often
/// a round trip hands over between threads, which load on the machine does not change.
class SwitchCount {
public:
    // The count starts at construction, so the object is made after the connection is up and right
    // before the timed loop; otherwise the handshake's switches would be spread over the
    // iterations.
    SwitchCount() : start(now()) {}
    void report(benchmark::State& state) const {
        // The library divides the difference by the number of iterations, so this is to be called
        // once, after the loop.
        state.counters["switches"] = benchmark::Counter(static_cast<double>(now() - start),
                                                        benchmark::Counter::kAvgIterations);
    }

private:
    static long now() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // Adds the voluntary switches, where a thread blocks, to the involuntary ones, where it is
        // preempted. RUSAGE_SELF sums them over all threads of the process.
        return usage.ru_nvcsw + usage.ru_nivcsw;
    }
    long start;
};

// The driver's benchmark and its baseline both build their reply from this value, which keeps the
// replied status the same in the two.
StatusInfo plainStatus() {
    StatusInfo status;
    status.hardwareVersion = enums::values<driver::HardwareVersion>()[0];
    return status;
}

/// The engine connected to a fast scanner.
struct Connected {
    // Turns two asynchronous calls into a blocking setup: the key is loaded first, and connecting
    // starts only once that callback has run. The callbacks refer to promises on this stack frame,
    // so each wait also keeps its promise alive until it is fulfilled. The result of the
    // connection ends up in `ok`, which users check before their loop.
    explicit Connected(FastScanner::Reply reply) : scanner(std::move(reply)) {
        std::promise<void> keyed;
        engine.setPrivateKey(files.keyPath(), files.certificatePath(), "phrase",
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
    // Waits for the disconnection to finish before the members go. They are destroyed in reverse
    // order, so the engine goes before the scanner it talked to, and the key files go last.
    ~Connected() {
        std::promise<void> done;
        engine.disconnect([&](const boost::optional<driver::Error>&) { done.set_value(); });
        done.get_future().wait();
    }

    IdentityFiles files{"phrase"};
    FastScanner scanner;
    // The unary plus turns each lambda without captures into a plain function pointer. Both hooks
    // do nothing.
    driver::Socket::Impl engine{+[] {}, +[](long, comm::TCPSession&) {}};
    bool ok = false;
};

/// A TLS connection on loopback with the driver's role on this side; the far end runs
/// `far` on its stream in its own thread.
struct BareTls {
    // The members are initialised in the order they are declared: files, io_context, TLS context,
    // stream. The thread is started last, in the body, when all it needs is ready. The constructor
    // returns once both ends have finished the handshake.
    explicit BareTls(std::function<void(ssl::stream<tcp::socket>&)> far)
        : server(serverContext(files)), near(context, server) {
        // Port 0 lets the system pick a free port. The acceptor is already listening when the
        // thread starts, so the far end's connect is queued even if accept has not been reached
        // yet.
        tcp::acceptor acceptor(context,
                               tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
        const auto endpoint = acceptor.local_endpoint();
        // The endpoint and `far` are moved or copied into the thread, since the constructor's
        // locals are gone while it still runs. What `far` itself refers to must outlive this
        // object, whose destructor joins the thread.
        thread = std::thread([endpoint, far = std::move(far)] {
            boost::asio::io_context farContext;
            ssl::context client(ssl::context::tlsv12_client);
            ssl::stream<tcp::socket> stream(farContext, client);
            stream.lowest_layer().connect(endpoint);
            // Turns off Nagle's algorithm, which could hold back a small packet until earlier data
            // is acknowledged and so distort a round trip.
            stream.lowest_layer().set_option(tcp::no_delay(true));
            stream.handshake(ssl::stream_base::client);
            far(stream);
        });
        acceptor.accept(near.lowest_layer());
        near.lowest_layer().set_option(tcp::no_delay(true));
        // Both handshakes block on each other's messages, which is why the far end needs a thread
        // of its own.
        near.handshake(ssl::stream_base::server);
    }
    /// Configured before the stream is made: a stream copies its context's credentials.
    static ssl::context serverContext(const IdentityFiles& files) {
        ssl::context server(ssl::context::tlsv12_server);
        // Set before the key file is read, because that file is encrypted and loading it asks for
        // the passphrase.
        server.set_password_callback(
            [](std::size_t, ssl::context::password_purpose) { return std::string("phrase"); });
        server.use_certificate_chain_file(files.certificatePath());
        server.use_private_key_file(files.keyPath(), ssl::context::pem);
        return server;
    }
    // The shutdown makes the far end's blocked read fail, which ends its loop and lets the thread
    // finish. Joining without it would wait forever. Errors go into a code that is dropped, so
    // these calls do not throw from a destructor.
    ~BareTls() {
        boost::system::error_code ignored;
        near.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
        near.lowest_layer().close(ignored);
        thread.join();
    }

    IdentityFiles files{"phrase"};
    boost::asio::io_context context;
    ssl::context server;
    ssl::stream<tcp::socket> near;
    std::thread thread;
};

void GetStatusRoundTrip(benchmark::State& state) {
    const Bytes status = comm::toBytes(plainStatus());
    // Echoes the received message with the prepared status as its payload. The status is captured
    // by reference and declared before the link, so it outlives the scanner that uses it.
    Connected link([&](const comm::Message& m, const std::vector<PayloadView>&) {
        return peer::ScannerPeer::encode(m, {status});
    });
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    const SwitchCount switches;
    for (auto _ : state) {
        // A promise can be fulfilled once, so each request gets its own. Waiting on it keeps a
        // single request in flight, as in the ping-pong baseline.
        std::promise<void> done;
        driver::requests::getStatus(link.engine, [&](const boost::optional<driver::Error>&,
                                                     const StatusInfo&) { done.set_value(); });
        done.get_future().wait();
    }
    switches.report(state);
}
// The benchmark thread mostly waits while other threads work, so its CPU time would miss most of
// the cost; wall time covers the whole round trip.
BENCHMARK(GetStatusRoundTrip)->UseRealTime();

void BareTlsStatusPingPong(benchmark::State& state) {
    const Bytes request = peer::ScannerPeer::encode(comm::Message{comm::Command::getStatus, 1});
    const Bytes reply = peer::ScannerPeer::encode(comm::Message{comm::Command::getStatus, 1},
                                                  {comm::toBytes(plainStatus())});
    BareTls link([&](ssl::stream<tcp::socket>& stream) {
        Bytes in(request.size());
        boost::system::error_code code;
        // The comma makes the read run first and the test look at its code afterwards. The loop
        // therefore answers each full request and ends when the near side closes.
        while (boost::asio::read(stream, boost::asio::buffer(in), code), !code) {
            boost::asio::write(stream, boost::asio::buffer(reply), code);
        }
    });
    // Requests and replies have sizes known beforehand, so both ends read an exact number of bytes
    // and no packet is parsed here.
    Bytes in(reply.size());
    const SwitchCount switches;
    for (auto _ : state) {
        boost::asio::write(link.near, boost::asio::buffer(request));
        boost::asio::read(link.near, boost::asio::buffer(in));
    }
    switches.report(state);
}
BENCHMARK(BareTlsStatusPingPong)->UseRealTime();

void MemoryWrite(benchmark::State& state) {
    const std::size_t writeSize = transferSize(state);
    Connected link([](const comm::Message& m, const std::vector<PayloadView>&) {
        return peer::ScannerPeer::encode(m, {Bytes{1}});
    });
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    // Made once, outside the loop, and alive throughout: the driver is given a bare pointer, and
    // each pass waits for the callback before going on.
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
BENCHMARK(MemoryWrite)->Arg(10)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BareTlsWrite(benchmark::State& state) {
    const std::size_t writeSize = transferSize(state);
    // The far end sends its one byte only after reading the whole block, so an iteration ends when
    // the data has arrived and not when the local socket has buffered it.
    BareTls link([writeSize](ssl::stream<tcp::socket>& stream) {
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
BENCHMARK(BareTlsWrite)->Arg(10)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The packets of a memory write as the driver sends them, one per 16384-byte chunk.
std::vector<Bytes> writePackets(const Bytes& bytes) {
    std::vector<Bytes> packets;
    // 10 MiB in chunks of 16384 bytes makes 640 packets, and 1 MiB makes 64.
    const std::size_t count = driver::chunkCount(bytes.size(), driver::writeChunkSize);
    for (std::size_t i = 0; i < count; ++i) {
        const comm::hdr header =
            driver::chunkHeader(driver::Block::rawData, 0, bytes.size(), driver::writeChunkSize, i);
        const auto* from = bytes.data() + std::size_t{driver::writeChunkSize} * i;
        // Two payloads follow the message: the chunk header, then the header's `size` bytes
        // starting at this chunk's offset. Chunk 2, for instance, starts at byte 32768.
        packets.push_back(peer::ScannerPeer::encode(
            comm::Message{comm::Command::writeMemory, static_cast<std::int32_t>(i)},
            {comm::toBytes(header), Bytes(from, from + header.size)}));
    }
    return packets;
}

/// The same chunk packets written at once, each answered as the driver's far end answers
/// it: the baseline of the chunked write.
void BareTlsChunkedWrite(benchmark::State& state) {
    const std::size_t writeSize = transferSize(state);
    const std::vector<Bytes> packets = writePackets(Bytes(writeSize, 0x5a));
    // The packets are joined beforehand so that a pass costs one write and no encoding.
    Bytes all;
    for (const Bytes& packet : packets) {
        all.insert(all.end(), packet.begin(), packet.end());
    }
    const Bytes ack =
        peer::ScannerPeer::encode(comm::Message{comm::Command::writeMemory, 1}, {Bytes{1}});
    BareTls link([&](ssl::stream<tcp::socket>& stream) {
        Bytes body;
        boost::system::error_code code;
        while (readPacket(stream, body, code)) {
            boost::asio::write(stream, boost::asio::buffer(ack), code);
        }
    });
    // One prepared ack answers every packet, so the near side just counts bytes: with 640 packets
    // it waits for 640 times the ack's length.
    Bytes acks(ack.size() * packets.size());
    const SwitchCount switches;
    for (auto _ : state) {
        // No ack is read until the whole block has been written, so the far end's small answers
        // collect in the connection's buffers meanwhile.
        boost::asio::write(link.near, boost::asio::buffer(all));
        boost::asio::read(link.near, boost::asio::buffer(acks));
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * writeSize));
}
BENCHMARK(BareTlsChunkedWrite)->Arg(10)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The far end answers each chunk request with as many bytes as its header asks.
Bytes readAnswer(const comm::Message& message, const std::vector<PayloadView>& payloads,
                 const Bytes& source) {
    // The request's first payload is the chunk header; `at` throws if there is none. The size it
    // asks for must not exceed the source, which both callers make `readChunkSize` bytes long.
    const auto header = comm::fromBytes<comm::hdr>(payloads.at(0).data, payloads.at(0).size);
    return peer::ScannerPeer::encode(message,
                                     {Bytes(source.begin(), source.begin() + header.size)});
}

void MemoryRead(benchmark::State& state) {
    const std::size_t readSize = transferSize(state);
    const Bytes source(driver::readChunkSize, 0x5a);
    Connected link([&](const comm::Message& m, const std::vector<PayloadView>& payloads) {
        return readAnswer(m, payloads, source);
    });
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    // Written in the driver's callback and read after the loop. Fulfilling the promise and waiting
    // on its future order the two accesses, so a plain bool is enough.
    bool failed = false;
    const SwitchCount switches;
    for (auto _ : state) {
        std::promise<void> done;
        driver::readMemory(
            link.engine, driver::Block::rawData, 0, readSize,
            [&](const boost::optional<driver::Error>& error, const unsigned char*,
                unsigned long size) {
                // Once set, the flag stays set: an error or a total other than the requested size
                // in any pass marks the whole run.
                failed = failed || error || size != readSize;
                done.set_value();
            },
            nullptr);
        done.get_future().wait();
    }
    if (failed) {
        state.SkipWithError("a read failed");
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * readSize));
}
BENCHMARK(MemoryRead)->Arg(10)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

/// The same requests and replies, one chunk at a time, over a bare TLS connection.
void BareTlsRead(benchmark::State& state) {
    const std::size_t readSize = transferSize(state);
    const Bytes source(driver::readChunkSize, 0x5a);
    const std::size_t count = driver::chunkCount(readSize, driver::readChunkSize);
    std::vector<Bytes> requests;
    std::vector<std::size_t> replySizes;
    for (std::size_t i = 0; i < count; ++i) {
        const comm::hdr header =
            driver::chunkHeader(driver::Block::rawData, 0, readSize, driver::readChunkSize, i);
        const comm::Message message{comm::Command::readMemory, static_cast<std::int32_t>(i)};
        requests.push_back(peer::ScannerPeer::encode(message, {comm::toBytes(header)}));
        // Encodes a dummy reply just to learn its length, since the near side has to read exactly
        // that many bytes. The zero filling does not matter, but the payload must be as long as
        // the real one.
        replySizes.push_back(peer::ScannerPeer::encode(message, {Bytes(header.size)}).size());
    }
    BareTls link([&](ssl::stream<tcp::socket>& stream) {
        answerPackets(stream, [&](const comm::Message& m, const std::vector<PayloadView>& p) {
            return readAnswer(m, p, source);
        });
    });
    // Sized by the first reply and reused for all, so no later reply may be longer than the first.
    Bytes reply(replySizes.front());
    const SwitchCount switches;
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            boost::asio::write(link.near, boost::asio::buffer(requests[i]));
            boost::asio::read(link.near, boost::asio::buffer(reply.data(), replySizes[i]));
        }
    }
    switches.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * readSize));
}
BENCHMARK(BareTlsRead)->Arg(10)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
