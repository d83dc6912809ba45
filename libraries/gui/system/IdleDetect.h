#pragma once

// A signal after the application has stayed in the background for a long time.

#include "core/qt/PropertyQt.h"

#include <QObject>

#include <chrono>

namespace qov {

class IdleDetect : public QObject {
    Q_OBJECT
public:
    IdleDetect(const PropertyQt<Qt::ApplicationState>& state, QObject* parent = nullptr,
               std::chrono::milliseconds limit = std::chrono::minutes(10));

signals:
    void idleForLongTime();

public slots:
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Qt::ApplicationState state_;
    int timer_ = 0;
    std::chrono::milliseconds limit_;
};

} // namespace qov
