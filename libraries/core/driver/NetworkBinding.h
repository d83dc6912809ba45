#pragma once

// Binding the command socket to one network of the platform. Only Android can: off Android
// the SDK version is 0 and nothing is bound.

#include <functional>
#include <mutex>

namespace qov::comm {
class TCPSession;
} // namespace qov::comm

namespace qov::driver {

/// A function looked up in a shared library; `opened` is false when the library itself did
/// not load.
struct Resolved {
    bool opened = false;
    void* function = nullptr;
};

/// What binding asks of the platform.
struct NetworkPlatform {
    /// Read on every bind.
    std::function<int()> sdkVersion;
    /// dlopen (RTLD_NOW, never closed), then dlsym.
    std::function<Resolved(const char* library, const char* symbol)> resolve;
};

/// The platform of this process: SDK version 0 off Android, the dynamic loader's lookup.
NetworkPlatform systemNetworkPlatform();

/// Binds descriptors to networks through the platform's function of its SDK version, each
/// resolved once; failures are logged, the connection goes on regardless.
class NetworkBinder {
public:
    explicit NetworkBinder(NetworkPlatform platform);

    void bind(long network, int descriptor);

private:
    using AndroidBind = int (*)(unsigned long long, int);
    using NetdBind = int (*)(unsigned, int);

    NetworkPlatform platform;
    std::once_flag androidOnce;
    std::once_flag netdOnce;
    AndroidBind android = nullptr;
    NetdBind netd = nullptr;
};

} // namespace qov::driver
