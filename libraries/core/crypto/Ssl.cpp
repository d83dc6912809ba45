/*
 * Keeps an RSA key and a matching self-signed certificate in one directory and encrypts with that
 * key. initialize() has to succeed first: it locks the directory, loads the key with the pass
 * phrase from passphrase() or makes a new one, and leaves the key in key_ and its public half as
 * PEM text in publicKey_. The members encrypt() and decrypt() pass key_ to rsa(), while the AES
 * and random-string functions need no identity. Outside initialize(), failures come back as an
 * empty string or false.
 */
#include "core/crypto/Ssl.h"

#include <boost/filesystem.hpp>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qov {

namespace {

namespace fs = boost::filesystem;

// Five years of 365 days: 5 * 365 * 86400 = 157680000.
constexpr long certificateSeconds = 157680000;
constexpr int keyBits = 4096;

template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const noexcept { Free(p); }
};
using Cert = std::unique_ptr<X509, Freer<X509, X509_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO, BIO_free_all>>;
using Request = std::unique_ptr<X509_REQ, Freer<X509_REQ, X509_REQ_free>>;

// Drops the result of fclose, so writeFile() closes by hand, where a late write error matters.
struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Adds a slash only where one is missing: /a and /a/ both give /a/pri.pem.
std::string appendPath(const std::string& directory, const char* name) {
    if (!directory.empty() && directory.back() == '/') {
        return directory + name;
    }
    return directory + "/" + name;
}

// The static is set once, on the first call, even with several threads; a failed start is
// remembered and not tried again.
bool startLibrary() {
    static const bool started = OPENSSL_init_ssl(OPENSSL_INIT_ENGINE_ALL_BUILTIN, nullptr) == 1;
    return started;
}

// Mixes 32 bytes into OpenSSL's generator. A missing device or a short read skips the step and is
// no error.
void seedFromDevice() {
    std::ifstream device("/dev/urandom", std::ios::binary);
    unsigned char seed[32] = {};
    if (device.read(reinterpret_cast<char*>(seed), sizeof seed)) {
        RAND_seed(seed, sizeof seed);
    }
}

/// Builds of one directory never overlap; builds of different directories may.
std::unique_lock<std::mutex> lockDirectory(const std::string& directory) {
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::mutex* lock = nullptr;
    {
        // guard covers only the map and is let go before the wait for the directory's own mutex,
        // so a long key build does not hold up other directories.
        std::lock_guard<std::mutex> hold(guard);
        auto& entry = locks[directory];
        if (!entry) {
            entry = std::make_unique<std::mutex>();
        }
        // Entries are held by pointer and not erased, so this address stays good after guard is
        // released.
        lock = entry.get();
    }
    return std::unique_lock<std::mutex>(*lock);
}

/// Creates the missing directories of `path`, each readable by its owner only.
void createDirectories(const fs::path& path) {
    std::vector<fs::path> missing;
    // Climbs to the nearest existing ancestor. With only /a present, /a/b/c collects /a/b/c and
    // /a/b, and the reverse walk then makes /a/b first.
    for (fs::path p = path; !p.empty() && !fs::exists(p); p = p.parent_path()) {
        missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // False means the directory turned up in the meantime; its permissions are then left
        // alone.
        if (fs::create_directory(*it)) {
            fs::permissions(*it, fs::owner_all);
        }
    }
    if (!fs::is_directory(path)) {
        fs::create_directories(path); // throws with the system's reason
    }
}

/// Writes through a temporary file beside `path`, created with `mode`, and renames it
/// over `path`, so a failed write never leaves a half-written file.
bool writeFile(const std::string& path, mode_t mode, const std::function<bool(std::FILE*)>& write) {
    // mkstemp replaces the six X's to get a unique name. Staying in the same directory keeps the
    // rename within one file system.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // mkstemp creates the file for its owner only; fchmod sets the wanted mode regardless of the
    // umask.
    if (::fchmod(fd, mode) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // On success the FILE owns fd and closes it too; only a failed fdopen leaves fd to be closed
    // by hand.
    File file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    // fflush hands the buffered bytes to the system and fsync puts them on disk, both before the
    // rename gives them the final name.
    bool ok = write(file.get()) && std::fflush(file.get()) == 0 && ::fsync(fd) == 0;
    // release() keeps the smart pointer from closing a second time. fclose stands first in the
    // condition so that it runs even after a failed write.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The caller owns the returned key; null means that a step failed.
EVP_PKEY* generateKey() {
    KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) < 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), keyBits) < 1 ||
        EVP_PKEY_keygen(context.get(), &key) < 1) {
        return nullptr;
    }
    return key;
}

// The subject is also the issuer, and the key signs its own certificate. Signing comes last
// because the signature covers the fields set before it.
Cert makeCertificate(EVP_PKEY* key) {
    Cert cert(X509_new());
    if (!cert) {
        return nullptr;
    }
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), certificateSeconds);
    if (X509_set_pubkey(cert.get(), key) < 1) {
        return nullptr;
    }
    // Points into the certificate, which keeps ownership: added entries change the subject
    // directly, and the name must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    if (name == nullptr) {
        return nullptr;
    }
    const auto text = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, text("CA"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, text("Quorvel"), -1, -1, 0);
    // Copies the name, so the subject's entries have to be in place by now.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key, EVP_sha1()) <= 0) {
        return nullptr;
    }
    return cert;
}

bool writeCertificate(const std::string& path, EVP_PKEY* key) {
    const Cert cert = makeCertificate(key);
    return cert &&
           writeFile(path, 0644, [&](std::FILE* f) { return PEM_write_X509(f, cert.get()) > 0; });
}

/// Whether `path` holds a certificate for `key`.
bool certificateMatches(const std::string& path, EVP_PKEY* key) {
    // A missing or unreadable certificate counts as a mismatch, which makes loadOrCreate() write a
    // new one.
    const File file(std::fopen(path.c_str(), "rt"));
    if (!file) {
        return false;
    }
    const Cert cert(PEM_read_X509(file.get(), nullptr, nullptr, nullptr));
    // The comparison can also give negative values for keys it cannot compare, so only 1 is a
    // match.
    return cert && EVP_PKEY_eq(X509_get0_pubkey(cert.get()), key) == 1;
}

std::string exportPublicKey(EVP_PKEY* key) {
    if (key == nullptr) {
        return {};
    }
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key) < 1) {
        return {};
    }
    // One read is enough: the PEM text of a 4096-bit RSA public key takes about 800 characters.
    std::string text(4096, '\0');
    const int read = BIO_read(bio.get(), text.data(), static_cast<int>(text.size()));
    if (read < 1) {
        return {};
    }
    text.resize(static_cast<std::size_t>(read));
    return text;
}

/// RSA OAEP with `key`, encrypting or decrypting.
std::string rsa(EVP_PKEY* key, bool encrypting, const unsigned char* in, std::size_t size) {
    if (key == nullptr) {
        return {};
    }
    const KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    if (!context) {
        return {};
    }
    const int init =
        encrypting ? EVP_PKEY_encrypt_init(context.get()) : EVP_PKEY_decrypt_init(context.get());
    if (init < 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_OAEP_PADDING) < 1) {
        return {};
    }
    const auto run = encrypting ? EVP_PKEY_encrypt : EVP_PKEY_decrypt;
    std::size_t length = 0;
    // Without an output buffer the call only reports the largest possible result size. A 4096-bit
    // key gives 512 bytes, and OAEP with its default SHA-1 leaves room for 512 - 2 * 20 - 2 = 470
    // plain bytes; longer input fails.
    if (run(context.get(), nullptr, &length, in, size) < 1) {
        return {};
    }
    std::string out(length, '\0');
    if (run(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, size) < 1) {
        return {};
    }
    // The second call set length to the real size, which for decrypted text is below the limit
    // reserved above.
    out.resize(length);
    return out;
}

// Reads 16 bytes each from counter and key whatever the size of the strings, so callers check the
// key's length first.
std::string aesCtr(const unsigned char* counter, const unsigned char* in, std::size_t size,
                   const std::string& key) {
    using Cipher = std::unique_ptr<EVP_CIPHER_CTX, Freer<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;
    const Cipher context(EVP_CIPHER_CTX_new());
    std::string out(size, '\0');
    int length = 0;
    int last = 0;
    auto* const target = reinterpret_cast<unsigned char*>(out.data());
    // Counter mode needs no padding and has the same transform both ways.
    if (!context ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_128_ctr(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.data()), counter) != 1 ||
        EVP_EncryptUpdate(context.get(), target, &length, in, static_cast<int>(size)) != 1 ||
        EVP_EncryptFinal_ex(context.get(), target + length, &last) != 1) {
        return {};
    }
    return out;
}

constexpr std::size_t nonceSize = 8;
constexpr std::size_t counterSize = 16;
constexpr std::size_t aesKeySize = 16;

} // namespace

void ssl::KeyFree::operator()(EVP_PKEY* key) const noexcept {
    EVP_PKEY_free(key);
}

ssl::ssl() = default;
ssl::~ssl() = default;

// Throws when the library does not start or the file system reports an error; returns false for an
// empty pass phrase or when a key or certificate cannot be made or written.
bool ssl::initialize(const std::string& directory) {
    if (!startLibrary()) {
        throw std::runtime_error("Failed to initialize SSL library");
    }
    seedFromDevice();
    directory_ = directory;
    // Held until loadOrCreate() has returned, so a second object on the same directory finds the
    // finished key instead of making its own.
    const auto lock = lockDirectory(directory);
    return loadOrCreate();
}

std::string ssl::privateKeyPath() const {
    return appendPath(directory_, "pri.pem");
}

std::string ssl::certificatePath() const {
    return appendPath(directory_, "tls.crt");
}

bool ssl::loadOrCreate() {
    createDirectories(fs::path(directory_));
    const std::string keyPath = privateKeyPath();
    const std::string phrase = passphrase();
    if (phrase.empty()) {
        return false;
    }
    boost::system::error_code error;
    const fs::file_status status = fs::status(keyPath, error);
    // Boost can set the error for a missing file too, and only that case may pass. Taking a denied
    // access for a missing key would lead to a new key below.
    if (error && status.type() != fs::file_not_found) {
        throw fs::filesystem_error("Cannot read the key file's status", keyPath, error);
    }
    if (fs::exists(status)) {
        if (const File file{std::fopen(keyPath.c_str(), "rt")}) {
            // Without a callback OpenSSL reads the phrase up to its zero terminator, while the
            // write below passes a length; the two agree as long as the phrase holds no zero byte.
            key_.reset(PEM_read_PrivateKey(file.get(), nullptr, nullptr,
                                           const_cast<char*>(phrase.c_str())));
        }
    }
    if (key_) {
        // A key without its certificate (lost, or written for an earlier key) gets a new one.
        if (!certificateMatches(certificatePath(), key_.get()) &&
            !writeCertificate(certificatePath(), key_.get())) {
            return false;
        }
    } else {
        // Reached without a key file, and also when the file did not yield a key; the new key then
        // takes its place.
        key_.reset(generateKey());
        // The certificate goes first. If writing the key then fails, a later start sees that the
        // certificate does not match its key and replaces it.
        if (!key_ || !writeCertificate(certificatePath(), key_.get())) {
            return false;
        }
        const bool written = writeFile(keyPath, 0600, [&](std::FILE* f) {
            return PEM_write_PKCS8PrivateKey(f, key_.get(), EVP_aes_256_cbc(),
                                             const_cast<char*>(phrase.data()),
                                             static_cast<int>(phrase.size()), nullptr, nullptr) > 0;
        });
        if (!written) {
            return false;
        }
    }
    publicKey_ = exportPublicKey(key_.get());
    return true;
}

std::string ssl::decrypt(const std::string& cipher) const {
    return decrypt(reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size());
}

std::string ssl::decrypt(const unsigned char* cipher, std::size_t size) const {
    return rsa(key_.get(), false, cipher, size);
}

// Uses the public half of this object's key, so its own decrypt() can read the result.
std::string ssl::encrypt(const std::string& plain) const {
    return rsa(key_.get(), true, reinterpret_cast<const unsigned char*>(plain.data()),
               plain.size());
}

std::string ssl::encryptWithPublicKey(const std::string& plain, const std::string& publicKeyPem) {
    const std::string text(publicKeyPem.c_str()); // up to the first zero byte
    // The BIO reads from text without copying it, so text has to outlive it.
    const Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        return {};
    }
    const std::unique_ptr<EVP_PKEY, KeyFree> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // rsa() sets an RSA padding, which other key types do not take.
    if (!key || EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) {
        return {};
    }
    return rsa(key.get(), true, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
}

// The result is a 16-byte counter block followed by cipher text as long as the payload: 5 bytes
// become 21. The block begins with 8 random bytes; the other 8 start at zero and count the cipher
// blocks. Only the first 16 bytes of a longer key are used.
std::string ssl::aesEncrypt(const std::string& payload, const std::string& key) {
    if (payload.empty() || key.size() < aesKeySize) {
        return {};
    }
    unsigned char counter[counterSize] = {};
    if (RAND_bytes(counter, nonceSize) != 1) {
        return {};
    }
    const std::string body = aesCtr(counter, reinterpret_cast<const unsigned char*>(payload.data()),
                                    payload.size(), key);
    // aesCtr() answers a failure with an empty string, which differs in size because the payload
    // is not empty here.
    if (body.size() != payload.size()) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(counter), counterSize) + body;
}

std::string ssl::aesDecrypt(const std::string& data, const std::string& key) {
    if (data.size() <= counterSize || key.size() < aesKeySize) {
        return {};
    }
    unsigned char counter[counterSize] = {};
    // Takes the 8 random bytes and leaves the rest zero, as aesEncrypt() did; bytes 8 to 15 of the
    // data are skipped unread.
    std::copy_n(reinterpret_cast<const unsigned char*>(data.data()), nonceSize, counter);
    return aesCtr(counter, reinterpret_cast<const unsigned char*>(data.data()) + counterSize,
                  data.size() - counterSize, key);
}

std::string ssl::randomString(std::size_t length, bool printable) {
    static const std::string alphabet = "!#0123456789?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "abcdefghijklmnopqrstuvwxyz";
    // Draws past the largest multiple of the alphabet's size are thrown away, so every
    // character is equally likely.
    const unsigned limit = printable ? 256 - 256 % alphabet.size() : 255;
    std::string text;
    text.reserve(length);
    unsigned char batch[64];
    while (text.size() < length) {
        if (RAND_bytes(batch, sizeof batch) != 1) {
            // Gives up what was gathered so far, so the caller does not get a string that is too
            // short but not empty.
            return {};
        }
        for (const unsigned char b : batch) {
            if (text.size() == length) {
                break;
            }
            if (printable && b < limit) {
                text.push_back(alphabet[b % alphabet.size()]);
            } else if (!printable && b != 0 && b < limit) {
                text.push_back(static_cast<char>(b));
            }
        }
    }
    return text;
}

bool ssl::writeCertificateRequest(const std::string& organisation, const std::string& unit,
                                  const std::string& path) const {
    if (!key_) {
        return false;
    }
    const Request request(X509_REQ_new());
    // Version field 0 is the only one defined for requests (it reads as version 1).
    if (!request || X509_REQ_set_version(request.get(), 0) != 1) {
        return false;
    }
    // Belongs to the request, so it is filled in place and not freed.
    X509_NAME* name = X509_REQ_get_subject_name(request.get());
    if (name == nullptr) {
        return false;
    }
    const auto text = [](const std::string& s) {
        return reinterpret_cast<const unsigned char*>(s.c_str());
    };
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_ASC, text("CA"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, text(organisation), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_ASC, text(unit), -1, -1, 0);
    // The signature covers the names and the public key, so signing has to follow both.
    if (X509_REQ_set_pubkey(request.get(), key_.get()) != 1 ||
        X509_REQ_sign(request.get(), key_.get(), EVP_sha1()) <= 0) {
        return false;
    }
    const File file(std::fopen(path.c_str(), "w"));
    return file && PEM_write_X509_REQ(file.get(), request.get()) > 0;
}

} // namespace qov
