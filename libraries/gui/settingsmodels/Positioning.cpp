/*
 * Creates a position source on first use, once the location permission is held, and forwards its
 * results as signals. Valid updates, invalid ones, errors and timeouts all end in
 * `updateFinished`, which is what completes a `requestPosition` call.
 */
#include "gui/settingsmodels/Positioning.h"

#include "core/log/Log.h"

#include <memory>

namespace qov::model {

Positioning::Positioning(system::IPermissions& permissions, QObject* parent, SourceFactory factory)
    : QObject(parent), permissions_(permissions), factory_(std::move(factory)) {
    if (!factory_) {
        factory_ = [](QObject* owner) {
            return QGeoPositionInfoSource::createDefaultSource(owner);
        };
    }
}

Positioning::~Positioning() = default;

// Without permission the attempt stays pending and is repeated on the next call. With it, the flag
// is cleared before the factory runs, so a failed creation is not retried.
bool Positioning::initSource() {
    if (!sourcePending_) {
        return source_ != nullptr;
    }
    if (!permissions_.hasPermission(system::OSPermission::Location)) {
        return source_ != nullptr;
    }
    sourcePending_ = false;
    source_ = factory_(this);
    if (source_ == nullptr) {
        QOV_LOG(error) << "Unable to create QGeoPositionInfoSource";
        return false;
    }
    connect(source_, &QGeoPositionInfoSource::positionUpdated, this,
            &Positioning::onPositionUpdated);
    connect(source_, QOverload<QGeoPositionInfoSource::Error>::of(&QGeoPositionInfoSource::error),
            this, &Positioning::onError);
    // An invalid position stands for "no result", so callbacks waiting on `updateFinished` are
    // released on a timeout too.
    connect(
        source_, &QGeoPositionInfoSource::updateTimeout, this,
        [this] { emit updateFinished(QGeoPositionInfo()); }, Qt::DirectConnection);
    return true;
}

void Positioning::startUpdates() {
    if (initSource()) {
        source_->startUpdates();
    }
}

void Positioning::stopUpdates() {
    if (initSource()) {
        source_->stopUpdates();
    }
}

void Positioning::requestUpdate() {
    if (initSource()) {
        source_->requestUpdate(0);
    }
}

void Positioning::onPositionUpdated(QGeoPositionInfo update) {
    if (update.isValid()) {
        emit positionFound(update.coordinate().latitude(), update.coordinate().longitude());
    } else {
        QOV_LOG(warn) << "QGeoPositionInfo is not valid";
    }
    emit updateFinished(update);
}

void Positioning::onError(QGeoPositionInfoSource::Error error) {
    QOV_LOG(error) << "QGeoPositionInfoSource error: " << int(error);
    emit updateFinished(QGeoPositionInfo());
}

// The callback runs once, with the next `updateFinished`, even if another request caused it.
// Without a source it runs at once with an invalid position.
void Positioning::requestPosition(std::function<void(const QGeoPositionInfo&)> callback) {
    if (!initSource()) {
        callback(QGeoPositionInfo());
        return;
    }
    // The lambda needs its own connection, which exists only after `connect` returns, hence the
    // shared holder. It disconnects before calling back, so a callback that requests again is not
    // run twice.
    auto holder = std::make_shared<QMetaObject::Connection>();
    *holder = connect(
        this, &Positioning::updateFinished, this,
        [holder, callback = std::move(callback)](const QGeoPositionInfo& position) {
            QObject::disconnect(*holder);
            callback(position);
        },
        Qt::DirectConnection);
    // Requested after connecting, so that a quick answer is not missed; 0 leaves the timeout to
    // the source.
    source_->requestUpdate(0);
}

} // namespace qov::model

#include "moc_Positioning.cpp"
