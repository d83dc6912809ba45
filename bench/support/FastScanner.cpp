/*
 * Plays the scanner's side of a TLS connection on a thread of its own. That thread accepts one TCP
 * connection, takes the client role in the handshake and then alternates between reading a packet
 * and writing its answer. An empty answer, given for a disconnect, ends the exchange. The packet
 * buffers are reused from one request to the next, so payload views hold only until the next read.
 */
#include "bench/support/FastScanner.h"

#include "bench/support/TlsPackets.h"

#include "core/wire/Convert.h"
#include "core/wire/Message.h"
#include "tools/peer/Identity.h"
#include "tools/peer/ScannerPeer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>

namespace qov::benchsupport {

namespace ssl = boost::asio::ssl;
using boost::asio::ip::tcp;
using peer::Bytes;

IdentityFiles::IdentityFiles(const std::string& passPhrase) {
    const peer::Identity identity = peer::makeIdentity("bench");
    // mkdtemp overwrites the X characters in place, so this must be a writable array; the folder
    // has to be set before keyPath() and certificatePath() are used.
    char pattern[] = "/tmp/qov-bench-identity-XXXXXX";
    folder = mkdtemp(pattern);
    peer::writeEncryptedKey(identity, keyPath(), passPhrase);
    peer::writeCertificate(identity, certificatePath());
}

IdentityFiles::~IdentityFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

Reply defaultReply() {
    // The "no error" bytes are encoded once and kept in the closure, so a request does not pay for
    // it.
    return [noError = comm::toBytes(comm::MaybeError{})](const comm::Message& message,
                                                         const std::vector<PayloadView>&) {
        return peer::ScannerPeer::encode(
            message, {message.command == comm::Command::setScript ? noError : Bytes{1}});
    };
}

Bytes answerPacket(const Bytes& body, const Reply& reply, std::vector<PayloadView>& payloads) {
    std::uint32_t size = 0;
    std::memcpy(&size, body.data(), 4);
    const auto message = comm::fromBytes<comm::Message>(body.data() + 4, size);
    if (message.command == comm::Command::disconnect) {
        return {};
    }
    payloads.clear();
    // With a message of 20 bytes and one payload of 8, the payload's size is read at 24 and its
    // data starts at 28; the next position, 36, is the body's end and stops the loop.
    for (std::size_t at = 4 + std::size_t{size}; at + 4 <= body.size();) {
        PayloadView view;
        std::memcpy(&view.size, body.data() + at, 4);
        view.data = body.data() + at + 4;
        at += 4 + std::size_t{view.size};
        payloads.push_back(view);
    }
    return reply(message, payloads);
}

bool readPacket(TlsStream& stream, Bytes& body, boost::system::error_code& code) {
    std::uint32_t total = 0;
    boost::asio::read(stream, boost::asio::buffer(&total, 4), code);
    if (code) {
        return false;
    }
    body.resize(total);
    boost::asio::read(stream, boost::asio::buffer(body), code);
    // answerPacket() reads a 4-byte message size first, so a shorter body counts as the end of the
    // stream.
    return !code && total >= 4;
}

void answerPackets(TlsStream& stream, const Reply& reply) {
    Bytes body;
    std::vector<PayloadView> payloads;
    boost::system::error_code code;
    while (readPacket(stream, body, code)) {
        const Bytes answer = answerPacket(body, reply, payloads);
        if (answer.empty()) {
            break;
        }
        boost::asio::write(stream, boost::asio::buffer(answer), code);
    }
}

struct FastScanner::Impl {
    explicit Impl(Reply answer)
        : reply(answer ? std::move(answer) : defaultReply()),
          acceptor(context, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)) {
        // The thread starts last, when the reply and the listening acceptor are ready for it. Port
        // 0 lets the system choose a free port, which port() can report at once.
        thread = std::thread([this] { serve(); });
    }
    // Waits for serve() to return, so a client must have connected and finished before the object
    // goes.
    ~Impl() { thread.join(); }

    void serve() {
        ssl::context client(ssl::context::tlsv12_client);
        TlsStream stream(context, client);
        acceptor.accept(stream.lowest_layer());
        stream.lowest_layer().set_option(tcp::no_delay(true));
        boost::system::error_code code;
        stream.handshake(ssl::stream_base::client, code);
        if (!code) {
            answerPackets(stream, reply);
        }
    }

    Reply reply;
    boost::asio::io_context context;
    tcp::acceptor acceptor;
    std::thread thread;
};

FastScanner::FastScanner(Reply reply) : impl(std::make_unique<Impl>(std::move(reply))) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
FastScanner::~FastScanner() = default;

std::uint16_t FastScanner::port() const {
    return impl->acceptor.local_endpoint().port();
}

} // namespace qov::benchsupport
