/*
 * Runs one scanner session for the plugin, from key and connection to the drawn picture. The
 * constructor links facade_, processors_ and cine_, and post brings their events back through the
 * owner's queue. Handlers store map, probe and images under stateMutex_; render copies them under
 * that lock and draws without it. An identity from initialize must have arrived before connect
 * gets past its first check. A connect then asks for the link, the software check, the probe and
 * the image info in turn, while newestRequest_ tells which request owns the session.
 */
#include "plugin/VantelImpl.h"

#include "core/comm/Error.h"
#include "core/driver/CreateDriver.h"
#include "core/log/Log.h"
#include "core/processing/LinkProducer.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/util/BootMd5.h"
#include "gui/audio/AudioSampling.h"
#include "gui/driverhooks/FrameSize.h"
#include "gui/imageutilities/Files.h"
#include "gui/imageutilities/Palette.h"

#include <QDir>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSizeF>
#include <QTimer>

#include <chrono>
#include <exception>
#include <utility>

namespace qov {

namespace {

constexpr int cineSeconds = 20;

QString errorText(const driver::Error& error) {
    return QString::fromStdString(driver::toString(error));
}

QString exceptionText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

/// What a connect that is not done within its time-out answers, worded as the driver
/// words its own connect time-out.
QString connectTimeoutText(std::chrono::milliseconds timeout) {
    // The duration becomes seconds as a double, so fractions survive: 1500 ms reads "Timed out
    // after 1.5 seconds" and 15000 ms reads "Timed out after 15 seconds".
    return errorText(driver::Error(
        driver::ErrorType::timeout,
        "Timed out after " +
            QString::number(std::chrono::duration<double>(timeout).count()).toStdString() +
            " seconds"));
}

// True for the same pointer, two nulls included, or for two pointers to equal values. A null and a
// non-null pointer differ, and neither is dereferenced.
template <class T>
bool sameContent(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) {
    return a == b || (a && b && *a == *b);
}

} // namespace

QString Vantel::Impl::identityName() {
    // Builds that must read each other's key files share it.
    return QStringLiteral("QuorvelListener1");
}

// The constructor calls the factory once, to build facade_, so a caller that passes its own
// factory chooses the driver.
Vantel::Impl::DriverFactory Vantel::Impl::defaultDriverFactory() {
    return [] { return createDriver(0); };
}

// Wraps a handler so that it is delivered through queue_ and guarded by the owner. The inner
// lambda is not mutable, so f is const inside it: a handler that changes its own captures would
// not compile.
template <class F>
auto Vantel::Impl::post(F f) {
    auto call = [f = std::move(f)](QObject* owner, auto&... args) {
        // The owner's guard stands for the session: the session dies with its owner.
        (void)owner;
        try {
            f(args...);
        } catch (const std::exception& e) {
            // Out of a Qt event it would end the host.
            QOV_LOG(error) << "Plugin: a delivery failed: " << e.what();
        }
    };
    return WeakFunctionPost<QObject, decltype(call)>(queue_, owner_, std::move(call));
}

// The session is complete only after the body: linkProducer joins the parts, then subscribe adds
// the session's own handlers to the same connections_.
Vantel::Impl::Impl(QObject* owner, const DriverFactory& factory,
                   std::chrono::milliseconds connectTimeout)
    : owner_(owner), connectTimeout_(connectTimeout), queue_(FunctionQueue::create(owner)),
      cine_(cineSeconds, cineSeconds),
      processors_(std::make_shared<const process::AudioSampling>(), &imageutilities::decodeImage),
      facade_(factory(), &jpegFrameSize) {
    linkProducer(connections_, facade_, processors_, cine_);
    subscribe();
}

// Waits for the identity threads that initialize started, so destruction can last as long as a key
// step still running. Destroying a std::thread that is still joinable would end the process.
Vantel::Impl::~Impl() {
    for (std::thread& thread : identityThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

// Turns events of cine_ and facade_ into stored state and host calls. The host functions are read
// at delivery, so a callback set later needs no new connection.
void Vantel::Impl::subscribe() {
    connections_.emplace_back(cine_.connectInfo(
        ContextType::bColor,
        std::function<void(const cine::InfoPtr&)>(post([this](const cine::InfoPtr& map) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            // The renderer's layout no longer fits a new map. The flag makes the next render that
            // has map, probe and images lay out again.
            latestInfo_ = map;
            layoutStale_ = true;
            ++staleCount_;
        }))));
    connections_.emplace_back(
        facade_.probeSignal().connect(post([this](const std::shared_ptr<const Probe>& probe) {
            std::lock_guard<std::mutex> lock(stateMutex_);
            latestProbe_ = probe;
            layoutStale_ = true;
            ++staleCount_;
        })));
    connections_.emplace_back(cine_.connectImages(
        ContextType::bColor,
        std::function<void(const cine::ImageSet&)>(post([this](const cine::ImageSet& images) {
            {
                // Images do not make the layout stale, since render hands them to the renderer at
                // each drawn frame. The lock ends before the host is called: a host that renders
                // from its callback would otherwise lock the same std::mutex twice.
                std::lock_guard<std::mutex> lock(stateMutex_);
                latestImages_ = images;
            }
            newImageCallback_();
        }))));
    // The driver says whether the image is running and the host hears the opposite: running false
    // arrives as true.
    connections_.emplace_back(facade_.freezeSignal().connect(
        post([this](const FreezeInfo& freeze) { freezeCallback_(!freeze.running); })));
    connections_.emplace_back(
        facade_.connectionLostSignal().connect(post([this] { connectionLostCallback_(); })));
}

// Replaces the pair set before; the other two setters work the same way.
void Vantel::Impl::setConnectionLostCallback(QObject* receiver, LostFunction function) {
    connectionLostCallback_ = {receiver, function};
}

void Vantel::Impl::setNewImageCallback(QObject* receiver, ImageFunction function) {
    newImageCallback_ = {receiver, function};
}

void Vantel::Impl::setFreezeCallback(QObject* receiver, FreezeFunction function) {
    freezeCallback_ = {receiver, function};
}

// Makes the identity on a thread of its own, so the caller does not wait for it. The outcome
// returns through post to onIdentity: an identity with an empty error, or a null identity with the
// error text.
void Vantel::Impl::initialize(const QString& directory, QObject* receiver,
                              ResultFunction function) {
    const ResultCallback done{receiver, function};
    auto result =
        post([this, done](const QString& error, const std::shared_ptr<const AppSSL>& identity) {
            onIdentity(done, error, identity);
        });
    try {
        identityThreads_.emplace_back([result = std::move(result), directory] {
            try {
                result(QString(), std::make_shared<const AppSSL>(QDir(directory), identityName()));
            } catch (const std::exception& e) {
                // The exception must be caught inside the thread, as one that leaves a thread
                // function ends the process.
                result(exceptionText(e), std::shared_ptr<const AppSSL>());
            }
        });
    } catch (const std::exception& e) {
        // No thread: the host hears it here instead of an exception.
        done(false, exceptionText(e));
    }
}

// Success is reported only after the driver has accepted the key. If there is no identity or the
// driver refuses it, identity_ is emptied, so connect goes back to answering that the listener is
// not initialized.
void Vantel::Impl::onIdentity(const ResultCallback& done, const QString& error,
                              const std::shared_ptr<const AppSSL>& identity) {
    if (!identity) {
        identity_.reset();
        done(false, error);
        return;
    }
    identity_ = identity;
    facade_.setPrivateKey(identity->privateKeyPath(), identity->certificatePath(),
                          identity->passphrase(),
                          post([this, done](const boost::optional<driver::Error>& failure) {
                              if (failure) {
                                  identity_.reset();
                                  done(false, errorText(*failure));
                              } else {
                                  done(true, QString());
                              }
                          }));
}

// Answers at once when there is no identity or the port is out of range; otherwise it starts an
// attempt that is answered later. The callbacks share the attempt and keep it alive between the
// steps.
void Vantel::Impl::connect(const QString& address, std::int32_t port, QObject* receiver,
                           ConnectFunction function) {
    const ConnectCallback done{receiver, function};
    if (!identity_) {
        done(false, 0,
             QStringLiteral("Listener has not been initialized with a temporary directory"));
        return;
    }
    // Keeps the cast to unsigned short below exact: 65537 would otherwise turn into port 1.
    if (port < 1 || port > 65535) {
        done(false, 0, QStringLiteral("Invalid port: %1").arg(port));
        return;
    }
    const auto attempt = std::make_shared<ConnectAttempt>();
    attempt->done = done;
    // Makes this the newest request. If attempts 4 and 5 overlap, a failure of 4 is still reported
    // to the host but no longer disconnects, because the session belongs to 5.
    attempt->number = ++newestRequest_;
    step(attempt, [&] {
        // A scanner that keeps the connection open and leaves one request of the sequence
        // unanswered would otherwise hold the host's connect for ever.
        QTimer::singleShot(connectTimeout_, &timers_, [this, attempt] {
            // The timer also fires after an attempt that has been answered; step then does
            // nothing. It covers the whole sequence, while the time-out given to facade_.connect
            // covers that call.
            step(attempt, [&] { failConnect(attempt, connectTimeoutText(connectTimeout_)); });
        });
        facade_.connect(address.toStdString(), static_cast<unsigned short>(port), 0,
                        connectTimeout_,
                        post([this, attempt](const boost::optional<driver::Error>& error,
                                             unsigned short streamPort) {
                            step(attempt, [&] {
                                if (error) {
                                    // The link may be up: a failed connect leaves no session.
                                    failConnect(attempt, errorText(*error));
                                } else {
                                    checkSoftware(attempt, streamPort);
                                }
                            });
                        }));
    });
}

// Each stage of a connect runs through here. An exception while the next request is being sent
// becomes a failed connect; post alone would only log it and leave the host waiting for the
// time-out.
template <class F>
void Vantel::Impl::step(const Attempt& attempt, F f) {
    if (attempt->answered) {
        return; // failed or timed out already: a late answer changes nothing
    }
    try {
        f();
    } catch (const std::exception& e) {
        failConnect(attempt, exceptionText(e));
    }
}

void Vantel::Impl::checkSoftware(const Attempt& attempt, unsigned short port) {
    std::vector<unsigned char> boot32 = version::bootMd5Bytes(version::ArchType::bit32);
    const std::vector<unsigned char> boot64 = version::bootMd5Bytes(version::ArchType::bit64);
    // Without either checksum there is nothing to compare, so the check is skipped. One checksum
    // is enough to ask the scanner.
    if (boot32.empty() && boot64.empty()) {
        requestProbe(attempt, port);
        return;
    }
    facade_.checkSoftwareVersion(
        std::move(boot32), boot64,
        post([this, attempt, port](const boost::optional<driver::Error>& error,
                                   comm::SwCheckResp reply) {
            step(attempt, [&] {
                if (error) {
                    failConnect(attempt, errorText(*error));
                } else if (reply != comm::SwCheckResp::matches) {
                    failConnect(attempt, QStringLiteral("Scanner software version does not match"));
                } else {
                    requestProbe(attempt, port);
                }
            });
        }));
}

// Asks for the probe first and for the image info only once that has succeeded. The port is just
// carried along for the final answer.
void Vantel::Impl::requestProbe(const Attempt& attempt, unsigned short port) {
    facade_.getProbeInfo(post([this, attempt, port](const boost::optional<driver::Error>& error) {
        step(attempt, [&] {
            if (error) {
                failConnect(attempt, errorText(*error));
                return;
            }
            facade_.getImageInfo(
                post([this, attempt, port](const boost::optional<driver::Error>& error) {
                    step(attempt, [&] {
                        if (error) {
                            failConnect(attempt, errorText(*error));
                        } else {
                            succeed(attempt, port);
                        }
                    });
                }));
        });
    }));
}

void Vantel::Impl::succeed(const Attempt& attempt, unsigned short port) {
    // Set before the host is called, so a time-out that comes during or after the callback finds
    // the attempt finished.
    attempt->answered = true;
    attempt->done(true, port, QString());
}

// Ends an attempt with port 0 and the error text. Only the newest request also takes down the
// link; an older one just answers.
void Vantel::Impl::failConnect(const Attempt& attempt, const QString& error) {
    attempt->answered = true;
    const ConnectCallback done = attempt->done;
    if (attempt->number != newestRequest_) {
        // The session now belongs to what the host asked since.
        done(false, 0, error);
        return;
    }
    try {
        // The host hears of the failure after the driver has answered the disconnect, whatever
        // that answer is, so a new connect from the callback does not meet the old link's pending
        // end. If the disconnect cannot be sent, the host is answered at once.
        facade_.disconnect(
            post([done, error](const boost::optional<driver::Error>&) { done(false, 0, error); }));
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Plugin: cannot end a failed connection: " << e.what();
        done(false, 0, error);
    }
}

// Raises newestRequest_ without creating an attempt: with a connect numbered 5 pending, the value
// becomes 6 and a failure of 5 no longer sends a second disconnect.
void Vantel::Impl::disconnect(QObject* receiver, ResultFunction function) {
    const ResultCallback done{receiver, function};
    // Pending connects fail without ending what comes after this.
    ++newestRequest_;
    auto answer = post([done](const boost::optional<driver::Error>& error) {
        if (error) {
            done(false, errorText(*error));
        } else {
            done(true, QString());
        }
    });
    try {
        facade_.disconnect(std::move(answer));
    } catch (const std::exception& e) {
        done(false, exceptionText(e));
    }
}

// Draws the newest state into the given rectangle. The context must be current, since its GL
// functions are called directly. Copying the shared pointers under the lock keeps the data alive
// even if a handler replaces it during drawing.
void Vantel::Impl::render(QOpenGLContext* context, const Point& origin, const Point& size) {
    std::shared_ptr<const InfoMap> info;
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const std::vector<Image>> images;
    bool relayout = false;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        info = latestInfo_;
        probe = latestProbe_;
        images = latestImages_;
        relayout = layoutStale_ || size != lastSize_;
        // The stale flag stays set while a part is missing, so the first render that has all three
        // lays out.
        if (relayout && info && probe && images) {
            // Done for this state whether it succeeds or not: a description that cannot be
            // laid out is not tried again at every frame. A map or probe that comes in
            // later asks for the next layout.
            lastSize_ = size;
            layoutStale_ = false;
        }
    }
    // Returns before any GL call, so the host's viewport and picture stay as they were.
    if (!info || !probe || !images) {
        return;
    }
    // Nothing is thrown into the host: a description the renderer cannot lay out or draw
    // (two unsteered B streams, a size it refuses) is not drawn, and the next one is.
    QOpenGLFunctions* const gl = context->functions();
    gl->glViewport(origin.first, origin.second, size.first, size.second);
    if (relayout) {
        // Cleared first, so a layout that throws leaves it false. Later frames then only clear the
        // buffers until a new map, probe or size brings another layout.
        laidOut_ = false;
        try {
            renderer_.layout(*probe, info, &imageutilities::loadColourMap,
                             QSizeF(size.first, size.second), true, 1.0);
            laidOut_ = true;
            ++layoutCount_;
            // Forgets the last failure, so the same description is logged again if it fails after
            // a layout that worked.
            failedInfo_.reset();
            failedProbe_.reset();
        } catch (const std::exception& e) {
            renderFailed(info, probe, e);
        }
    }
    if (!laidOut_) {
        // What the renderer holds belongs to another description.
        gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    try {
        for (const Image& image : *images) {
            renderer_.update(image, context);
        }
        renderer_.draw(context, false);
    } catch (const std::exception& e) {
        // laidOut_ stays true here, so the next frame tries to draw again with its own images.
        renderFailed(info, probe, e);
    }
}

// Logs a failing description once instead of at each frame. The comparison is by content, so an
// equal map and probe sent again as new objects stay quiet too.
void Vantel::Impl::renderFailed(const std::shared_ptr<const InfoMap>& info,
                                const std::shared_ptr<const Probe>& probe,
                                const std::exception& error) {
    if (sameContent(failedInfo_, info) && sameContent(failedProbe_, probe)) {
        return;
    }
    failedInfo_ = info;
    failedProbe_ = probe;
    QOV_LOG(error) << "Plugin: cannot draw the image description: " << error.what();
}

// Frees what the renderer holds and asks for a new layout, also when the release throws, so a
// later render builds it up again from the stored state.
void Vantel::Impl::release() {
    try {
        renderer_.release();
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Plugin: release failed: " << e.what();
    }
    std::lock_guard<std::mutex> lock(stateMutex_);
    layoutStale_ = true;
    ++staleCount_;
}

} // namespace qov
