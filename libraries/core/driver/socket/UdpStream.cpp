/*
 * Opens the image stream's UDP socket and feeds what arrives to the frame builder. Opening runs on
 * the command strand, while receiving and closing run on the stream context. One receive is
 * pending at a time; its handler walks the datagram and then starts the next, because the buffer
 * and the sender endpoint are reused. The chain ends when the session, which the handler holds
 * only weakly, is gone.
 */
#include "core/driver/socket/UdpStream.h"

#include "core/driver/socket/FrameBuild.h"
#include "core/driver/socket/ReadWriteThen.h"
#include "core/log/Log.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>

namespace qov::driver {

namespace {

namespace ip = boost::asio::ip;

// An IPv6 socket that also takes IPv4 reports IPv4 senders in mapped form. Both sides of the
// source comparison pass through here, so that the same host compares equal in either notation.
ip::address unmapped(const ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    return address;
}

/// The completion of every receive of one stream; copies share its data.
struct UdpHandler {
    struct Data {
        Data(StreamedImageSignal& images, HeaderSignal& headers, comm::FrameBuild::Later later,
             std::weak_ptr<UDPSession> session, boost::optional<ip::address> source)
            : build(images, headers, std::move(later)), session(std::move(session)),
              source(std::move(source)) {}

        comm::FrameBuild build;
        // Weak, so that a pending receive does not keep a dropped session alive.
        std::weak_ptr<UDPSession> session;
        /// The only sender accepted, when set.
        boost::optional<ip::address> source;
    };

    void operator()(const boost::system::error_code& code, std::size_t count) const;

    // asio may copy the handler; sharing the data keeps one frame builder, and so its state,
    // across the copies and across receives.
    std::shared_ptr<Data> data;
};

// The buffer and the sender belong to the session and must stay untouched until the handler runs.
void startReceive(UDPSession& session, const UdpHandler& handler) {
    session.socket.async_receive_from(
        boost::asio::buffer(session.buffer->data(), session.buffer->size()), session.sender, 0,
        handler);
}

void UdpHandler::operator()(const boost::system::error_code& code, std::size_t count) const {
    // Taken before any other work, so that it lies as close to the arrival as possible. The
    // records of one datagram share this time.
    const auto time =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count());
    const auto session = data->session.lock();
    if (!session) {
        return;
    }
    // The sender is only meaningful after a successful receive, hence the error check comes first.
    if (!code && (!data->source || unmapped(session->sender.address()) == *data->source)) {
        walkDatagram(data->build, session->buffer->data(), count, time);
    }
    // Receiving goes on after an error or a refused sender too. It must come after the walk, since
    // the next datagram overwrites the buffer.
    startReceive(*session, *this);
}

// Asks for 4 MiB and halves on refusal, down to a last try at 131072 bytes, six tries at most. If
// that fails too, the socket keeps its default size and the stream opens all the same.
void sizeReceiveBuffer(ip::udp::socket& socket) {
    for (int size = 4194304;; size /= 2) {
        boost::system::error_code code;
        socket.set_option(boost::asio::socket_base::receive_buffer_size(size), code);
        if (!code || size < 262144) {
            return;
        }
    }
}

// Text that is no address, or an address that is not multicast, joins nothing and is no error: the
// socket then simply receives what is sent to its port.
void joinGroup(ip::udp::socket& socket, const std::string& text) {
    boost::system::error_code code;
    const auto address = ip::make_address(text, code);
    if (code || !address.is_multicast()) {
        return;
    }
    if (address.is_v4()) {
        // The socket is IPv6: asio would pick the IPv6 option for it.
        ip_mreq request{};
        // to_bytes gives network byte order, which s_addr expects, so the bytes are copied without
        // swapping.
        const auto group = address.to_v4().to_bytes();
        std::memcpy(&request.imr_multiaddr.s_addr, group.data(), group.size());
        request.imr_interface.s_addr = htonl(INADDR_ANY);
        // A failure becomes the same exception type that asio throws, so openStream handles both
        // joins in one catch.
        if (::setsockopt(socket.native_handle(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request,
                         sizeof request) != 0) {
            throw boost::system::system_error(
                boost::system::error_code(errno, boost::system::system_category()), "set_option");
        }
        return;
    }
    const auto group = address.to_v6();
    socket.set_option(ip::multicast::join_group(group, group.scope_id()));
}

} // namespace

void walkDatagram(comm::FrameBuild& build, const std::uint8_t* bytes, std::size_t count,
                  std::uint64_t time) {
    constexpr std::size_t headerSize = sizeof(comm::RecordHeader);
    std::size_t at = 0;
    // The length check below keeps `at` from passing `count`, so the unsigned subtraction cannot
    // wrap.
    while (count - at >= headerSize) {
        comm::RecordHeader header;
        // Copied out because a record may start at an address that is not aligned for the header
        // type.
        std::memcpy(&header, bytes + at, headerSize);
        if (header.magic != recordMagic) {
            return;
        }
        // The sum is made in 64 bits, so large lengths in the header cannot wrap to a small total
        // and pass the check. Tag and data both count: a tag of 4 and data of 100 advance by the
        // header size plus 104.
        const std::uint64_t length =
            std::uint64_t{headerSize} + header.tagLength + header.dataLength;
        if (length > count - at) {
            return;
        }
        build.handleData(header, bytes + at + headerSize, time);
        at += static_cast<std::size_t>(length);
    }
}

UDPSession::UDPSession(boost::asio::io_context& context,
                       std::shared_ptr<std::vector<std::uint8_t>> buffer)
    : socket(context), buffer(std::move(buffer)) {}

UDPSession::~UDPSession() {
    close();
}

// May run twice, once from dropStream and again from the destructor; the second run only produces
// errors, which are ignored.
void UDPSession::close() {
    boost::system::error_code ignored;
    socket.shutdown(ip::udp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// Runs at once when already on the command strand, otherwise later. The shared pointers are
// captured by value to last until then.
void Socket::Impl::setUDPAddress(const std::shared_ptr<const std::string>& address,
                                 unsigned short port, const std::shared_ptr<PortResult>& result,
                                 StreamAnswer answer) {
    boost::asio::dispatch(commandStrand, [this, address, port, result, answer] {
        openStream(address, port, result, answer);
    });
}

void Socket::Impl::dropStream() {
    if (!udpSession) {
        return;
    }
    // Closed, and let go, on the stream thread, where its receive completes.
    boost::asio::post(streamContext, [old = std::move(udpSession)] { old->close(); });
    udpSession.reset();
}

void Socket::Impl::openStream(const std::shared_ptr<const std::string>& address,
                              unsigned short port, const std::shared_ptr<PortResult>& result,
                              StreamAnswer answer) {
    // The old stream goes first, so a failed open leaves no stream at all. `address` must not be
    // null, while `result` may be when nobody waits for the outcome.
    dropStream();
    auto fresh = std::make_shared<UDPSession>(streamContext, receiveBuffer);
    try {
        fresh->socket.open(ip::udp::v6());
        // Must be set before the bind; it lets the one socket receive IPv4 as well as IPv6.
        fresh->socket.set_option(ip::v6_only(false));
        fresh->socket.bind(ip::udp::endpoint(ip::address_v6::any(), port));
        sizeReceiveBuffer(fresh->socket);
        joinGroup(fresh->socket, *address);
    } catch (const std::exception& error) {
        QOV_LOG(error) << "Failed to open UDP session: " << error.what();
        if (result) {
            result->setError(Error(ErrorType::exception, error.what()));
        }
        return;
    }
    boost::system::error_code code;
    // Port 0 lets the system choose, so the real port is read back. Should that fail, 0 is
    // reported.
    const unsigned short bound = fresh->socket.local_endpoint(code).port();
    udpSession = fresh;
    // Work posted to the stream context runs between the receives there.
    auto later = [&context = streamContext](std::function<void()> work) {
        boost::asio::post(context, std::move(work));
    };
    auto data = std::make_shared<UdpHandler::Data>(
        streamedImageSignal, headerSignal, later, fresh,
        checkStreamSource ? boost::optional<ip::address>(unmapped(peerAddress)) : boost::none);
    // The first receive is started on the stream context like the later ones, and the captured
    // session keeps the socket alive until then.
    boost::asio::post(streamContext, [fresh, data] { startReceive(*fresh, UdpHandler{data}); });
    if (!result) {
        return;
    }
    if (answer == StreamAnswer::port) {
        (*result)(boost::none, code ? 0 : bound);
        return;
    }
    // Otherwise the answer waits for the scanner: the address and the bound port go out with
    // setStreamIp, and its reply completes `result`.
    readWriteThen<comm::Command::setStreamIp, bool>(
        result, StreamIpHandler{code ? static_cast<unsigned short>(0) : bound}, address,
        std::make_shared<const unsigned short>(code ? 0 : bound));
}

} // namespace qov::driver
