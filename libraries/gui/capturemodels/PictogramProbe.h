#pragma once

// The probe icon and the two markers on a body pictogram, in the pictogram's drawing area.
// An active probe is placed freely inside the area; an inactive one is held at its centre,
// and its markers at the thirds of its width.

#include <QObject>
#include <QPointF>
#include <QSizeF>

namespace qov::model {

class PictogramProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        int indicatorFlip READ indicatorFlip WRITE setIndicatorFlip NOTIFY indicatorFlipChanged)
    Q_PROPERTY(
        double probeRotation READ probeRotation WRITE setProbeRotation NOTIFY probeRotationChanged)
    Q_PROPERTY(
        QPointF probePosition READ probePosition WRITE setProbePosition NOTIFY probePositionChanged)
    Q_PROPERTY(QSizeF probeSize READ probeSize WRITE setProbeSize NOTIFY probeSizeChanged)
    Q_PROPERTY(bool probeActive READ probeActive WRITE setProbeActive NOTIFY probeActiveChanged)
    Q_PROPERTY(QSizeF imageArea READ imageArea WRITE setImageArea NOTIFY imageAreaChanged)
    Q_PROPERTY(QSizeF markerSize READ markerSize WRITE setMarkerSize NOTIFY markerSizeChanged)
    Q_PROPERTY(QPointF marker1Position READ marker1Position WRITE setMarker1Position NOTIFY
                   marker1PositionChanged)
    Q_PROPERTY(QPointF marker2Position READ marker2Position WRITE setMarker2Position NOTIFY
                   marker2PositionChanged)
public:
    explicit PictogramProbe(QObject* parent = nullptr);

    int indicatorFlip() const { return indicatorFlip_; }
    double probeRotation() const { return probeRotation_; }
    QPointF probePosition() const { return probePosition_; }
    QSizeF probeSize() const { return probeSize_; }
    bool probeActive() const { return probeActive_; }
    QSizeF imageArea() const { return imageArea_; }
    QSizeF markerSize() const { return markerSize_; }
    QPointF marker1Position() const { return marker1Position_; }
    QPointF marker2Position() const { return marker2Position_; }

public slots:
    void setIndicatorFlip(int flip);
    void setImageArea(QSizeF imageArea);
    void setProbeRotation(double rotation);
    void setProbePosition(QPointF position);
    void setProbeSize(QSizeF size);
    void setProbeActive(bool active);
    void setMarkerSize(QSizeF size);
    void setMarker1Position(QPointF position);
    void setMarker2Position(QPointF position);
    void resetProbe();

signals:
    void indicatorFlipChanged(int flip);
    void probeRotationChanged(double rotation);
    void probePositionChanged(QPointF position);
    void probeSizeChanged(QSizeF size);
    void probeActiveChanged(bool active);
    void imageAreaChanged(QSizeF area);
    void markerSizeChanged(QSizeF size);
    void marker1PositionChanged(QPointF position);
    void marker2PositionChanged(QPointF position);

private:
    /// Places the marker being set (`first` true for marker 1) and then the other one.
    void placeMarkers(QPointF wanted, bool first);

    int indicatorFlip_ = 0;
    double probeRotation_ = 0.0;
    QPointF probePosition_{0.0, 0.0};
    QSizeF probeSize_{-1.0, -1.0};
    bool probeActive_ = false;
    QSizeF imageArea_{-1.0, -1.0};
    QSizeF markerSize_{-1.0, -1.0};
    QPointF marker1Position_{0.0, 0.0};
    QPointF marker2Position_{0.0, 0.0};
};

} // namespace qov::model
