/*
 * Builds a TLS context and fills it with a certificate and its private key. Failures are returned
 * as values: the OpenSSL error queue is emptied before each load, and the first entry queued
 * afterwards becomes the message.
 */
#include "core/driver/socket/TlsContext.h"

#include <boost/asio/ssl/error.hpp>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>

namespace qov::driver {

namespace {

/// The reason of the first queued TLS error; a failure that queued none still fails.
Error tlsFailure(const char* prefix) {
    // ERR_get_error takes the oldest entry off the thread's queue; the rest are cleared so that
    // they cannot be blamed on a later call.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    std::string text = prefix;
    if (code == 0) {
        text += "unknown error";
    } else {
        text += boost::system::error_code(static_cast<int>(code),
                                          boost::asio::error::get_ssl_category())
                    .message();
    }
    return Error(ErrorType::exception, text);
}

} // namespace

boost::asio::ssl::context makeTlsContext() {
    boost::asio::ssl::context context(boost::asio::ssl::context::tlsv12);
    context.set_options(SSL_OP_CIPHER_SERVER_PREFERENCE);
    return context;
}

boost::optional<Error> loadCredentials(boost::asio::ssl::context& context,
                                       const std::string& privateKeyPath,
                                       const std::string& certificatePath,
                                       const std::string& passPhrase) {
    // The context keeps the callback after this function returns, so the callback shares ownership
    // of its own copy of the phrase.
    auto phrase = std::make_shared<const std::string>(passPhrase);
    boost::system::error_code code;
    context.set_password_callback(
        [phrase](std::size_t maxLength, boost::asio::ssl::context_base::password_purpose) {
            return phrase->substr(0, maxLength);
        },
        code);
    if (code) {
        return Error(ErrorType::exception, "Error setting password callback: " + code.message());
    }
    ERR_clear_error();
    if (SSL_CTX_use_certificate_file(context.native_handle(), certificatePath.c_str(),
                                     SSL_FILETYPE_PEM) != 1) {
        return tlsFailure("Error setting certificate path: ");
    }
    ERR_clear_error();
    // The certificate goes first: OpenSSL then compares the key with it and fails here when the
    // two do not belong together.
    if (SSL_CTX_use_PrivateKey_file(context.native_handle(), privateKeyPath.c_str(),
                                    SSL_FILETYPE_PEM) != 1) {
        return tlsFailure("Error setting private key path: ");
    }
    return boost::none;
}

} // namespace qov::driver
