#pragma once

// Whether the device's position is recorded with the exam: while the option is on, each
// valid position is passed on; turning it on asks for a fresh one, turning it off
// announces that the location is to be removed.

#include "core/qt/PropertyQt.h"

#include <QGeoPositionInfo>
#include <QObject>

namespace qov::workflow {

class ExamLocation : public QObject {
    Q_OBJECT

public:
    ExamLocation(const PropertyQt<bool>& saveLocation, QObject* parent = nullptr);
    ~ExamLocation() override;

    /// An invalid position is ignored; a valid one is kept, and passed on while the option
    /// is on.
    void setPosition(const QGeoPositionInfo& position);

public slots:
    void setSaveLocationFlag(bool saveLocationFlag);

signals:
    void newLocationRequested();
    void locationDataRemoved();
    void locationUpdated(double latitude, double longitude);

private:
    void publish();

    bool saveLocationFlag_;
    QGeoPositionInfo position_;
};

} // namespace qov::workflow
