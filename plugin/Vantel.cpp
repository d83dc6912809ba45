/*
 * Passes each plugin call on to the Impl that the constructor makes, with no checks or state of
 * its own. The embedded resources are registered when the library's static objects are built and
 * again in the constructor.
 */
#include "plugin/Vantel.h"

#include "plugin/VantelImpl.h"
#include "resources/Resources.h"

namespace qov {

namespace {
// The embedded tree is there from the moment the library is loaded.
const bool resourcesRegistered = (resources::initialise(), true);
} // namespace

// The QObject base is already built at this point, so this can serve as owner of the Impl.
Vantel::Vantel() : impl(std::make_unique<Impl>(this)) {
    resources::initialise();
}

// Defaulted here and not in the header, because deleting the Impl needs its full definition.
Vantel::~Vantel() = default;

void Vantel::setConnectionLostCallback(QObject* receiver, LostFunction function) {
    impl->setConnectionLostCallback(receiver, function);
}

void Vantel::setNewImageCallback(QObject* receiver, ImageFunction function) {
    impl->setNewImageCallback(receiver, function);
}

void Vantel::setFreezeCallback(QObject* receiver, FreezeFunction function) {
    impl->setFreezeCallback(receiver, function);
}

void Vantel::initialize(const QString& directory, QObject* receiver, ResultFunction function) {
    impl->initialize(directory, receiver, function);
}

void Vantel::connect(const QString& address, std::int32_t port, QObject* receiver,
                     ConnectFunction function) {
    impl->connect(address, port, receiver, function);
}

void Vantel::disconnect(QObject* receiver, ResultFunction function) {
    impl->disconnect(receiver, function);
}

void Vantel::render(QOpenGLContext* context, const Point& origin, const Point& size) {
    impl->render(context, origin, size);
}

void Vantel::release() {
    impl->release();
}

} // namespace qov

#include "moc_Vantel.cpp"
