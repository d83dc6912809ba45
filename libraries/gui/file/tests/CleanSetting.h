#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>

namespace qov::file::testing {

/// The owner of a clean-image setting.
class CleanSetting : public QObject {
    Q_OBJECT
public:
    explicit CleanSetting(bool initial) : clean(this, &CleanSetting::cleanChanged, initial) {}

    PropertyQt<bool> clean;

signals:
    void cleanChanged(bool clean);
};

} // namespace qov::file::testing
