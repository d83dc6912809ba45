// A loopback scanner for trying the socket driver by hand: makes a TLS identity, writes
// the driver's key (encrypted with the pass phrase in QOV_PEER_PASS_PHRASE) and certificate
// into a folder, listens on 127.0.0.1 (or ::1 with --ipv6), answers requests as a scanner
// would, streams generated frames once the listener names its stream address, and prints
// what arrives.

#include "tools/peer/DemoStream.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include "core/enums/Names.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    const char* phrase = std::getenv("QOV_PEER_PASS_PHRASE");
    if (argc < 2 || phrase == nullptr || *phrase == '\0') {
        std::cerr << "usage: QOV_PEER_PASS_PHRASE=... " << argv[0] << " <folder> [--ipv6]\n";
        return 2;
    }
    const std::string folder = argv[1];
    const std::string passPhrase = phrase;
    const bool ipv6 = argc > 2 && std::string(argv[2]) == "--ipv6";

    const auto identity = qov::peer::makeIdentity("driver");
    qov::peer::writeEncryptedKey(identity, folder + "/pri.pem", passPhrase);
    qov::peer::writeCertificate(identity, folder + "/tls.crt");

    qov::peer::Options options;
    options.ipv6 = ipv6;
    options.serverPin = identity.sha256;
    qov::peer::DemoStream stream; // outlives the peer, whose script uses it
    qov::peer::ScannerPeer peer(options);
    qov::peer::ScannerModel model;
    qov::peer::serveDemo(model, stream);
    peer.setScript([answer = model.script()](const qov::peer::Packet& packet) {
        if (!packet.valid) {
            std::cout << "malformed packet of " << packet.raw.size() << " bytes" << std::endl;
            return std::vector<qov::peer::Bytes>();
        }
        const auto name = qov::enums::tryToString(packet.message.command);
        std::cout << (name ? *name : "?") << " (" << packet.message.id << "), "
                  << packet.payloads.size() << " payloads" << std::endl;
        return answer(packet);
    });
    std::cout << "listening on " << peer.host() << " port " << peer.port() << std::endl;

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    while (stopRequested == 0) {
        peer.waitFor([] { return stopRequested != 0; }, std::chrono::milliseconds(200));
    }
    return 0;
}
