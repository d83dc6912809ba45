/*
 * Makes throwaway keys and X.509 certificates with OpenSSL, either self-signed or signed by an
 * authority made here. Each maker generates a key, fills in a certificate, signs it last and turns
 * both into PEM text, so an identity is plain data that owns no OpenSSL object. Signing a leaf or
 * writing an encrypted key therefore parses the PEM back first. A failed step that is checked
 * throws std::runtime_error, and the owning pointers free what was made up to then.
 */
#include "tools/peer/Identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

#include <memory>
#include <stdexcept>

namespace qov::peer {

namespace {

// The freeing function is a template argument, so the deleter holds no state and one template
// serves the OpenSSL types used below.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("Cannot make the test identity: ") + what);
    }
}

// The BIO must be a memory BIO. It keeps its buffer, so the bytes are copied out before it is
// freed.
std::string drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// The BIO reads straight from the identity's string without a copy, which must stay unchanged
// until the key is parsed. keyPem is not encrypted, so no pass phrase is handed over.
Key readKey(const Identity& identity) {
    Bio bio(BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

} // namespace

namespace {

// The value uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". For a self-signed
// certificate the issuer is the certificate itself. Call this before signing, because the
// signature covers the extensions.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    // There is no configuration database behind the context, so a value cannot refer to a section
    // of one.
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    // X509_add_ext stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(extension);
}

// Appends an entry, so repeated calls with one field keep their order. The length -1 makes OpenSSL
// measure the text up to its first null character.
void addName(X509_NAME* name, const char* field, const std::string& value) {
    check(X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "name");
}

// Call this after signing: both the PEM text and the digest cover the signature.
Identity encode(X509* certificate, EVP_PKEY* key) {
    Identity identity;
    Bio keyBio(BIO_new(BIO_s_mem()));
    // Without a cipher the key is written unencrypted, as readKey() expects it.
    check(PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) ==
              1,
          "write key");
    identity.keyPem = drain(keyBio.get());
    Bio certificateBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certificateBio.get(), certificate) == 1, "write certificate");
    identity.certificatePem = drain(certificateBio.get());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(X509_digest(certificate, EVP_sha256(), md, &length) == 1, "digest");
    // The digest is taken over the DER form, and length is 32 for SHA-256.
    identity.sha256.assign(md, md + length);
    return identity;
}

Certificate readCertificate(const Identity& identity) {
    Bio bio(BIO_new_mem_buf(identity.certificatePem.data(),
                            static_cast<int>(identity.certificatePem.size())));
    Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    check(certificate != nullptr, "read certificate");
    return certificate;
}

/// A new certificate for a new key, with the subject's common name and validity set.
Certificate start(EVP_PKEY* key, const std::string& commonName, long notBefore, long notAfter) {
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    // Versions count from 0, so 2 stands for X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    // Shared by the certificates of this process, so two from the same issuer differ in serial
    // number; atomic, as threads may make them at the same time.
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial++);
    // Both limits are offsets in seconds from now; a negative one lies in the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), notAfter);
    X509_set_pubkey(certificate.get(), key);
    addName(X509_get_subject_name(certificate.get()), "CN", commonName);
    return certificate;
}

} // namespace

// Valid from an hour ago, so a clock that runs slightly behind still accepts it, until a day from
// now. It carries no extensions, and its issuer name equals its subject.
Identity makeIdentity(const std::string& commonName) {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Certificate certificate = start(key.get(), commonName, -3600, 24 * 3600);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    // X509_sign returns the signature's length, or 0 on failure, so the test is for more than 0
    // and not for 1.
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign");
    return encode(certificate.get(), key.get());
}

Identity makeAuthority(const std::string& commonName) {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Certificate certificate = start(key.get(), commonName, -3600, 30 * 24 * 3600);
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(certificate.get()));
    addExtension(certificate.get(), certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), certificate.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    // "hash" derives the identifier from the certificate's public key, which start() has already
    // set.
    addExtension(certificate.get(), certificate.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign");
    return encode(certificate.get(), key.get());
}

// The leaf gets a key of its own; the authority's key only signs. Throws if the authority's PEM
// texts cannot be read.
Identity makeLeaf(const Identity& authority, const std::string& commonName,
                  const LeafOptions& options) {
    const Key issuerKey = readKey(authority);
    const Certificate issuer = readCertificate(authority);
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Certificate certificate =
        start(key.get(), commonName, options.notBeforeSeconds, options.notAfterSeconds);
    for (const std::string& organisation : options.organisations) {
        addName(X509_get_subject_name(certificate.get()), "O", organisation);
    }
    // A verifier finds the issuer by this name, so it must equal the authority's subject.
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer.get()));
    addExtension(certificate.get(), issuer.get(), NID_basic_constraints, "CA:FALSE");
    // Becomes one comma-separated list: addresses a and b with the name c give "IP:a,IP:b,DNS:c".
    // The prefix tells OpenSSL which kind of entry follows.
    std::string alternatives;
    for (const std::string& ip : options.ipAddresses) {
        alternatives += (alternatives.empty() ? "IP:" : ",IP:") + ip;
    }
    for (const std::string& dns : options.dnsNames) {
        alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + dns;
    }
    // Without any entry the extension is left out.
    if (!alternatives.empty()) {
        addExtension(certificate.get(), issuer.get(), NID_subject_alt_name, alternatives);
    }
    check(X509_sign(certificate.get(), issuerKey.get(), EVP_sha256()) > 0, "sign");
    return encode(certificate.get(), key.get());
}

// The identity itself keeps its unencrypted key. A file already at the path is overwritten.
void writeEncryptedKey(const Identity& identity, const std::string& path,
                       const std::string& passPhrase) {
    const Key key = readKey(identity);
    Bio file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr, "open key file");
    // The pass phrase goes in with its length, so it does not have to end in a null character.
    check(PEM_write_bio_PKCS8PrivateKey(file.get(), key.get(), EVP_aes_256_cbc(), passPhrase.data(),
                                        static_cast<int>(passPhrase.size()), nullptr, nullptr) == 1,
          "write key file");
}

void writeCertificate(const Identity& identity, const std::string& path) {
    Bio file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr, "open certificate file");
    // BIO_write returns the number of bytes taken, so a short write fails here as well as an
    // error.
    check(BIO_write(file.get(), identity.certificatePem.data(),
                    static_cast<int>(identity.certificatePem.size())) ==
              static_cast<int>(identity.certificatePem.size()),
          "write certificate file");
}

} // namespace qov::peer
