/*
 * Declares the Qt plugin class that a host loads and uses through VantelInterface. Session details
 * stay behind a pointer to Impl, so users of this header do not see them.
 */
#pragma once

#include "plugin/VantelInterface.h"

#include <QObject>

#include <memory>

namespace qov {

/// The plugin object: a shell that forwards every operation to its session.
class Vantel : public QObject, public VantelInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.quorvel.Vantel")
    Q_INTERFACES(qov::VantelInterface)

public:
    class Impl;

    Vantel();
    ~Vantel() override;

    void setConnectionLostCallback(QObject* receiver, LostFunction function) override;
    void setNewImageCallback(QObject* receiver, ImageFunction function) override;
    void setFreezeCallback(QObject* receiver, FreezeFunction function) override;
    void initialize(const QString& directory, QObject* receiver, ResultFunction function) override;
    void connect(const QString& address, std::int32_t port, QObject* receiver,
                 ConnectFunction function) override;
    void disconnect(QObject* receiver, ResultFunction function) override;
    void render(QOpenGLContext* context, const Point& origin, const Point& size) override;
    void release() override;

private:
    // Impl is only declared in this header, so the constructor and destructor must be defined
    // where its full type is known.
    std::unique_ptr<Impl> impl;
};

} // namespace qov
