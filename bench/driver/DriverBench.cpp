// Frame reassembly beside the least it can cost (copy the bytes, hash them), and the
// command-1 round trip beside a bare TLS write and read of the same bytes.

#include "core/driver/socket/FrameBuild.h"
#include "core/driver/socket/ReadWriteThen.h"
#include "core/driver/socket/SocketImpl.h"
#include "tools/peer/ScannerPeer.h"
#include "tools/peer/UdpSender.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>
#include <xxhash.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace qov;
using peer::Bytes;

// One byte for each of 640 by 480 points, 307200 bytes in all.
constexpr std::size_t frameSize = 640 * 480;

Bytes frame() {
    Bytes bytes(frameSize);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The first term repeats every 256 bytes, and the second adds one for every 512, so
        // neighbouring blocks differ: byte 0 is 0 and byte 512 is 1.
        bytes[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    }
    return bytes;
}

void Reassembly(benchmark::State& state) {
    // The records are cut once, before timing. The argument sets their size, so 1400 spreads the
    // same frame over many more records than 60000 does.
    const auto records =
        peer::frameRecords({1, 0, frame(), static_cast<std::size_t>(state.range(0))});
    // The signals and the counter are declared before the builder that reports through them, so
    // they are still there when it is destroyed.
    driver::StreamedImageSignal images;
    driver::HeaderSignal headers;
    std::size_t handed = 0;
    images.connect([&](const driver::StreamedImage&) { ++handed; });
    comm::FrameBuild build(images, headers);
    // Each pass is a new frame: reassembly drops a frame id it has already handed on.
    std::uint32_t frameId = 0;
    for (auto _ : state) {
        ++frameId;
        for (const auto& record : records) {
            comm::RecordHeader header;
            // The header is copied out because a byte buffer promises no alignment for the struct.
            // Working on the copy also lets the frame id change while the stored record stays as
            // it was.
            std::memcpy(&header, record.data(), sizeof header);
            header.frameId = frameId;
            build.handleData(header, record.data() + sizeof header, 0);
        }
    }
    // Each pass must hand on exactly one image. Any other total means the time was not spent on
    // complete frames, so the run is reported as an error.
    if (handed != static_cast<std::size_t>(state.iterations())) {
        state.SkipWithError("frames were lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameSize));
}
BENCHMARK(Reassembly)->Arg(60000)->Arg(1400);

/// The baseline: each piece copied once into a fresh block, the whole frame hashed.
void CopyAndHash(benchmark::State& state) {
    const auto records =
        peer::frameRecords({1, 0, frame(), static_cast<std::size_t>(state.range(0))});
    for (auto _ : state) {
        DataBlock block(frameSize);
        std::size_t offset = 0;
        for (const auto& record : records) {
            comm::RecordHeader header;
            std::memcpy(&header, record.data(), sizeof header);
            // Skips the header and the tag and puts the image bytes right behind those of the
            // previous record. The records must come in order, and their data lengths together
            // must not exceed the block.
            std::memcpy(block.data() + offset, record.data() + sizeof header + header.tagLength,
                        header.dataLength);
            offset += header.dataLength;
        }
        benchmark::DoNotOptimize(XXH32(block.data(), block.size(), 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frameSize));
}
BENCHMARK(CopyAndHash)->Arg(60000)->Arg(1400);

// A temporary folder with the key and certificate files that the TLS side loads by path. It is
// declared first in the benchmarks, so it is removed after everything that uses it.
struct Credentials {
    Credentials() {
        identity = peer::makeIdentity("bench");
        // mkdtemp replaces the X characters in place, so it needs a writable array and not a
        // literal. The name it returns points into this local array and is copied into `folder`
        // before the constructor ends.
        char pattern[] = "/tmp/qov-bench-XXXXXX";
        folder = mkdtemp(pattern);
        // The key is encrypted with the same phrase that the engine and the bare TLS context give
        // later; a different one would make loading fail.
        peer::writeEncryptedKey(identity, folder + "/pri.pem", "phrase");
        peer::writeCertificate(identity, folder + "/tls.crt");
    }
    ~Credentials() { std::filesystem::remove_all(folder); }
    peer::Identity identity;
    std::string folder;
};

void noThreadHook() {}
void noSocketHook(long, comm::TCPSession&) {}

void StreamIpRoundTrip(benchmark::State& state) {
    Credentials credentials;
    peer::Options options;
    // The scanner is given the hash of the very identity whose files the engine loads below, so
    // the two sides have to come from one Credentials object.
    options.serverPin = credentials.identity.sha256;
    peer::ScannerPeer scanner(options);
    // Every request gets one byte of 1 back, which matches the bool that readWriteThen is told to
    // expect.
    scanner.setScript([](const peer::Packet& request) {
        return std::vector<Bytes>{peer::ScannerPeer::reply(request, {Bytes{1}})};
    });
    driver::Socket::Impl engine(&noThreadHook, &noSocketHook);
    std::promise<void> keyed;
    engine.setPrivateKey(credentials.folder + "/pri.pem", credentials.folder + "/tls.crt", "phrase",
                         [&](const boost::optional<driver::Error>&) { keyed.set_value(); });
    // The key has to be in place before connecting, so the setup waits for this callback first.
    keyed.get_future().wait();
    std::promise<bool> connected;
    engine.connect(std::make_shared<const std::string>(scanner.host()), scanner.port(), 0,
                   std::chrono::seconds(5),
                   [&](const boost::optional<driver::Error>& error, const std::string&) {
                       connected.set_value(!error);
                   });
    if (!connected.get_future().get()) {
        state.SkipWithError("no connection");
        return;
    }
    // The arguments are made once and shared by all passes, which keeps their allocation out of
    // the timed loop.
    const auto address = std::make_shared<const std::string>("127.0.0.1");
    const auto port = std::make_shared<const unsigned short>(5000);
    for (auto _ : state) {
        std::promise<void> done;
        // The callback fulfils the promise of this pass, and the wait below keeps that promise
        // alive until then.
        auto result = std::make_shared<driver::Socket::Impl::PortResult>(
            [&](const boost::optional<driver::Error>&, unsigned short) { done.set_value(); });
        engine.readWriteThen<comm::Command::setStreamIp, bool>(
            result, driver::StreamIpHandler{5000}, address, port);
        done.get_future().wait();
    }
}
BENCHMARK(StreamIpRoundTrip)->UseRealTime();

/// The baseline: the same request and reply bytes over a bare TLS connection whose far end
/// answers as soon as it has read the request.
void BareTlsRoundTrip(benchmark::State& state) {
    namespace ssl = boost::asio::ssl;
    using boost::asio::ip::tcp;
    Credentials credentials;
    // The second payload is the port 5000 with its low byte first: 0x88 and 0x13 read as 0x1388.
    // It matches the address and port that the driver's benchmark sends.
    const Bytes request = peer::ScannerPeer::encode(
        comm::Message{comm::Command::setStreamIp, 1},
        {Bytes{'1', '2', '7', '.', '0', '.', '0', '.', '1'}, Bytes{0x88, 0x13}});
    const Bytes reply =
        peer::ScannerPeer::encode(comm::Message{comm::Command::setStreamIp, 1}, {Bytes{1}});

    boost::asio::io_context context;
    ssl::context server(ssl::context::tlsv12_server);
    server.set_password_callback(
        [](std::size_t, ssl::context::password_purpose) { return std::string("phrase"); });
    server.use_certificate_chain_file(credentials.folder + "/tls.crt");
    server.use_private_key_file(credentials.folder + "/pri.pem", ssl::context::pem);
    // Listening begins here, before the thread starts, so the far end can connect even if accept
    // has not been called yet.
    tcp::acceptor acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    const auto endpoint = acceptor.local_endpoint();

    // The thread uses the endpoint, request and reply by reference. They stay valid because the
    // function joins it before returning.
    std::thread far([&] {
        boost::asio::io_context farContext;
        ssl::context client(ssl::context::tlsv12_client);
        ssl::stream<tcp::socket> stream(farContext, client);
        stream.lowest_layer().connect(endpoint);
        stream.lowest_layer().set_option(tcp::no_delay(true));
        stream.handshake(ssl::stream_base::client);
        Bytes in(request.size());
        boost::system::error_code code;
        // Answers each complete request until the read reports an error, which the shutdown at the
        // end brings about.
        while (boost::asio::read(stream, boost::asio::buffer(in), code), !code) {
            boost::asio::write(stream, boost::asio::buffer(reply), code);
        }
    });
    ssl::stream<tcp::socket> near(context, server);
    acceptor.accept(near.lowest_layer());
    near.lowest_layer().set_option(tcp::no_delay(true));
    near.handshake(ssl::stream_base::server);
    Bytes in(reply.size());
    for (auto _ : state) {
        boost::asio::write(near, boost::asio::buffer(request));
        boost::asio::read(near, boost::asio::buffer(in));
    }
    boost::system::error_code ignored;
    // Closing the connection unblocks the far end's read, so the join that follows can finish. The
    // error codes are dropped because the connection is no longer needed.
    near.lowest_layer().shutdown(tcp::socket::shutdown_both, ignored);
    near.lowest_layer().close(ignored);
    far.join();
}
BENCHMARK(BareTlsRoundTrip)->UseRealTime();

} // namespace
