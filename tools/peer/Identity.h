#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qov::peer {

/// A TLS identity made at run time for loopback tests: an EC P-256 key and a self-signed
/// certificate, both PEM, and the SHA-256 of the certificate's DER form.
struct Identity {
    std::string keyPem; ///< PKCS#8, not encrypted
    std::string certificatePem;
    std::vector<std::uint8_t> sha256;
};

Identity makeIdentity(const std::string& commonName);

/// What a certificate signed by a test CA holds besides its key.
struct LeafOptions {
    std::vector<std::string> organisations; ///< O entries of the subject, in order
    std::vector<std::string> ipAddresses;   ///< subject alternative names
    std::vector<std::string> dnsNames;
    long notBeforeSeconds = -3600; ///< validity, relative to now
    long notAfterSeconds = 24 * 3600;
};

/// A certificate authority for loopback tests: a self-signed certificate marked CA.
Identity makeAuthority(const std::string& commonName);

/// A leaf certificate and its key, signed by the authority (SHA-256).
Identity makeLeaf(const Identity& authority, const std::string& commonName,
                  const LeafOptions& options = {});

/// Writes the key encrypted with the pass phrase (PKCS#8, AES-256-CBC).
void writeEncryptedKey(const Identity& identity, const std::string& path,
                       const std::string& passPhrase);
void writeCertificate(const Identity& identity, const std::string& path);

} // namespace qov::peer
