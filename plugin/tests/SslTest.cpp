#include "core/crypto/Ssl.h"
#include "Identity.h"
#include "core/driver/socket/TlsContext.h"

#include <QDateTime>
#include <QFileInfo>

#include <boost/filesystem/exception.hpp>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

namespace qov {
namespace {

using test::readAll;
using test::sharedIdentity;

mode_t modeOf(const QString& path) {
    struct stat st = {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 0777;
}

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using Cert = std::unique_ptr<X509, X509Free>;

Cert readCertificate(const QString& path) {
    const QByteArray bytes = readAll(path);
    BIO* bio = BIO_new_mem_buf(bytes.constData(), bytes.size());
    Cert cert(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    return cert;
}

std::string nameText(const X509_NAME* name) {
    char buffer[256] = {};
    X509_NAME_oneline(name, buffer, sizeof buffer);
    return buffer;
}

bool certificateMatchesKey(const QString& directory, const ssl& identity) {
    const Cert cert = readCertificate(QDir(directory).filePath("tls.crt"));
    if (!cert) {
        return false;
    }
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, X509_get0_pubkey(cert.get()));
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem == identity.publicKey();
}

// The one test that makes a key of its own; the others share the build tree's identity.
TEST(Identity, IsMadeInANewNestedDirectoryWithItsCertificate) {
    struct {
        QTemporaryDir root;
        QString directory = root.filePath("shared/identity");
        std::shared_ptr<const AppSSL> identity =
            std::make_shared<const AppSSL>(QDir(directory), Vantel::Impl::identityName());
    } made;
    const QString dir = made.directory;
    EXPECT_EQ(made.identity->privateKeyPath(), QDir(dir).filePath("pri.pem").toStdString());
    EXPECT_EQ(made.identity->certificatePath(), QDir(dir).filePath("tls.crt").toStdString());
    EXPECT_EQ(modeOf(QDir(dir).filePath("pri.pem")), 0600u);
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(made.root.filePath("shared")), 0700u);
    EXPECT_EQ(made.identity->publicKey().rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    // The pass phrase is the name's SHA-1 and unlocks the key file.
    EXPECT_EQ(made.identity->passphrase(), sha1Hex(Vantel::Impl::identityName()));
    EXPECT_EQ(sha1Hex(QString()), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_TRUE(
        readAll(QDir(dir).filePath("pri.pem")).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY"));

    const Cert cert = readCertificate(QDir(dir).filePath("tls.crt"));
    ASSERT_TRUE(cert);
    EXPECT_EQ(nameText(X509_get_subject_name(cert.get())), "/C=CA/O=Quorvel");
    EXPECT_EQ(nameText(X509_get_issuer_name(cert.get())), "/C=CA/O=Quorvel");
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert.get())), 1);
    int days = 0;
    int seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert.get()),
                             X509_get0_notAfter(cert.get())),
              1);
    EXPECT_EQ(days * 86400L + seconds, 157680000L);
    EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_sha1WithRSAEncryption);
    EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(cert.get())), 4096);
    EXPECT_TRUE(certificateMatchesKey(dir, *made.identity));
}

TEST(Identity, IsAcceptedByTheDriversTlsContext) {
    const auto& identity = *sharedIdentity().identity;
    auto context = driver::makeTlsContext();
    const auto error = driver::loadCredentials(context, identity.privateKeyPath(),
                                               identity.certificatePath(), identity.passphrase());
    EXPECT_FALSE(error) << error->message;
}

class IdentityFiles : public ::testing::Test {
protected:
    void SetUp() override { test::copyIdentity(dir); }
    QString file(const char* name) const { return QDir(dir).filePath(name); }

    QTemporaryDir root;
    QString dir = root.filePath("id");
};

TEST_F(IdentityFiles, AreReusedUnchanged) {
    const QByteArray key = readAll(file("pri.pem"));
    const QByteArray cert = readAll(file("tls.crt"));
    const AppSSL again(QDir(dir), Vantel::Impl::identityName());
    EXPECT_EQ(again.publicKey(), sharedIdentity().identity->publicKey());
    EXPECT_EQ(readAll(file("pri.pem")), key);
    EXPECT_EQ(readAll(file("tls.crt")), cert);
}

TEST_F(IdentityFiles, AMissingOrForeignCertificateIsMadeAgainFromTheKey) {
    const QByteArray key = readAll(file("pri.pem"));
    // Missing.
    QFile::remove(file("tls.crt"));
    const AppSSL first(QDir(dir), Vantel::Impl::identityName());
    EXPECT_TRUE(certificateMatchesKey(dir, first));
    // Written for another key.
    EVP_PKEY* other = EVP_RSA_gen(1024);
    ASSERT_TRUE(other);
    X509* cert = X509_new();
    X509_set_pubkey(cert, other);
    X509_sign(cert, other, EVP_sha256());
    std::FILE* f = std::fopen(file("tls.crt").toLocal8Bit().constData(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);
    X509_free(cert);
    EVP_PKEY_free(other);
    ASSERT_FALSE(certificateMatchesKey(dir, first));
    const AppSSL second(QDir(dir), Vantel::Impl::identityName());
    EXPECT_TRUE(certificateMatchesKey(dir, second));
    EXPECT_EQ(second.publicKey(), sharedIdentity().identity->publicKey());
    EXPECT_EQ(readAll(file("pri.pem")), key);
}

TEST_F(IdentityFiles, AnUnreadableKeyIsReplacedByConcurrentBuildsWithOneMatchingPair) {
    {
        QFile garbage(file("pri.pem"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("not a key");
    }
    std::shared_ptr<const AppSSL> a;
    std::shared_ptr<const AppSSL> b;
    std::thread ta([&] { a = std::make_shared<const AppSSL>(QDir(dir), "QuorvelListener1"); });
    std::thread tb([&] { b = std::make_shared<const AppSSL>(QDir(dir), "QuorvelListener1"); });
    ta.join();
    tb.join();
    EXPECT_NE(a->publicKey(), sharedIdentity().identity->publicKey());
    EXPECT_EQ(a->publicKey(), b->publicKey());
    EXPECT_TRUE(certificateMatchesKey(dir, *a));
    EXPECT_EQ(modeOf(file("pri.pem")), 0600u);
    // No temporary file is left beside the pair.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}

TEST_F(IdentityFiles, AGarbageCertificateIsMadeAgainAndAKeyUnderAnotherPhraseIsReplaced) {
    const QByteArray key = readAll(file("pri.pem"));
    {
        QFile garbage(file("tls.crt"));
        ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
        garbage.write("-----BEGIN CERTIFICATE-----\nnot base64\n-----END CERTIFICATE-----\n");
    }
    const AppSSL same(QDir(dir), Vantel::Impl::identityName());
    EXPECT_EQ(same.publicKey(), sharedIdentity().identity->publicKey());
    EXPECT_TRUE(certificateMatchesKey(dir, same));
    EXPECT_EQ(readAll(file("pri.pem")), key);

    // Under another name the key file does not open: a new identity takes its place, and
    // opens again under that name.
    const AppSSL other(QDir(dir), "another name");
    EXPECT_NE(other.publicKey(), same.publicKey());
    EXPECT_NE(readAll(file("pri.pem")), key);
    EXPECT_TRUE(certificateMatchesKey(dir, other));
    EXPECT_EQ(AppSSL(QDir(dir), "another name").publicKey(), other.publicKey());
}

TEST(IdentityFailure, ADirectoryThatCannotBeMadeThrows) {
    QTemporaryDir root;
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(AppSSL(QDir(root.filePath("file/sub")), "x"), boost::filesystem::filesystem_error);
}

// Crypto helpers.

const ssl& identity() {
    return *sharedIdentity().identity;
}

const std::string key16 = "0123456789abcdef";

TEST(Aes, RoundTripsWithANoncePrefix) {
    for (const std::size_t n : {1u, 15u, 16u, 17u, 1000u}) {
        const std::string payload(n, 'p');
        const std::string a = ssl::aesEncrypt(payload, key16);
        const std::string b = ssl::aesEncrypt(payload, key16);
        ASSERT_EQ(a.size(), n + 16) << n;
        EXPECT_EQ(a.substr(8, 8), std::string(8, '\0')) << n;
        EXPECT_NE(a.substr(0, 8), b.substr(0, 8)) << n;
        EXPECT_EQ(ssl::aesDecrypt(a, key16), payload) << n;
        // Bytes 8 to 15 are not read: the counter starts from the nonce and zeros.
        std::string changed = a;
        changed[9] = 'x';
        EXPECT_EQ(ssl::aesDecrypt(changed, key16), payload) << n;
    }
}

TEST(Aes, SeventeenBytesUseTwoCounterBlocks) {
    const std::string payload(17, '\0'); // the cipher text is the key stream itself
    const std::string out = ssl::aesEncrypt(payload, key16);
    ASSERT_EQ(out.size(), 33u);
    unsigned char blocks[32] = {};
    std::copy_n(out.data(), 16, blocks);
    std::copy_n(out.data(), 16, blocks + 16);
    blocks[31] = static_cast<unsigned char>(blocks[31] + 1); // counter + 1 (low byte is 0)
    unsigned char stream[48] = {};
    int length = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key16.data()), nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_EncryptUpdate(ctx, stream, &length, blocks, 32);
    EVP_CIPHER_CTX_free(ctx);
    EXPECT_EQ(out.substr(16), std::string(reinterpret_cast<const char*>(stream), 17));
}

TEST(Aes, RefusesShortInputsAndKeys) {
    const std::string sealed = ssl::aesEncrypt("x", key16);
    EXPECT_EQ(ssl::aesDecrypt(sealed.substr(0, 16), key16), "");
    EXPECT_EQ(ssl::aesDecrypt("short", key16), "");
    EXPECT_EQ(ssl::aesEncrypt("", key16), "");
    EXPECT_EQ(ssl::aesEncrypt("payload", "short key"), "");
    EXPECT_EQ(ssl::aesDecrypt(sealed, "short key"), "");
    // Only the first 16 key bytes count.
    EXPECT_EQ(ssl::aesDecrypt(sealed, key16 + "ignored"), "x");
}

TEST(Rsa, EncryptsForTheIdentityAndItsPublicKey) {
    const std::string sealed = identity().encrypt("secret");
    EXPECT_EQ(sealed.size(), 512u);
    EXPECT_EQ(identity().decrypt(sealed), "secret");
    const std::string forPeer = ssl::encryptWithPublicKey("aes key", identity().publicKey());
    EXPECT_EQ(identity().decrypt(forPeer), "aes key");
    EXPECT_EQ(identity().decrypt("bytes that were never encrypted"), "");
    EXPECT_EQ(identity().decrypt(std::string(512, 'x')), "");
    EXPECT_EQ(ssl::encryptWithPublicKey("x", "not a key"), "");
    // More than OAEP allows for a 4096-bit key.
    EXPECT_EQ(ssl::encryptWithPublicKey(std::string(500, 'x'), identity().publicKey()), "");
}

TEST(RandomString, DrawsFromItsAlphabet) {
    const std::string printable = ssl::randomString(4000, true);
    ASSERT_EQ(printable.size(), 4000u);
    std::set<char> seen(printable.begin(), printable.end());
    for (const char c : seen) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '!' || c == '#' ||
                    c == '?' || c == '@')
            << int(c);
    }
    EXPECT_EQ(seen.size(), 66u);
    const std::string bytes = ssl::randomString(4000, false);
    ASSERT_EQ(bytes.size(), 4000u);
    EXPECT_EQ(bytes.find('\0'), std::string::npos);
    EXPECT_EQ(bytes.find('\xff'), std::string::npos);
    EXPECT_EQ(ssl::randomString(0, true), "");
    EXPECT_NE(ssl::randomString(32, true), ssl::randomString(32, true));
}

TEST(CertificateRequest, IsWrittenForTheKey) {
    QTemporaryDir root;
    const std::string path = root.filePath("req.pem").toStdString();
    ASSERT_TRUE(identity().writeCertificateRequest("Clinic", "Cardiology", path));
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    X509_REQ* req = PEM_read_X509_REQ(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_TRUE(req);
    EXPECT_EQ(nameText(X509_REQ_get_subject_name(req)), "/C=CA/O=Clinic/OU=Cardiology");
    EXPECT_EQ(X509_REQ_verify(req, X509_REQ_get0_pubkey(req)), 1);
    X509_REQ_free(req);
    EXPECT_FALSE(
        identity().writeCertificateRequest("a", "b", root.filePath("no/such/dir").toStdString()));
}

} // namespace
} // namespace qov
