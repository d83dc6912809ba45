#pragma once

// The opacity of the measurement hints: an interaction fades them in and keeps them, a quiet
// period fades them out. Both fades move at 2 ms per opacity step.

#include <QObject>

class QPropertyAnimation;
class QTimer;

namespace qov::measure {

class HintFader : public QObject {
    Q_OBJECT
    Q_PROPERTY(int hintOpacity READ hintOpacity WRITE setHintOpacity NOTIFY hintOpacityChanged)
public:
    /// `interactionTimeout` is the quiet period, in milliseconds, after the last interaction.
    explicit HintFader(int interactionTimeout, QObject* parent = nullptr);

    int hintOpacity() const { return opacity_; }

public slots:
    void onInteraction();
    void interactionTimeout();
    void setHintOpacity(int hintOpacity);

signals:
    void hintOpacityChanged(int hintOpacity);

private:
    void fadeTo(int end, int duration);

    QTimer* timer_;
    QPropertyAnimation* animation_;
    int opacity_ = 0;
    int interactionTimeout_;
};

} // namespace qov::measure
