#pragma once

#include "core/comm/Error.h"

#include <boost/asio/ssl/context.hpp>
#include <boost/optional/optional.hpp>

#include <string>

namespace qov::driver {

/// A TLS 1.2-only context without compression that prefers its own cipher order and holds
/// no credentials yet.
boost::asio::ssl::context makeTlsContext();

/// Installs the pass phrase callback, then loads the PEM certificate and the PEM key
/// (decrypted with the pass phrase). A failed step answers code 1 with its prefix and the
/// TLS library's reason; the pass phrase never appears in it.
boost::optional<Error> loadCredentials(boost::asio::ssl::context& context,
                                       const std::string& privateKeyPath,
                                       const std::string& certificatePath,
                                       const std::string& passPhrase);

} // namespace qov::driver
