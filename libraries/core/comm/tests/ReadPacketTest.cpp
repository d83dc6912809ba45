// A packet read that fails: whether the receive loop may read on (the stream intact) or must
// give the connection up at once, and the kind and text of the error it reports.

#include "core/comm/detail/ReadPacket.h"
#include "core/comm/Packet.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace qov::comm {
namespace {

/// An asio read stream that hands out its bytes, then fails every read with one error.
class FailingStream {
public:
    using executor_type = boost::asio::io_context::executor_type;

    FailingStream(boost::asio::io_context& context, std::vector<std::uint8_t> bytes,
                  boost::system::error_code failure)
        : executor_(context.get_executor()), bytes_(std::move(bytes)), failure_(failure) {}

    executor_type get_executor() const { return executor_; }

    template <class Buffers, class Token>
    auto async_read_some(const Buffers& buffers, Token&& token) {
        return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
            [this](auto handler, const Buffers& target) {
                std::size_t taken = 0;
                boost::system::error_code code = failure_;
                if (at_ < bytes_.size()) {
                    taken = boost::asio::buffer_copy(
                        target, boost::asio::buffer(bytes_.data() + at_, bytes_.size() - at_));
                    at_ += taken;
                    code = {};
                }
                boost::asio::post(executor_, [handler = std::move(handler), code, taken]() mutable {
                    handler(code, taken);
                });
            },
            token, buffers);
    }

private:
    executor_type executor_;
    std::vector<std::uint8_t> bytes_;
    boost::system::error_code failure_;
    std::size_t at_ = 0;
};

struct Read {
    boost::optional<driver::Error> error;
    bool streamIntact = false;
};

Read readFailing(std::vector<std::uint8_t> bytes, boost::system::error_code failure) {
    boost::asio::io_context context;
    boost::asio::io_context::strand strand(context);
    FailingStream stream(context, std::move(bytes), failure);
    Read read;
    spawnOn(strand, [&](const YieldContext& yield) {
        std::vector<std::uint8_t> input;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::vector<std::uint8_t> body;
        read.error = detail::readPacketFrom(stream, input, begin, end, maxPacketTotal, body, yield,
                                            read.streamIntact);
    });
    context.run();
    return read;
}

boost::system::error_code systemError(int value) {
    return {value, boost::system::system_category()};
}

TEST(ReadPacketFailure, TheKernelGivingTheConnectionUpLeavesNoStreamToReadOn) {
    struct Case {
        const char* name;
        boost::system::error_code code;
        bool intact;
        driver::ErrorType kind;
    };
    using driver::ErrorType;
    const Case cases[] = {
        // The user time-out (or keep-alive) passed, or an ICMP notice came first.
        {"time-out", systemError(ETIMEDOUT), false, ErrorType::exception},
        {"time-out, generic", make_error_code(boost::system::errc::timed_out), false,
         ErrorType::exception},
        {"host unreachable", systemError(EHOSTUNREACH), false, ErrorType::exception},
        {"network unreachable", systemError(ENETUNREACH), false, ErrorType::exception},
        {"host down", systemError(EHOSTDOWN), false, ErrorType::exception},
        // A failure that may pass: the loop reads on once.
        {"interrupted", systemError(EINTR), true, ErrorType::exception},
        {"operation aborted", boost::asio::error::operation_aborted, true, ErrorType::exception},
        {"network down", systemError(ENETDOWN), true, ErrorType::exception},
        // Closed: the kind alone abandons the connection.
        {"reset", boost::asio::error::connection_reset, true, ErrorType::portClosed},
        {"end of stream", boost::asio::error::eof, true, ErrorType::portClosed},
        {"TLS stream truncated", boost::asio::ssl::error::stream_truncated, false,
         ErrorType::portClosed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = readFailing({}, c.code);
        ASSERT_TRUE(read.error);
        EXPECT_EQ(read.streamIntact, c.intact);
        EXPECT_EQ(read.error->code, c.kind);
        EXPECT_EQ(read.error->message, "Prefix read failed with error: " + c.code.message());
    }
}

TEST(ReadPacketFailure, APacketReadInPartIsNoStreamToReadOn) {
    // Two bytes of the total, then a failure that would otherwise pass.
    const auto read = readFailing({4, 0}, systemError(EINTR));
    ASSERT_TRUE(read.error);
    EXPECT_FALSE(read.streamIntact);
    EXPECT_EQ(read.error->code, driver::ErrorType::exception);
}

} // namespace
} // namespace qov::comm
