/*
 * Checks that a certificate entry was issued under a trusted root and carries an expected message
 * in its subject. Both PEM texts are parsed in full, the trusted certificates fill a store, and
 * the entry's first certificate is verified against it with the others as helpers. Only then is
 * the organisation compared. Every failure on the way ends in false.
 */
#include "gui/cloud/permissions/PermissionCertificate.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

namespace qov::cloud {

namespace {

// The free function is part of the type, so the unique_ptr needs no stored deleter.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Store = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreContext = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

// Frees the certificates along with the stack, so whatever is pushed must be owned by it.
void freeChain(STACK_OF(X509) * chain) {
    sk_X509_pop_free(chain, X509_free);
}
using Chain = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), freeChain>>;

/// Every certificate of the PEM text, in order; empty when any fails to parse.
std::vector<Certificate> readAll(const std::string& pem) {
    std::vector<Certificate> certificates;
    // Reads the text in place without copying it, so the text must outlive the BIO.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return {};
    }
    for (;;) {
        Certificate certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!certificate) {
            const unsigned long error = ERR_peek_last_error();
            // The PEM reader also ends a good text with an error: no further start line. Any other
            // reason means a damaged certificate and discards those already read.
            const bool end = ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
            ERR_clear_error();
            if (!end) {
                return {};
            }
            break;
        }
        certificates.push_back(std::move(certificate));
    }
    return certificates;
}

bool organisationIs(X509* certificate, const std::string& message) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    int found = -1;
    int count = 0;
    // Each search resumes after the last index found and gives a negative value when no entry is
    // left.
    for (int at = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1); at >= 0;
         at = X509_NAME_get_index_by_NID(subject, NID_organizationName, at)) {
        found = at;
        ++count;
    }
    // Zero entries, or two of which one matches, both fail.
    if (count != 1) {
        return false;
    }
    unsigned char* utf8 = nullptr;
    // Converts whatever string type the entry uses into a newly allocated UTF-8 buffer, which must
    // be released with OPENSSL_free.
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, found)));
    if (length < 0) {
        return false;
    }
    const bool equal = std::string(reinterpret_cast<const char*>(utf8),
                                   static_cast<std::size_t>(length)) == message;
    OPENSSL_free(utf8);
    return equal;
}

} // namespace

bool verifyPermissionCertificate(const std::string& trustedPem, const std::string& certificatePem,
                                 const std::string& message) {
    if (trustedPem.empty() || certificatePem.empty() || message.empty()) {
        return false;
    }
    const std::vector<Certificate> trusted = readAll(trustedPem);
    std::vector<Certificate> entry = readAll(certificatePem);
    if (trusted.empty() || entry.empty()) {
        return false;
    }
    Store store(X509_STORE_new());
    if (!store) {
        return false;
    }
    for (const Certificate& certificate : trusted) {
        // The store takes its own reference, so the vector still owns its certificates.
        if (X509_STORE_add_cert(store.get(), certificate.get()) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    Chain intermediates(sk_X509_new_null());
    // Starts at 1 because entry[0] is the certificate under test: of three, the second and third
    // become intermediates.
    for (std::size_t i = 1; i < entry.size(); ++i) {
        if (!intermediates || sk_X509_push(intermediates.get(), entry[i].get()) <= 0) {
            return false;
        }
        entry[i].release(); // now owned by the chain
    }
    // Declared last and so destroyed first, before the store, chain and certificates it points to.
    StoreContext context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), store.get(), entry[0].get(), intermediates.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    // Failure can be 0 or negative, so only exactly 1 counts as verified.
    const bool verified = X509_verify_cert(context.get()) == 1;
    ERR_clear_error();
    return verified && organisationIs(entry[0].get(), message);
}

} // namespace qov::cloud
