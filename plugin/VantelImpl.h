#pragma once

// The session behind the plugin object: owns the queue back to the plugin's thread, the
// cine, the processors, the read-only facade with its driver and the renderer, keeps the
// host's callbacks and the TLS identity, and holds the newest map, probe and image set
// for rendering.

#include "core/cine/Cine.h"
#include "core/crypto/AppSSL.h"
#include "core/driver/DriverDeleter.h"
#include "core/facade/ReadOnly.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/probe/Probe.h"
#include "core/processing/Processors.h"
#include "gui/render/Merge.h"
#include "plugin/HostCallback.h"
#include "plugin/Vantel.h"

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <QObject>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qov {

class FunctionQueue;

class Vantel::Impl {
public:
    using DriverFactory = std::function<driver::DriverPtr()>;

    /// The driver the plugin follows scanners with.
    static DriverFactory defaultDriverFactory();
    /// The fixed name the key file's pass phrase is derived from.
    static QString identityName();

    /// `connectTimeout` bounds the whole connect sequence, from the call to its answer.
    explicit Impl(QObject* owner, const DriverFactory& factory = defaultDriverFactory(),
                  std::chrono::milliseconds connectTimeout = std::chrono::seconds(30));
    /// Waits for running identity builds; their results are dropped.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void setConnectionLostCallback(QObject* receiver, LostFunction function);
    void setNewImageCallback(QObject* receiver, ImageFunction function);
    void setFreezeCallback(QObject* receiver, FreezeFunction function);

    void initialize(const QString& directory, QObject* receiver, ResultFunction function);
    void connect(const QString& address, std::int32_t port, QObject* receiver,
                 ConnectFunction function);
    void disconnect(QObject* receiver, ResultFunction function);

    /// Needs `context` current on the calling thread.
    void render(QOpenGLContext* context, const Point& origin, const Point& size);
    void release();

    /// The identity of the last successful initialise.
    std::shared_ptr<const AppSSL> identity() const { return identity_; }
    ReadOnly& facade() { return facade_; }
    Cine& cine() { return cine_; }
    /// How many times render laid the image set out (successfully).
    std::uint64_t layoutCount() const { return layoutCount_; }
    /// How many events (a new map or probe, a release) have made the layout stale so far.
    std::uint64_t staleCount() const {
        const std::lock_guard<std::mutex> lock(stateMutex_);
        return staleCount_;
    }

private:
    using ResultCallback = HostCallback<bool, const QString&>;
    using ConnectCallback = HostCallback<bool, std::int32_t, const QString&>;

    /// A callable for other threads that runs `f(session, args...)` on the owner's thread
    /// while the owner exists.
    template <class F>
    auto post(F f);

    /// One connect call, answered once: by its last step, a failure or its time-out.
    struct ConnectAttempt {
        ConnectCallback done;
        /// Its place among the host's connects and disconnects.
        std::uint64_t number = 0;
        bool answered = false;
    };
    using Attempt = std::shared_ptr<ConnectAttempt>;

    void onIdentity(const ResultCallback& done, const QString& error,
                    const std::shared_ptr<const AppSSL>& identity);
    /// Runs a step of the attempt unless it was answered; an exception fails the attempt.
    template <class F>
    void step(const Attempt& attempt, F f);
    void checkSoftware(const Attempt& attempt, unsigned short port);
    void requestProbe(const Attempt& attempt, unsigned short port);
    /// Answers the host that the attempt connected; failures go through `failConnect`.
    void succeed(const Attempt& attempt, unsigned short port);
    /// Reports the failure; first ends the connection the attempt left open, unless a newer
    /// connect or a disconnect has begun since (the connection is no longer the attempt's).
    void failConnect(const Attempt& attempt, const QString& error);
    /// Logs a failure to draw once per description.
    void renderFailed(const std::shared_ptr<const InfoMap>& info,
                      const std::shared_ptr<const Probe>& probe, const std::exception& error);
    void subscribe();

    QObject* owner_;
    const std::chrono::milliseconds connectTimeout_;
    std::shared_ptr<FunctionQueue> queue_;
    Cine cine_;
    Processors processors_;
    ReadOnly facade_;
    HostCallback<> connectionLostCallback_;
    HostCallback<> newImageCallback_;
    HostCallback<bool> freezeCallback_;
    std::shared_ptr<const AppSSL> identity_;
    std::vector<boost::signals2::scoped_connection> connections_;
    /// The number of the newest connect or disconnect the host asked for (owner's thread).
    std::uint64_t newestRequest_ = 0;
    /// The context of the connect time-outs, which end with the session.
    QObject timers_;
    Merge renderer_;

    // What render draws, written on the owner's thread and read by render under the lock
    // (a host may render from a thread of its own).
    mutable std::mutex stateMutex_;
    std::shared_ptr<const InfoMap> latestInfo_;
    std::shared_ptr<const Probe> latestProbe_;
    std::shared_ptr<const std::vector<Image>> latestImages_;
    Point lastSize_{-1, -1};
    bool layoutStale_ = true;
    /// Counts the events that make the layout stale, so a layout only clears the ones it saw.
    std::uint64_t staleCount_ = 0;

    // Render's own, on the rendering thread.
    std::uint64_t layoutCount_ = 0;
    /// The renderer holds the layout of the current description.
    bool laidOut_ = false;
    /// What failed to draw last, logged once.
    std::shared_ptr<const InfoMap> failedInfo_;
    std::shared_ptr<const Probe> failedProbe_;

    std::vector<std::thread> identityThreads_;
};

} // namespace qov
