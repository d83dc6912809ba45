/*
 * Sorts Boost error codes into two driver error types by looking them up in a fixed table.
 */
#include "core/comm/ErrorKind.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>

#include <array>

namespace qov::comm {

driver::ErrorType toErrorType(const boost::system::error_code& code) {
    // Built once, on the first call. Equality covers the category as well as the number, so equal
    // numbers from different categories do not match.
    static const std::array<boost::system::error_code, 6> closed = {
        make_error_code(boost::asio::error::connection_aborted),
        make_error_code(boost::asio::error::bad_descriptor),
        make_error_code(boost::asio::error::connection_reset),
        make_error_code(boost::asio::error::not_connected),
        make_error_code(boost::asio::error::eof),
        make_error_code(boost::asio::ssl::error::stream_truncated),
    };
    for (const auto& each : closed) {
        if (code == each) {
            return driver::ErrorType::portClosed;
        }
    }
    // A success code ends here too, so callers must test for failure first.
    return driver::ErrorType::exception;
}

} // namespace qov::comm
