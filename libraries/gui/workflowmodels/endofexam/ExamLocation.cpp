/*
 * Keeps the latest valid position and emits its coordinates while saving is switched on. New
 * positions and switching on both go through publish, which checks both conditions, so a position
 * received while the option is off is held until it is turned on.
 */
#include "gui/workflowmodels/endofexam/ExamLocation.h"

#include <QGeoCoordinate>

namespace qov::workflow {

ExamLocation::ExamLocation(const PropertyQt<bool>& saveLocation, QObject* parent)
    : QObject(parent), saveLocationFlag_(saveLocation.get()) {
    saveLocation.connectByName(this, "setSaveLocationFlag", {"bool"});
}

ExamLocation::~ExamLocation() = default;

void ExamLocation::setPosition(const QGeoPositionInfo& position) {
    if (!position.isValid()) {
        return;
    }
    position_ = position;
    publish();
}

void ExamLocation::setSaveLocationFlag(bool saveLocationFlag) {
    if (saveLocationFlag == saveLocationFlag_) {
        return;
    }
    saveLocationFlag_ = saveLocationFlag;
    if (!saveLocationFlag) {
        emit locationDataRemoved();
        return;
    }
    // The held position goes out before a new one is requested, so it cannot overtake a fresh one
    // delivered during that signal.
    publish();
    emit newLocationRequested();
}

void ExamLocation::publish() {
    if (position_.isValid() && saveLocationFlag_) {
        const QGeoCoordinate coordinate = position_.coordinate();
        emit locationUpdated(coordinate.latitude(), coordinate.longitude());
    }
}

} // namespace qov::workflow

#include "moc_ExamLocation.cpp"
