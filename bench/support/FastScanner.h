#pragma once

// A lean far end for benchmarks over loopback TLS: takes the TLS client role and answers
// every request at once, decoding nothing but the command message. By default the script
// upload gets "no error" and anything else an acknowledgement; a benchmark may give its
// own answer. Compiled once here, so that the benchmarks do not compile the TLS stream
// themselves.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov::comm {
struct Message;
}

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

/// A payload sub-packet of a received request, valid during the reply call.
struct PayloadView {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

/// The whole packet sent back for a request (the message and its payloads).
using Reply =
    std::function<std::vector<std::uint8_t>(const comm::Message&, const std::vector<PayloadView>&)>;

/// "No error" to the script upload, an acknowledgement to anything else.
Reply defaultReply();

/// What the far end sends back for one received packet body (the packet without its
/// total): `reply` of its message and payloads, or nothing for a disconnect. Bare
/// baselines answer with it too, so that both far ends do the same work.
std::vector<std::uint8_t> answerPacket(const std::vector<std::uint8_t>& body, const Reply& reply,
                                       std::vector<PayloadView>& payloads);

/// Accepts one connection on 127.0.0.1 and answers it until the peer disconnects.
class FastScanner {
public:
    using Reply = benchsupport::Reply;

    explicit FastScanner(Reply reply = nullptr);
    ~FastScanner();
    FastScanner(const FastScanner&) = delete;
    FastScanner& operator=(const FastScanner&) = delete;

    std::uint16_t port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace qov::benchsupport
