#pragma once

// Starts OpenSSL without its exit handler, first thing in a test's main. Qt's network library
// does its TLS work on detached threads of its own, which let go of their OpenSSL state in
// thread-exit destructors that may still be running while the process exits: the handler
// would free OpenSSL's locks under them. The process's end returns that memory anyway.
// Header-only: the program links OpenSSL's crypto library.

#include <openssl/crypto.h>

namespace qov::test {

/// Only OpenSSL's first start decides whether it registers the handler: call this before
/// anything else in the process uses OpenSSL (Qt's network library included).
inline void startOpenSslWithoutExitHandler() {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

} // namespace qov::test
