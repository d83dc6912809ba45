#pragma once

// What a host sees of the plugin. The order of the operations is part of the binary
// contract: hosts call through a pointer to this class.

#include <QtPlugin>

#include <cstdint>
#include <utility>

class QObject;
class QOpenGLContext;
class QString;

namespace qov {

class VantelInterface {
public:
    using Point = std::pair<std::int32_t, std::int32_t>;
    using LostFunction = void (*)(QObject* receiver);
    using ImageFunction = void (*)(QObject* receiver);
    using FreezeFunction = void (*)(QObject* receiver, bool frozen);
    using ResultFunction = void (*)(QObject* receiver, bool ok, const QString& error);
    using ConnectFunction = void (*)(QObject* receiver, bool ok, std::int32_t port,
                                     const QString& error);

    virtual ~VantelInterface() = default;
    virtual void setConnectionLostCallback(QObject* receiver, LostFunction function) = 0;
    virtual void setNewImageCallback(QObject* receiver, ImageFunction function) = 0;
    virtual void setFreezeCallback(QObject* receiver, FreezeFunction function) = 0;
    /// Creates or reuses the TLS identity in `directory`, on a thread of its own.
    virtual void initialize(const QString& directory, QObject* receiver,
                            ResultFunction function) = 0;
    /// Answers the scanner's image-stream port.
    virtual void connect(const QString& address, std::int32_t port, QObject* receiver,
                         ConnectFunction function) = 0;
    virtual void disconnect(QObject* receiver, ResultFunction function) = 0;
    /// Draws the newest image set; `origin` is (x, y), `size` (width, height).
    virtual void render(QOpenGLContext* context, const Point& origin, const Point& size) = 0;
    /// Frees the GL objects; call it with the context current before the context goes.
    virtual void release() = 0;
};

} // namespace qov

#define QOV_VANTEL_INTERFACE_IID "org.quorvel.VantelInterface"
Q_DECLARE_INTERFACE(qov::VantelInterface, QOV_VANTEL_INTERFACE_IID)
