/*
 * Works out which edges of a window the system covers and reports the area that remains. Margins
 * come from comparing the screen's full and available geometry; a window resize or a change of
 * either geometry runs update(), which stores new values before signalling them. Without a screen
 * the margins stay 0.
 */
#include "gui/system/SafeScreen.h"

#include "core/log/Log.h"

#include <QGuiApplication>

#include <cstdlib>

namespace qov::system {

QMargins safeMargins(const QRect& full, const QRect& available, const QSize& window,
                     Qt::ScreenOrientation orientation) {
    QMargins margins;
    // A window no wider than the free area gets no side margins. With a full width of 800, a free
    // area from 48 to 799 and an 800-wide window, left is 48 and right is 0; inverted landscape
    // makes left 0 too.
    if (window.width() > available.width()) {
        margins.setLeft(orientation == Qt::InvertedLandscapeOrientation
                            ? 0
                            : std::abs(available.left() - full.left()));
        margins.setRight(orientation == Qt::LandscapeOrientation
                             ? 0
                             : std::abs(full.right() - available.right()));
    }
    if (window.height() > available.height()) {
        margins.setTop(std::abs(available.top() - full.top()));
        margins.setBottom(std::abs(full.bottom() - available.bottom()));
    }
    return margins;
}

SafeScreen::SafeScreen() : screen_(QGuiApplication::primaryScreen()) {
    if (screen_.isNull()) {
        QOV_LOG(warn) << "Cannot get screen object; will set safe margins to 0.";
        return;
    }
    windowSize_ = screen_->size();
    margins_ = computeMargins();
    available_ = innerArea();
    connect(screen_.data(), &QScreen::geometryChanged, this, &SafeScreen::update);
    connect(screen_.data(), &QScreen::availableGeometryChanged, this, &SafeScreen::update);
}

QSizeF SafeScreen::physicalSize() const {
    return screen_.isNull() ? QSizeF(-1, -1) : screen_->physicalSize();
}

void SafeScreen::setWindowSize(QSize windowSize) {
    if (windowSize == windowSize_) {
        return;
    }
    windowSize_ = windowSize;
    // Emitted before update(), so a slot reading the margins here still sees the old ones.
    emit windowSizeChanged(windowSize_);
    update();
}

QMargins SafeScreen::computeMargins() const {
    if (screen_.isNull()) {
        return {};
    }
    return safeMargins(screen_->geometry(), screen_->availableGeometry(), windowSize_,
                       screen_->orientation());
}

QRect SafeScreen::innerArea() const {
    // QRect corners are inclusive, hence the -1: an 800x480 window with a left margin of 48 spans
    // (48, 0) to (799, 479).
    return QRect(QPoint(margins_.left(), margins_.top()),
                 QPoint(windowSize_.width() - 1 - margins_.right(),
                        windowSize_.height() - 1 - margins_.bottom()));
}

void SafeScreen::update() {
    const QMargins margins = computeMargins();
    // One changed side signals all four.
    if (margins != margins_) {
        margins_ = margins;
        emit leftMarginChanged(margins_.left());
        emit topMarginChanged(margins_.top());
        emit rightMarginChanged(margins_.right());
        emit bottomMarginChanged(margins_.bottom());
    }
    const QRect area = innerArea();
    if (area != available_) {
        available_ = area;
        emit availableGeometryChanged(available_);
    }
}

} // namespace qov::system

#include "moc_SafeScreen.cpp"
