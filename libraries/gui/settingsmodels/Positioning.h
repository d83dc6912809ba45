#pragma once

// The device's position through Qt Positioning, once the location permission is granted:
// continuous updates, one update, and a one-shot answer to a callback.

#include "gui/system/IPermissions.h"

#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QObject>

#include <functional>

namespace qov::model {

class Positioning : public QObject {
    Q_OBJECT

public:
    /// Makes the source, parented to the given object; null when there is none.
    using SourceFactory = std::function<QGeoPositionInfoSource*(QObject* parent)>;

    /// By default the platform's default source.
    Positioning(system::IPermissions& permissions, QObject* parent = nullptr,
                SourceFactory factory = {});
    ~Positioning() override;

    /// The callback gets the next finished update, or at once an invalid position when
    /// there is no source.
    void requestPosition(std::function<void(const QGeoPositionInfo&)> callback);

signals:
    void positionFound(double latitude, double longitude);
    void updateFinished(QGeoPositionInfo position = QGeoPositionInfo());

public slots:
    void startUpdates();
    void stopUpdates();
    void requestUpdate();

private slots:
    void onPositionUpdated(QGeoPositionInfo update);
    void onError(QGeoPositionInfoSource::Error error);

private:
    bool initSource();

    system::IPermissions& permissions_;
    SourceFactory factory_;
    QGeoPositionInfoSource* source_ = nullptr;
    bool sourcePending_ = true;
};

} // namespace qov::model
