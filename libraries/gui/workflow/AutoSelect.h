#pragma once

// Chooses the application for a probe that was just activated: with quick scan on, the one
// the signed-in user used last with that probe model; otherwise nothing is to be loaded.

#include "core/enums/types/ProbeEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/usersettings/Settings.h"

#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace qov::workflow {

class AutoSelect : public QObject {
    Q_OBJECT

public:
    /// Follows both properties; the map of applications by probe model is taken from the
    /// catalogue once, here.
    AutoSelect(const PropertyQt<UserSettingsPtr>& userSettings, const PropertyQt<bool>& quickScan,
               QObject* parent = nullptr);

signals:
    void loadWorkflow(QString application, QString probeSerial, QString probeModel);
    void unloadWorkflow();

public slots:
    /// Emits exactly one of the two signals.
    void onProbeActivated(QString probeSerial, QString probeModel, probe::ConnectFor connectFor);
    void setUserSettings(UserSettingsPtr userSettings);
    void setQuickScan(bool quickScan);

private:
    UserSettingsPtr userSettings_;
    bool quickScan_ = false;
    std::map<QString, std::vector<QString>> applicationsByModel_;
};

} // namespace qov::workflow
