#include "core/comm/TCPSession.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
// Unwinding a coroutine at teardown throws on its stack, which AddressSanitizer does not
// know; it then checks its own stack switch against stale poison there. Only that check
// is silenced.
extern "C" const char* __asan_default_suppressions() {
    return "interceptor_name:sigaltstack\n";
}
#endif

namespace qov::comm {

namespace {
std::uint64_t nextSessionNumber() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
} // namespace

TCPSession::TCPSession(boost::asio::io_context& context, boost::asio::ssl::context& tls)
    : stream(context, tls), strand(context), silenceTimer(context), number(nextSessionNumber()) {
    stream.set_verify_mode(boost::asio::ssl::verify_none);
}

TCPSession::~TCPSession() {
    close();
}

void TCPSession::close() {
    silenceTimer.cancel();
    auto& socket = stream.lowest_layer();
    if (!socket.is_open()) {
        return;
    }
    boost::system::error_code ignored;
    socket.cancel(ignored);
    socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

} // namespace qov::comm
