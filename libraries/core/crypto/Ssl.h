#pragma once

// The application's TLS identity: an RSA key pair and a self-signed certificate kept as
// "pri.pem" and "tls.crt" in a directory, made once and loaded on later starts. The key
// file is protected by a pass phrase that the concrete identity supplies. The same object
// carries the RSA and AES helpers of the Bluetooth secure channel; they report every
// failure as an empty result.

#include <cstddef>
#include <memory>
#include <string>

using EVP_PKEY = struct evp_pkey_st;

namespace qov {

class ssl {
public:
    virtual ~ssl();
    ssl(const ssl&) = delete;
    ssl& operator=(const ssl&) = delete;

    /// The key file's pass phrase.
    virtual std::string passphrase() const = 0;

    /// Loads the key of the directory, or makes and writes a new key and certificate;
    /// true when a key pair is in memory and the key file is in place.
    bool initialize(const std::string& directory);

    std::string privateKeyPath() const;
    std::string certificatePath() const;
    /// The public key in PEM SubjectPublicKeyInfo form; empty until initialised.
    const std::string& publicKey() const { return publicKey_; }
    const std::string& publicKeyPem() const { return publicKey_; }

    // RSA OAEP with the identity's own key pair.
    std::string decrypt(const std::string& cipher) const;
    std::string decrypt(const unsigned char* cipher, std::size_t size) const;
    std::string encrypt(const std::string& plain) const;
    std::string rsaDecrypt(const unsigned char* cipher, std::size_t size) const {
        return decrypt(cipher, size);
    }
    /// RSA OAEP with a peer's public key given as PEM text.
    static std::string encryptWithPublicKey(const std::string& plain,
                                            const std::string& publicKeyPem);

    /// AES-128-CTR: an 8-byte random nonce and 8 zero bytes (the initial counter block),
    /// then the transformed payload. Keys shorter than 16 bytes give an empty result.
    static std::string aesEncrypt(const std::string& payload, const std::string& key);
    /// Reads the counter from the first 8 bytes; 16 bytes or fewer give an empty result.
    static std::string aesDecrypt(const std::string& data, const std::string& key);

    /// `length` random characters: printable ones from "!#?@", digits and ASCII letters,
    /// or bytes 1 to 254. Empty when the random generator fails.
    static std::string randomString(std::size_t length, bool printable);

    bool writeCertificateRequest(const std::string& organisation, const std::string& unit,
                                 const std::string& path) const;

protected:
    ssl();

private:
    bool loadOrCreate();

    struct KeyFree {
        void operator()(EVP_PKEY* key) const noexcept;
    };
    std::unique_ptr<EVP_PKEY, KeyFree> key_;
    std::string publicKey_;
    std::string directory_;
};

} // namespace qov
