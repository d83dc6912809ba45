// A loopback scanner for trying the socket driver by hand: makes a TLS identity, writes
// the driver's key (encrypted with the pass phrase in QOV_PEER_PASS_PHRASE) and certificate
// into a folder, listens on 127.0.0.1 (or ::1 with --ipv6), answers requests as a scanner
// would, streams generated frames once the listener names its stream address, and prints
// what arrives. With --bundle it images through the in-process simulated scanner (the
// demo bundle, optionally with a test vector archive); when that cannot start it falls back
// to the generated demo frames.

#include "tools/peer/DemoStream.h"
#include "tools/peer/MachineBackend.h"
#include "tools/peer/ScannerModel.h"
#include "tools/peer/ScannerPeer.h"

#include "core/enums/Names.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void requestStop(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    const char* phrase = std::getenv("QOV_PEER_PASS_PHRASE");
    const auto usage = [&] {
        std::cerr
            << "usage: QOV_PEER_PASS_PHRASE=... " << argv[0]
            << " <folder> [--ipv6] [--bundle <folder> --data <folder> [--test-vector <zip>]]\n";
        return 2;
    };
    if (argc < 2 || phrase == nullptr || *phrase == '\0') {
        return usage();
    }
    const std::string folder = argv[1];
    const std::string passPhrase = phrase;
    bool ipv6 = false;
    std::string bundle;
    std::string data;
    std::string testVector;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--ipv6") {
            ipv6 = true;
        } else if (i + 1 < argc && option == "--bundle") {
            bundle = argv[++i];
        } else if (i + 1 < argc && option == "--data") {
            data = argv[++i];
        } else if (i + 1 < argc && option == "--test-vector") {
            testVector = argv[++i];
        } else {
            return usage();
        }
    }
    if (!bundle.empty() && data.empty()) {
        return usage();
    }

    const auto identity = qov::peer::makeIdentity("driver");
    qov::peer::writeEncryptedKey(identity, folder + "/pri.pem", passPhrase);
    qov::peer::writeCertificate(identity, folder + "/tls.crt");

    qov::peer::Options options;
    options.ipv6 = ipv6;
    options.serverPin = identity.sha256;
    // Both outlive the peer, whose script uses them.
    qov::peer::DemoStream stream;
    std::unique_ptr<qov::peer::MachineBackend> machine;
    qov::peer::ScannerPeer peer(options);
    qov::peer::ScannerModel model;
    if (!bundle.empty()) {
        try {
            machine = std::make_unique<qov::peer::MachineBackend>(bundle, data, testVector);
            qov::peer::serveMachine(model, *machine);
            std::cout << "imaging through the simulated scanner" << std::endl;
        } catch (const std::exception& e) {
            std::cout << "the simulated scanner did not start (" << e.what()
                      << "); streaming the demo frames" << std::endl;
        }
    }
    if (!machine) {
        qov::peer::serveDemo(model, stream);
    }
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
