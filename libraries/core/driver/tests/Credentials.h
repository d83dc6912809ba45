#pragma once

// The driver's TLS identity for the tests against the loopback peer: an encrypted key file
// and its certificate, made once per process and removed at its exit.

#include "tools/peer/Identity.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qov::test {}

namespace qov::driver::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

struct Credentials {
    std::string folder;
    std::string key;
    std::string certificate;
    std::string passPhrase = "loopback phrase";
    /// The SHA-256 of the certificate, which a peer pins.
    std::vector<std::uint8_t> sha256;

    static const Credentials& get() {
        static const Credentials made;
        return made;
    }

    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    ~Credentials() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

private:
    Credentials() {
        const auto identity = peer::makeIdentity("driver");
        char pattern[] = "/tmp/qov-credentials-XXXXXX";
        folder = ::mkdtemp(pattern);
        key = folder + "/pri.pem";
        certificate = folder + "/tls.crt";
        peer::writeEncryptedKey(identity, key, passPhrase);
        peer::writeCertificate(identity, certificate);
        sha256 = identity.sha256;
    }
};

} // namespace qov::driver::test
