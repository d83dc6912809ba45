#pragma once

// The margins of the screen that the system leaves free, and the area inside them.

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QSizeF>

namespace qov::system {

/// The margins for a window of size `window` on a screen of geometry `full` whose free
/// area is `available` (inclusive corners). A side that the orientation puts away from
/// the system bars stays 0.
QMargins safeMargins(const QRect& full, const QRect& available, const QSize& window,
                     Qt::ScreenOrientation orientation);

class SafeScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(QSize windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
    Q_PROPERTY(QRect availableGeometry READ availableGeometry NOTIFY availableGeometryChanged)
    Q_PROPERTY(int leftMargin READ leftMargin NOTIFY leftMarginChanged)
    Q_PROPERTY(int topMargin READ topMargin NOTIFY topMarginChanged)
    Q_PROPERTY(int rightMargin READ rightMargin NOTIFY rightMarginChanged)
    Q_PROPERTY(int bottomMargin READ bottomMargin NOTIFY bottomMarginChanged)
public:
    SafeScreen();

    QSize windowSize() const { return windowSize_; }
    QRect availableGeometry() const { return available_; }
    int leftMargin() const { return margins_.left(); }
    int topMargin() const { return margins_.top(); }
    int rightMargin() const { return margins_.right(); }
    int bottomMargin() const { return margins_.bottom(); }
    /// The screen's physical size, or (-1, -1) without a screen.
    QSizeF physicalSize() const;

signals:
    void windowSizeChanged(QSize windowSize);
    void availableGeometryChanged(QRect availableGeometry);
    void leftMarginChanged(int leftMargin);
    void topMarginChanged(int topMargin);
    void rightMarginChanged(int rightMargin);
    void bottomMarginChanged(int bottomMargin);

public slots:
    void setWindowSize(QSize windowSize);

private:
    QMargins computeMargins() const;
    QRect innerArea() const;
    void update();

    QPointer<QScreen> screen_;
    QSize windowSize_{-1, -1};
    QRect available_{0, 0, 0, 0};
    QMargins margins_;
};

} // namespace qov::system
