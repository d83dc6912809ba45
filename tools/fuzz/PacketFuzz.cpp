// libFuzzer entry for the command channel's reader: the input is the plain byte stream a
// TLS session delivers, handed out in reads of varying size. Packets are read as a session
// reads them (the total capped as in production), split into sub-packets, their message
// decoded and routed with the scanner's unasked handlers, as the receive loop does.
// Anything but a logged rejection is a finding.

#include "core/comm/MessageRouter.h"
#include "core/comm/Packet.h"
#include "core/comm/detail/ReadPacket.h"
#include "core/driver/socket/SocketSignals.h"
#include "core/driver/socket/Unsolicited.h"
#include "core/wire/Convert.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace qov;

/// An asio read stream over the input: each read takes at most the next read size (from a
/// cycle the input's first byte picks, 1 byte to a whole TLS record), then end of stream.
class GivenBytes {
public:
    using executor_type = boost::asio::io_context::executor_type;

    GivenBytes(boost::asio::io_context& context, const std::uint8_t* data, std::size_t size)
        : executor_(context.get_executor()), data_(data), size_(size) {}

    executor_type get_executor() const { return executor_; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& target) {
                std::size_t taken = 0;
                boost::system::error_code code;
                if (at_ == size_) {
                    code = boost::asio::error::eof;
                } else {
                    const std::size_t room = boost::asio::buffer_size(target);
                    taken = std::min({room, size_ - at_, nextReadSize()});
                    boost::asio::buffer_copy(target, boost::asio::buffer(data_ + at_, taken));
                    at_ += taken;
                }
                boost::asio::post(executor_, [handler = std::move(handler), code, taken]() mutable {
                    handler(code, taken);
                });
            },
            token, buffers);
    }

private:
    std::size_t nextReadSize() {
        const std::size_t pattern = size_ == 0 ? 0 : data_[0];
        ++reads_;
        return 1 + (pattern * 2654435761u * reads_ >> 7) % comm::detail::inputCapacity;
    }

    executor_type executor_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::size_t reads_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::asio::io_context context;
    boost::asio::io_context::strand strand(context);
    GivenBytes stream(context, data, size);

    // The coroutine only reads, as the receive loop does; what it read is parsed after.
    std::vector<std::vector<std::uint8_t>> bodies;
    comm::spawnOn(strand, [&](const comm::YieldContext& yield) {
        std::vector<std::uint8_t> input;
        std::size_t begin = 0;
        std::size_t end = 0;
        for (;;) {
            std::vector<std::uint8_t> body;
            bool streamIntact = false;
            if (comm::detail::readPacketFrom(stream, input, begin, end, comm::maxPacketTotal, body,
                                             yield, streamIntact)) {
                return;
            }
            bodies.push_back(std::move(body));
        }
    });
    context.run();
    context.restart();

    driver::SocketSignals signals;
    const std::atomic<std::int32_t> issued{16};
    comm::MessageRouter router(context, driver::unsolicitedHandlers(), &signals, issued);
    router.open(1);
    std::vector<comm::SubPacket> views;
    for (const auto& body : bodies) {
        if (body.empty() || comm::findSubPackets(body, views) || views.empty()) {
            continue;
        }
        comm::Message message;
        try {
            message = comm::fromBytes<comm::Message>(views.front().data, views.front().size);
        } catch (const std::runtime_error&) {
            continue;
        }
        auto payloads = std::make_shared<std::vector<std::vector<std::uint8_t>>>();
        for (std::size_t i = 1; i < views.size(); ++i) {
            payloads->emplace_back(views[i].data, views[i].data + views[i].size);
        }
        router.route(message, std::move(payloads), 1);
    }
    router.close(1);
    context.run();
    return 0;
}
