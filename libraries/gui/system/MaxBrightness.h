#pragma once

// Full screen brightness while the application is in front; the system's own otherwise.

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::system {

class MaxBrightness : public QObject {
    Q_OBJECT
public:
    MaxBrightness(const PropertyQt<Qt::ApplicationState>& state, QObject* parent = nullptr);

public slots:
    void applicationStateChanged(Qt::ApplicationState state);

private:
    bool raised_ = false;
    float saved_ = 0.0f;
};

} // namespace qov::system
