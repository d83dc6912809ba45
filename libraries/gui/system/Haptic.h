#pragma once

// Rate-limited vibration: at most one per interval; requests inside it are dropped.

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QTimer>

namespace qov::system {

class Haptic : public QObject {
    Q_OBJECT
public:
    Haptic(const PropertyQt<bool>& enabled, int intervalMs);

    bool isEnabled() const { return enabled_.get(); }
    bool isReady() const { return ready_; }

signals:
    void enabled(bool enabled);

public slots:
    void onVibrate();
    void onEnabled(bool enabled);

private:
    PropertyQt<bool> enabled_;
    bool ready_ = true;
    QTimer rearm_;
};

} // namespace qov::system
