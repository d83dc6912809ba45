#include "gui/measure/labels/HintFader.h"

#include <QPropertyAnimation>
#include <QTimer>

namespace qov::measure {

namespace {
constexpr int fullOpacity = 255;
constexpr int msPerStep = 2;
} // namespace

HintFader::HintFader(int interactionTimeout, QObject* parent)
    : QObject(parent), timer_(new QTimer(this)),
      animation_(new QPropertyAnimation(this, "hintOpacity", this)),
      interactionTimeout_(interactionTimeout) {
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &HintFader::interactionTimeout);
}

void HintFader::setHintOpacity(int hintOpacity) {
    if (hintOpacity == opacity_) {
        return;
    }
    opacity_ = hintOpacity;
    emit hintOpacityChanged(opacity_);
}

void HintFader::onInteraction() {
    timer_->start(interactionTimeout_);
    if (opacity_ == fullOpacity) {
        return;
    }
    fadeTo(fullOpacity, msPerStep * (fullOpacity - opacity_));
}

void HintFader::interactionTimeout() {
    if (timer_->isActive() || opacity_ == 0) {
        return;
    }
    fadeTo(0, msPerStep * opacity_);
}

void HintFader::fadeTo(int end, int duration) {
    // A running fade is stopped first: start() ignores a running animation, which would
    // otherwise jump along the old fade's clock with the new end points.
    animation_->stop();
    animation_->setDuration(duration);
    animation_->setStartValue(opacity_);
    animation_->setEndValue(end);
    animation_->start(QAbstractAnimation::KeepWhenStopped);
}

} // namespace qov::measure

#include "moc_HintFader.cpp"
