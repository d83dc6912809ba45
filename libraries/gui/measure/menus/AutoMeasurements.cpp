/*
 * Holds the measurements that wait for an automatic placement and turns the axes found by a
 * segmentation into measurements. A new list, a new image or changed active groups update the
 * placement type and the label, which are signalled only when their value changes. The last placed
 * group links the two directions: placing sets it, and a new image or a change of groups clears
 * it, so that automatic placement becomes possible again.
 */
#include "gui/measure/menus/AutoMeasurements.h"

#include "core/image/Image.h"
#include "core/log/Log.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

namespace qov {

ImageRefs imageRefs(const ImageWrapper& images) {
    ImageRefs refs;
    if (images.images) {
        for (const Image& image : *images.images) {
            refs.emplace_back(image.streamId(), image.time());
        }
    }
    return refs;
}

} // namespace qov

namespace qov::measure {

AutoMeasurements::AutoMeasurements(QObject* parent) : QObject(parent) {
    // Registered under the names used in the signal and slot signatures, which queued connections
    // need to copy the arguments.
    qRegisterMetaType<PlacementType>("qov::measure::PlacementType");
    qRegisterMetaType<ImageRefsPtr>("qov::ImageRefsPtr");
}

void AutoMeasurements::updatePlacement() {
    bool automatic = false;
    if (!automatic_.empty()) {
        const auto& group = automatic_.front().group;
        // The group just placed turns to manual for the rest of its measurements. After placing
        // group A, a waiting list that starts with A is manual and one that starts with B is
        // automatic; a measurement without a group counts as automatic.
        automatic = !group || !lastPlacedGroup_ || *group != *lastPlacedGroup_;
    }
    if (std::exchange(placement_, automatic) != automatic) {
        emit placementTypeChanged(automatic ? PlacementTypeQt::Automatic : PlacementTypeQt::Manual);
    }
}

void AutoMeasurements::updateLabel() {
    QString label;
    if (!automatic_.empty()) {
        QStringList labels;
        for (const workflow::Measurement& m : automatic_) {
            labels << m.label;
        }
        label = labels.join(',');
        const auto& group = automatic_.front().group;
        if (group) {
            const auto active = activeGroups_.find(*group);
            if (active != activeGroups_.end()) {
                // With short name G and waiting labels L and W the text is "G L,W"; if the group
                // is not active it is "L,W".
                label = active->second.shortName() + ' ' + label;
            }
        }
    }
    if (label != label_) {
        label_ = label;
        emit labelChanged(label_);
    }
}

void AutoMeasurements::forgetLastPlaced() {
    if (lastPlacedGroup_) {
        lastPlacedGroup_ = boost::none;
        updatePlacement();
    }
}

void AutoMeasurements::onAutoMeasurementsChanged(
    std::vector<workflow::Measurement> autoMeasurements) {
    automatic_ = std::move(autoMeasurements);
    updatePlacement();
    updateLabel();
}

void AutoMeasurements::newImage(ImageWrapper imageWrapper) {
    current_ = imageRefs(imageWrapper);
    forgetLastPlaced();
}

void AutoMeasurements::setActiveGroups(const std::map<QString, exam::Group>& activeGroups) {
    if (activeGroups == activeGroups_) {
        return;
    }
    activeGroups_ = activeGroups;
    // The groups must be stored by now, because updateLabel reads the short name from them.
    forgetLastPlaced();
    updateLabel();
}

void AutoMeasurements::onMajorAxesCalculated(QUuid, ImageRefsPtr imageRefsPtr, QLineF longAxis,
                                             QLineF shortAxis) {
    if (!imageRefsPtr) {
        QOV_LOG(error) << "Invalid image references received. Cannot compare to current image "
                          "references to create measurements.";
        return;
    }
    // The references must be equal in number and order, not merely overlap.
    if (*imageRefsPtr != current_ || automatic_.empty()) {
        return;
    }
    // Copies: receivers may hand a new list back before these are emitted.
    const std::vector<workflow::Measurement> automatic = automatic_;
    // Set before the signals, so that a receiver handing back a shorter list at once already gets
    // the manual placement for this group.
    lastPlacedGroup_ = automatic.front().group.value_or(QString());
    emit createMeasurement(automatic[0], {longAxis.p1(), longAxis.p2()});
    // The first waiting measurement takes the long axis and the second the short one; later ones
    // get no points from this result.
    if (automatic.size() >= 2) {
        emit createMeasurement(automatic[1], {shortAxis.p1(), shortAxis.p2()});
    }
}

void AutoMeasurements::deactivate() {
    // Collected before emitting, since receivers may replace the list meanwhile. The set also
    // merges duplicates: two measurements of group A ask once.
    std::set<QString> tags;
    for (const workflow::Measurement& m : automatic_) {
        if (m.tag && m.group) {
            tags.insert(*m.group);
        }
    }
    for (const QString& tag : tags) {
        emit deactivateGroup(tag);
    }
}

} // namespace qov::measure

#include "moc_AutoMeasurements.cpp"
