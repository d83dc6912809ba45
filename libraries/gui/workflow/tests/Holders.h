#pragma once

// Owners of the observable settings that the workflow objects follow.

#include "gui/usersettings/Settings.h"
#include "gui/workflow/NeedleWrapper.h"

#include <QObject>

#include <vector>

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

/// A receiver with the needle slot the selections call.
class NeedleListener : public QObject {
    Q_OBJECT

public:
    std::vector<NeedleWrapper> seen;

public slots:
    void needleChanged(const qov::NeedleWrapper& needle) { seen.push_back(needle); }
};

} // namespace qov::test
