#pragma once

// Owners of the observable settings that the workflow objects follow.

#include "gui/usersettingscache/Settings.h"

#include <QObject>

namespace qov::test {

class SettingsHolder : public QObject {
    Q_OBJECT

public:
    PropertyQt<UserSettingsPtr> userSettings{this, &SettingsHolder::userSettingsChanged,
                                             UserSettingsPtr()};
    PropertyQt<bool> quickScan{this, &SettingsHolder::quickScanChanged, false};

signals:
    void userSettingsChanged(UserSettingsPtr userSettings);
    void quickScanChanged(bool quickScan);
};

} // namespace qov::test
