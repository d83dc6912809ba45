#include "tools/peer/Identity.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

namespace qov::peer {

namespace {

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

std::string drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

Key readKey(const Identity& identity) {
    Bio bio(BIO_new_mem_buf(identity.keyPem.data(), static_cast<int>(identity.keyPem.size())));
    Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    check(key != nullptr, "read key");
    return key;
}

} // namespace

Identity makeIdentity(const std::string& commonName) {
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key");
    Certificate certificate(X509_new());
    check(certificate != nullptr, "certificate");
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);
    check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "sign");

    Identity identity;
    Bio keyBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr,
                                        nullptr) == 1,
          "write key");
    identity.keyPem = drain(keyBio.get());
    Bio certificateBio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(certificateBio.get(), certificate.get()) == 1, "write certificate");
    identity.certificatePem = drain(certificateBio.get());
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    check(X509_digest(certificate.get(), EVP_sha256(), md, &length) == 1, "digest");
    identity.sha256.assign(md, md + length);
    return identity;
}

void writeEncryptedKey(const Identity& identity, const std::string& path,
                       const std::string& passPhrase) {
    const Key key = readKey(identity);
    Bio file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr, "open key file");
    check(PEM_write_bio_PKCS8PrivateKey(file.get(), key.get(), EVP_aes_256_cbc(), passPhrase.data(),
                                        static_cast<int>(passPhrase.size()), nullptr, nullptr) == 1,
          "write key file");
}

void writeCertificate(const Identity& identity, const std::string& path) {
    Bio file(BIO_new_file(path.c_str(), "w"));
    check(file != nullptr, "open certificate file");
    check(BIO_write(file.get(), identity.certificatePem.data(),
                    static_cast<int>(identity.certificatePem.size())) ==
              static_cast<int>(identity.certificatePem.size()),
          "write certificate file");
}

} // namespace qov::peer
