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

/// Writes the key encrypted with the pass phrase (PKCS#8, AES-256-CBC).
void writeEncryptedKey(const Identity& identity, const std::string& path,
                       const std::string& passPhrase);
void writeCertificate(const Identity& identity, const std::string& path);

} // namespace qov::peer
