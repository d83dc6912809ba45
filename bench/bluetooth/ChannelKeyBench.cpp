// Taking the channel key (once per handshake, on the GUI thread) beside a bare RSA-OAEP
// decryption of the same 512 bytes with the same 4096-bit key (target: within 1.1x).
#include "core/crypto/AppSSL.h"
#include "gui/bluetooth/command/SecureComm.h"
#include "gui/bluetooth/fake/FakeStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <cstdio>
#include <memory>

namespace {

using namespace qov;

const QString identityName = QStringLiteral("ChannelKeyBench");

// Members are built in declaration order, and each needs the one before it: the identity lives in
// the temporary folder, and the sealed key is made with that identity's public key.
struct Fixture {
    QTemporaryDir dir;
    std::shared_ptr<const AppSSL> identity =
        std::make_shared<const AppSSL>(QDir(dir.path()), identityName);
    std::string sealedKey = ssl::encryptWithPublicKey("0123456789abcdef", identity->publicKeyPem());
};

// The static is built on the first call, which both benchmarks make before their timed loop, so
// setup stays out of the figures and both decrypt the same sealed bytes.
const Fixture& fixture() {
    static const Fixture f;
    return f;
}

/// The channel with the device-specific parts left out.
class Channel : public bluetooth::SecureComm {
public:
    using SecureComm::SecureComm;
    bool canExchangeData() override { return true; }
    void onData(const QByteArray& bytes) override {
        for (const char b : bytes) {
            rxFramer.push(static_cast<std::uint8_t>(b));
        }
    }
    void servicesReady() override {}
    void onService(const QBluetoothUuid&) override {}
};

void receiveAesKey(benchmark::State& state) {
    const Fixture& f = fixture();
    Channel channel(
        f.identity,
        bluetooth::fake::deviceInfo(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("QOV-B1")),
        nullptr, std::make_shared<bluetooth::fake::Stack>());
    // The last two header bytes are the payload length, low byte first: 00 02 reads as 0x0200, or
    // 512, which is the size of the sealed key appended next.
    QByteArray packet = QByteArray::fromHex("2d0209000002");
    packet += QByteArray::fromStdString(f.sealedKey);
    channel.onData(packet);
    // The packet is pushed once, before the loop, so each pass takes the key again from the same
    // received payload.
    for (auto _ : state) {
        if (!channel.receiveAesKey()) {
            state.SkipWithError("key not taken");
            break;
        }
    }
}
BENCHMARK(receiveAesKey)->Unit(benchmark::kMillisecond);

void bareDecrypt(benchmark::State& state) {
    const Fixture& f = fixture();
    std::FILE* file = std::fopen(f.identity->privateKeyPath().c_str(), "r");
    std::string phrase = f.identity->passphrase();
    // With no callback given, OpenSSL reads the last argument as a null-terminated passphrase. It
    // wants a writable pointer, hence the local copy. A file that did not open leaves the key null
    // and ends in the skip below.
    EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, phrase.data()) : nullptr;
    if (file) {
        std::fclose(file);
    }
    if (key == nullptr) {
        state.SkipWithError("no key");
        return;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(f.sealedKey.data());
    unsigned char out[512];
    for (auto _ : state) {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
        // The length is read as the room in the buffer and overwritten with the plaintext size, 16
        // here, so it has to be set back to 512 on each pass.
        std::size_t length = sizeof out;
        EVP_PKEY_decrypt_init(context);
        // The padding can be set only on a context already initialised for decryption, so this
        // order matters.
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING);
        if (EVP_PKEY_decrypt(context, out, &length, in, f.sealedKey.size()) != 1) {
            state.SkipWithError("decrypt failed");
        }
        benchmark::DoNotOptimize(out);
        EVP_PKEY_CTX_free(context);
    }
    EVP_PKEY_free(key);
}
BENCHMARK(bareDecrypt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
