/*
 * Holds the latest user settings and quick-scan flag, kept current by two slots, and a map from
 * probe model to application ids. When a probe is activated, the usage records are searched for
 * the most recent one that fits the model and names an application from that map. A change of
 * settings or flag emits nothing by itself; it takes effect at the next activation.
 */
#include "gui/workflow/AutoSelect.h"

#include "gui/application/Catalogue.h"
#include "gui/workflow/MetaTypes.h"

#include <algorithm>
#include <utility>

namespace qov::workflow {

AutoSelect::AutoSelect(const PropertyQt<UserSettingsPtr>& userSettings,
                       const PropertyQt<bool>& quickScan, QObject* parent)
    : QObject(parent), userSettings_(userSettings.get()), quickScan_(quickScan.get()) {
    // Comes before the connections, which name slots and argument types as text.
    registerTypes();
    userSettings.connect(this, "setUserSettings", {"UserSettingsPtr"});
    quickScan.connect(this, "setQuickScan", {"bool"});
    for (const QString& id : application::all()) {
        for (const application::Probe& probe : application::find(id).probes) {
            applicationsByModel_[probe.model].push_back(id);
        }
    }
}

void AutoSelect::onProbeActivated(QString probeSerial, QString probeModel,
                                  probe::ConnectFor connectFor) {
    if (quickScan_ && userSettings_ && connectFor == probe::ConnectFor::control &&
        !probeModel.isEmpty()) {
        const auto found = applicationsByModel_.find(probeModel);
        const user::WorkflowUsage* best = nullptr;
        if (found != applicationsByModel_.end()) {
            const std::vector<QString>& candidates = found->second;
            for (const user::WorkflowUsage& usage : userSettings_->workflowUsage) {
                // A record without a model fits any probe.
                const bool modelFits = !usage.probeModel || *usage.probeModel == probeModel;
                const bool served = std::find(candidates.begin(), candidates.end(),
                                              usage.applicationId) != candidates.end();
                // Among equal times the first in list order stays.
                if (modelFits && served && (!best || best->used < usage.used)) {
                    // Of fitting records with times 10, 20 and 20, the first 20 ends up here.
                    best = &usage;
                }
            }
        }
        if (best) {
            // A copy: a receiver may replace the settings that hold the record.
            const QString application = best->applicationId;
            emit loadWorkflow(application, probeSerial, probeModel);
            return;
        }
    }
    // Also reached with quick scan on, when the model is unknown or no record fits.
    emit unloadWorkflow();
}

void AutoSelect::setUserSettings(UserSettingsPtr userSettings) {
    userSettings_ = std::move(userSettings);
}

void AutoSelect::setQuickScan(bool quickScan) {
    quickScan_ = quickScan;
}

} // namespace qov::workflow

#include "moc_AutoSelect.cpp"
