#pragma once

// A lean far end for benchmarks over loopback TLS: takes the TLS client role and answers
// every request at once, the script upload with "no error" and anything else with an
// acknowledgement, decoding nothing but the command message. Compiled once here, so that
// the benchmarks do not compile the TLS stream themselves.

#include <cstdint>
#include <memory>
#include <string>

namespace qov::benchsupport {

/// A key and certificate of a fresh identity, written into a temporary folder that is
/// removed with the object; the key file is protected by `passPhrase`.
class IdentityFiles {
public:
    explicit IdentityFiles(const std::string& passPhrase);
    ~IdentityFiles();
    IdentityFiles(const IdentityFiles&) = delete;
    IdentityFiles& operator=(const IdentityFiles&) = delete;

    std::string keyPath() const { return folder + "/pri.pem"; }
    std::string certificatePath() const { return folder + "/tls.crt"; }

private:
    std::string folder;
};

/// Accepts one connection on 127.0.0.1 and answers it until the peer disconnects.
class FastScanner {
public:
    FastScanner();
    ~FastScanner();
    FastScanner(const FastScanner&) = delete;
    FastScanner& operator=(const FastScanner&) = delete;

    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qov::benchsupport
