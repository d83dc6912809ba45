/*
 * Binds a socket to a platform network through a library function looked up at run time. The
 * binder reads the SDK version, chooses one of two functions by it, resolves that function on
 * first need and calls it. Failures end in the log, so the caller gets no sign of them.
 */
#include "core/driver/NetworkBinding.h"

#include "core/log/Log.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace qov::driver {

NetworkPlatform systemNetworkPlatform() {
    NetworkPlatform platform;
    // Version 0 makes bind return at its lower limit, before it looks up a function.
    platform.sdkVersion = [] { return 0; };
    platform.resolve = [](const char* library, const char* symbol) {
        Resolved resolved;
        void* handle = ::dlopen(library, RTLD_NOW);
        if (handle != nullptr) {
            // Set apart from the symbol's result: a library that loads but lacks the symbol gives
            // `opened` true with a null function, and bind then skips the dlopen message.
            resolved.opened = true;
            resolved.function = ::dlsym(handle, symbol);
        }
        return resolved;
    };
    return platform;
}

NetworkBinder::NetworkBinder(NetworkPlatform platform) : platform(std::move(platform)) {}

void NetworkBinder::bind(long network, int descriptor) {
    const int version = platform.sdkVersion();
    if (version <= 20) {
        QOV_LOG(info) << "Android SDK version " << version
                      << " is too low to bind a socket to a particular network";
        return;
    }
    // A failed lookup also uses up the once-flag, as the lambda returns normally. The function
    // then stays null, and later binds log that it is missing without trying the library again.
    const auto resolveOnce = [&](std::once_flag& once, const char* library, const char* symbol,
                                 auto& function) {
        std::call_once(once, [&] {
            const Resolved resolved = platform.resolve(library, symbol);
            if (!resolved.opened) {
                QOV_LOG(error) << "Failed to dlopen " << library << " for SDK version " << version;
                return;
            }
            function = reinterpret_cast<std::decay_t<decltype(function)>>(resolved.function);
        });
        return function != nullptr;
    };
    // Version 20 has already returned above; 21 and 22 take the netd function, 23 and later the
    // android one.
    const bool modern = version >= 23;
    const bool found =
        modern ? resolveOnce(androidOnce, "libandroid.so", "android_setsocknetwork", android)
               : resolveOnce(netdOnce, "libnetd_client.so", "setNetworkForSocket", netd);
    if (!found) {
        QOV_LOG(error) << "Unable to find function to bind a socket to a particular network "
                          "for SDK version "
                       << version;
        return;
    }
    const auto handle = static_cast<std::uint64_t>(network);
    // The netd function takes an unsigned int, so the handle is narrowed for it, while the android
    // one gets the full 64 bits.
    const int returned =
        modern ? android(handle, descriptor) : netd(static_cast<std::uint32_t>(handle), descriptor);
    if (returned != 0) {
        // Copied before logging, since the calls made while writing the message may change errno.
        const int code = errno;
        QOV_LOG(error) << "Unable to bind socket " << descriptor << " to network " << handle
                       << " for SDK version " << version << ", returned: " << returned
                       << ", error code: " << code << " (" << std::generic_category().message(code)
                       << ")";
        return;
    }
    QOV_LOG(info) << "Bound socket " << descriptor << " to network " << handle
                  << " for SDK version " << version;
}

} // namespace qov::driver
