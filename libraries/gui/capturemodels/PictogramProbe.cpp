/*
 * Stores the placement of a probe icon and two markers and signals each value that changes. The
 * setters pass through store(), so setting an equal value is silent. Positions depend on the
 * active flag, the image area and the item sizes, and changing the area or a size therefore
 * applies the stored positions again. Changing the active flag does not; its effect shows at the
 * next placement.
 */
#include "gui/capturemodels/PictogramProbe.h"

#include "gui/capturemodels/Placement.h"

namespace qov::model {

namespace {

/// Stores `value` and emits `signal` with it when it differs from `field`.
template <class T, class Signal>
void store(PictogramProbe* owner, T& field, const T& value, Signal signal) {
    // Ends update loops when a view writes a received value back.
    if (field == value) {
        return;
    }
    // Assigned before the signal, so a listener calling the getter sees the new value.
    field = value;
    emit(owner->*signal)(field);
}

} // namespace

PictogramProbe::PictogramProbe(QObject* parent) : QObject(parent) {}

void PictogramProbe::setIndicatorFlip(int flip) {
    store(this, indicatorFlip_, flip, &PictogramProbe::indicatorFlipChanged);
}

void PictogramProbe::setProbeRotation(double rotation) {
    store(this, probeRotation_, rotation, &PictogramProbe::probeRotationChanged);
}

void PictogramProbe::setProbeActive(bool active) {
    store(this, probeActive_, active, &PictogramProbe::probeActiveChanged);
}

void PictogramProbe::setProbePosition(QPointF position) {
    // While the probe is inactive the requested position is ignored: an area of 300 by 200 gives
    // (150, 100).
    const QPointF placed = probeActive_ ? keepInside(position, probeSize_, imageArea_)
                                        : QPointF(imageArea_.width() / 2, imageArea_.height() / 2);
    store(this, probePosition_, placed, &PictogramProbe::probePositionChanged);
}

void PictogramProbe::setProbeSize(QSizeF size) {
    store(this, probeSize_, size, &PictogramProbe::probeSizeChanged);
    if (positive(probeSize_) && positive(imageArea_)) {
        setProbePosition(probePosition_);
    }
}

void PictogramProbe::setImageArea(QSizeF imageArea) {
    store(this, imageArea_, imageArea, &PictogramProbe::imageAreaChanged);
    if (positive(imageArea_)) {
        setProbePosition(probePosition_);
        // Placing marker 1 places marker 2 as well, so one call covers both.
        setMarker1Position(marker1Position_);
    }
}

void PictogramProbe::setMarkerSize(QSizeF size) {
    store(this, markerSize_, size, &PictogramProbe::markerSizeChanged);
    if (positive(markerSize_) && positive(imageArea_)) {
        setMarker1Position(marker1Position_);
    }
}

void PictogramProbe::setMarker1Position(QPointF position) {
    placeMarkers(position, true);
}

void PictogramProbe::setMarker2Position(QPointF position) {
    placeMarkers(position, false);
}

void PictogramProbe::placeMarkers(QPointF wanted, bool first) {
    QPointF set;
    QPointF other;
    if (probeActive_) {
        set = keepInside(wanted, markerSize_, imageArea_);
        // An active probe's markers share one height: the other keeps its x and takes the y of the
        // one being set. With marker 2 at (200, 100), placing marker 1 at (50, 80) moves marker 2
        // to (200, 80).
        other = QPointF((first ? marker2Position_ : marker1Position_).x(), set.y());
    } else {
        // In an area of 300 by 200, setting marker 1 puts it at (100, 100) and marker 2 at (200,
        // 100), whatever position was asked for.
        set = QPointF(imageArea_.width() / 3, imageArea_.height() / 2);
        other = QPointF(2 * imageArea_.width() / 3, imageArea_.height() / 2);
    }
    if (first) {
        store(this, marker1Position_, set, &PictogramProbe::marker1PositionChanged);
        store(this, marker2Position_, other, &PictogramProbe::marker2PositionChanged);
    } else {
        store(this, marker2Position_, set, &PictogramProbe::marker2PositionChanged);
        store(this, marker1Position_, other, &PictogramProbe::marker1PositionChanged);
    }
}

void PictogramProbe::resetProbe() {
    setIndicatorFlip(0);
    setProbeRotation(0.0);
    // Must precede the position: once inactive, the probe goes to the centre of the area and the
    // origin passed next is not used. The markers stay where they are.
    setProbeActive(false);
    setProbePosition({0.0, 0.0});
    setProbeSize({-1.0, -1.0});
}

} // namespace qov::model

#include "moc_PictogramProbe.cpp"
