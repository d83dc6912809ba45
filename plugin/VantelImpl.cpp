#include "plugin/VantelImpl.h"

#include "core/comm/Error.h"
#include "core/driver/CreateDriver.h"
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

#include <chrono>
#include <exception>
#include <utility>

namespace qov {

namespace {

constexpr int cineSeconds = 20;
constexpr std::chrono::milliseconds connectTimeout{30000};

QString errorText(const driver::Error& error) {
    return QString::fromStdString(driver::toString(error));
}

} // namespace

QString Vantel::Impl::identityName() {
    // Builds that must read each other's key files share it.
    return QStringLiteral("QuorvelListener1");
}

Vantel::Impl::DriverFactory Vantel::Impl::defaultDriverFactory() {
    return [] { return createDriver(0); };
}

template <class F>
auto Vantel::Impl::post(F f) {
    auto call = [f = std::move(f)](QObject* owner, auto&... args) {
        // The owner's guard stands for the session: the session dies with its owner.
        (void)owner;
        f(args...);
    };
    return WeakFunctionPost<QObject, decltype(call)>(queue_, owner_, std::move(call));
}

Vantel::Impl::Impl(QObject* owner, const DriverFactory& factory)
    : owner_(owner), queue_(FunctionQueue::create(owner)), cine_(cineSeconds, cineSeconds),
      processors_(std::make_shared<const process::AudioSampling>(), &imageutilities::decodeImage),
      facade_(factory(), &jpegFrameSize) {
    linkProducer(connections_, facade_, processors_, cine_);
    subscribe();
}

Vantel::Impl::~Impl() {
    for (std::thread& thread : identityThreads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

void Vantel::Impl::subscribe() {
    connections_.emplace_back(cine_.connectInfo(
        ContextType::bColor,
        std::function<void(const cine::InfoPtr&)>(post([this](const cine::InfoPtr& map) {
            std::lock_guard<std::mutex> lock(stateMutex_);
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
                std::lock_guard<std::mutex> lock(stateMutex_);
                latestImages_ = images;
            }
            newImageCallback_();
        }))));
    connections_.emplace_back(facade_.freezeSignal().connect(
        post([this](const FreezeInfo& freeze) { freezeCallback_(!freeze.running); })));
    connections_.emplace_back(
        facade_.connectionLostSignal().connect(post([this] { connectionLostCallback_(); })));
}

void Vantel::Impl::setConnectionLostCallback(QObject* receiver, LostFunction function) {
    connectionLostCallback_ = {receiver, function};
}

void Vantel::Impl::setNewImageCallback(QObject* receiver, ImageFunction function) {
    newImageCallback_ = {receiver, function};
}

void Vantel::Impl::setFreezeCallback(QObject* receiver, FreezeFunction function) {
    freezeCallback_ = {receiver, function};
}

void Vantel::Impl::initialize(const QString& directory, QObject* receiver,
                              ResultFunction function) {
    const ResultCallback done{receiver, function};
    auto result =
        post([this, done](const QString& error, const std::shared_ptr<const AppSSL>& identity) {
            onIdentity(done, error, identity);
        });
    identityThreads_.emplace_back([result = std::move(result), directory] {
        try {
            result(QString(), std::make_shared<const AppSSL>(QDir(directory), identityName()));
        } catch (const std::exception& e) {
            result(QString::fromUtf8(e.what()), std::shared_ptr<const AppSSL>());
        }
    });
}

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

void Vantel::Impl::connect(const QString& address, std::int32_t port, QObject* receiver,
                           ConnectFunction function) {
    const ConnectCallback done{receiver, function};
    if (!identity_) {
        done(false, 0,
             QStringLiteral("Listener has not been initialized with a temporary directory"));
        return;
    }
    if (port < 1 || port > 65535) {
        done(false, 0, QStringLiteral("Invalid port: %1").arg(port));
        return;
    }
    facade_.connect(
        address.toStdString(), static_cast<unsigned short>(port), 0, connectTimeout,
        post([this, done](const boost::optional<driver::Error>& error, unsigned short streamPort) {
            if (error) {
                done(false, 0, errorText(*error));
            } else {
                checkSoftware(done, streamPort);
            }
        }));
}

void Vantel::Impl::checkSoftware(const ConnectCallback& done, unsigned short port) {
    std::vector<unsigned char> boot32 = version::bootMd5Bytes(version::ArchType::bit32);
    const std::vector<unsigned char> boot64 = version::bootMd5Bytes(version::ArchType::bit64);
    if (boot32.empty() && boot64.empty()) {
        requestProbe(done, port);
        return;
    }
    facade_.checkSoftwareVersion(
        std::move(boot32), boot64,
        post([this, done, port](const boost::optional<driver::Error>& error,
                                comm::SwCheckResp reply) {
            if (error) {
                failConnect(done, errorText(*error));
            } else if (reply != comm::SwCheckResp::matches) {
                failConnect(done, QStringLiteral("Scanner software version does not match"));
            } else {
                requestProbe(done, port);
            }
        }));
}

void Vantel::Impl::requestProbe(const ConnectCallback& done, unsigned short port) {
    facade_.getProbeInfo(post([this, done, port](const boost::optional<driver::Error>& error) {
        if (error) {
            failConnect(done, errorText(*error));
            return;
        }
        facade_.getImageInfo(post([this, done, port](const boost::optional<driver::Error>& error) {
            if (error) {
                failConnect(done, errorText(*error));
            } else {
                done(true, port, QString());
            }
        }));
    }));
}

void Vantel::Impl::failConnect(const ConnectCallback& done, const QString& error) {
    facade_.disconnect(
        post([done, error](const boost::optional<driver::Error>&) { done(false, 0, error); }));
}

void Vantel::Impl::disconnect(QObject* receiver, ResultFunction function) {
    const ResultCallback done{receiver, function};
    facade_.disconnect(post([done](const boost::optional<driver::Error>& error) {
        if (error) {
            done(false, errorText(*error));
        } else {
            done(true, QString());
        }
    }));
}

void Vantel::Impl::render(QOpenGLContext* context, const Point& origin, const Point& size) {
    std::shared_ptr<const InfoMap> info;
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const std::vector<Image>> images;
    bool relayout = false;
    std::uint64_t seen = 0;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        info = latestInfo_;
        probe = latestProbe_;
        images = latestImages_;
        relayout = layoutStale_ || size != lastSize_;
        seen = staleCount_;
    }
    if (!info || !probe || !images) {
        return;
    }
    context->functions()->glViewport(origin.first, origin.second, size.first, size.second);
    if (relayout) {
        renderer_.layout(*probe, info, &imageutilities::loadColourMap,
                         QSizeF(size.first, size.second), true, 1.0);
        ++layoutCount_;
        std::lock_guard<std::mutex> lock(stateMutex_);
        lastSize_ = size;
        // A map or probe that came in meanwhile still asks for the next layout.
        layoutStale_ = staleCount_ != seen;
    }
    for (const Image& image : *images) {
        renderer_.update(image, context);
    }
    renderer_.draw(context, false);
}

void Vantel::Impl::release() {
    renderer_.release();
    std::lock_guard<std::mutex> lock(stateMutex_);
    layoutStale_ = true;
    ++staleCount_;
}

} // namespace qov
