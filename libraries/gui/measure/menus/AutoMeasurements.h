#pragma once

// The link between the group cascade and the segmentation: which measurements wait for an
// automatic placement, whether the next one is placed automatically or by hand, a short label
// of what will be placed, and the measurements made from the long and short axes that a
// segmentation finds on the image on screen.

#include "core/exam/Group.h"
#include "core/image/ImageMatch.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/calculation/MetaTypes.h"
#include "gui/workflow/Measurement.h"

#include <boost/optional/optional.hpp>

#include <QLineF>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov {

/// The images of a set, one reference per image, in the set's order.
using ImageRefs = std::vector<ImageMatch>;
using ImageRefsPtr = std::shared_ptr<const ImageRefs>;

/// The references of the wrapper's images; empty for an empty wrapper.
ImageRefs imageRefs(const ImageWrapper& images);

} // namespace qov

namespace qov::measure {

class PlacementTypeQt {
    Q_GADGET
public:
    enum PlacementType { Manual = 0, Automatic = 1 };
    Q_ENUM(PlacementType)
};
using PlacementType = PlacementTypeQt::PlacementType;

class AutoMeasurements : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)
public:
    explicit AutoMeasurements(QObject* parent = nullptr);

    const QString& label() const { return label_; }

    void setActiveGroups(const std::map<QString, exam::Group>& activeGroups);

    /// Asks for every group of the waiting measurements to be made inactive, in tag order.
    Q_INVOKABLE void deactivate();

public slots:
    void onAutoMeasurementsChanged(std::vector<qov::workflow::Measurement> autoMeasurements);
    void newImage(qov::ImageWrapper imageWrapper);
    /// Axes of images other than those on screen are dropped.
    void onMajorAxesCalculated(QUuid id, qov::ImageRefsPtr imageRefsPtr, QLineF longAxis,
                               QLineF shortAxis);

signals:
    void labelChanged(QString label);
    void deactivateGroup(QString tag);
    void placementTypeChanged(qov::measure::PlacementType placement);
    void createMeasurement(qov::workflow::Measurement mmt, std::vector<QPointF> points);

private:
    void updatePlacement();
    void updateLabel();
    void forgetLastPlaced();

    QString label_;
    ImageRefs current_;
    std::vector<workflow::Measurement> automatic_;
    std::map<QString, exam::Group> activeGroups_;
    bool placement_ = false;
    boost::optional<QString> lastPlacedGroup_;
};

} // namespace qov::measure

Q_DECLARE_METATYPE(qov::ImageRefsPtr)
