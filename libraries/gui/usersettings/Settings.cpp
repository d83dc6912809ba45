/*
 * Applies the update rules of the settings record and converts needle types to and from JSON by
 * name. The usage and call updates share one pattern: find the first matching entry and refresh it
 * in place, or append a new one. Refreshing keeps the order of a list; only trimming the recent
 * calls to their limit reorders one.
 */
#include "gui/usersettings/Settings.h"

#include "core/enums/Names.h"
#include "core/metaqt/Json.h"

#include <algorithm>

namespace qov::user {

namespace {

// Gives list.end() when nothing matches. The iterator is for immediate use, since a push_back may
// invalidate it.
template <class List, class Match>
auto firstOf(List& list, Match match) {
    return std::find_if(list.begin(), list.end(), match);
}

} // namespace

void recordProbeUse(Settings& settings, const QString& serial, const QDateTime& time) {
    auto& list = settings.probeUsage;
    const auto it = firstOf(list, [&](const ProbeUsage& u) { return u.probeSerial == serial; });
    if (it != list.end()) {
        // Only the time changes; a model already stored in the entry stays.
        it->used = time;
    } else {
        list.push_back({serial, time, boost::none});
    }
}

void recordNeedleUse(Settings& settings, NeedleType type, const QDateTime& time) {
    auto& list = settings.needleUsage;
    const auto it = firstOf(list, [&](const NeedleUsage& u) { return u.needleType == type; });
    if (it != list.end()) {
        it->used = time;
    } else {
        list.push_back({type, time});
    }
}

void recordWorkflowUse(Settings& settings, const QString& application, const QUuid& workflow,
                       const QString& probeModel, const QDateTime& time) {
    auto& list = settings.workflowUsage;
    const auto it = firstOf(list, [&](const WorkflowUsage& u) {
        return u.applicationId == application && u.workflowId == workflow &&
               (!u.probeModel || *u.probeModel == probeModel);
    });
    if (it != list.end()) {
        it->used = time;
        // Ties a row without a model to this one; from then on another model no longer matches it
        // and gets its own row.
        it->probeModel = probeModel;
    } else {
        list.push_back({application, workflow, time, probeModel});
    }
}

void setHipaaWarningAccepted(Settings& settings, bool accepted) {
    // An unconditional emplace would reset an existing maxCallHistory.
    if (!settings.liveSettings) {
        settings.liveSettings.emplace();
    }
    settings.liveSettings->hipaaWarningAccepted = accepted;
}

void addRecentLiveCall(Settings& settings, const QString& recipient, const QDateTime& time) {
    const QDateTime utc = time.toUTC();
    auto& list = settings.recentLiveCalls;
    const auto it =
        firstOf(list, [&](const RecentLiveCall& c) { return c.recipient == recipient; });
    if (it != list.end()) {
        it->dateTime = utc;
    } else {
        list.push_back({recipient, utc});
    }
    const std::uint32_t limit =
        settings.liveSettings ? settings.liveSettings->maxCallHistory : defaultMaxCallHistory;
    // A limit of 0 switches trimming off. Up to the limit the list keeps its order, even after a
    // refresh.
    if (limit != 0 && list.size() > limit) {
        // Only the first `limit` places need sorting, as the resize cuts the rest. With limit 2
        // and calls at minutes 0, 1 and 2, those at 2 and 1 remain.
        std::partial_sort(list.begin(), list.begin() + limit, list.end(),
                          [](const RecentLiveCall& a, const RecentLiveCall& b) {
                              return a.dateTime > b.dateTime;
                          });
        list.resize(limit);
    }
}

void removeRecentLiveCall(Settings& settings, const QString& recipient) {
    auto& list = settings.recentLiveCalls;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const RecentLiveCall& c) { return c.recipient == recipient; }),
               list.end());
}

} // namespace qov::user

namespace qov {

void read(const QJsonValue& value, NeedleType& type) {
    // Checked first because toString() turns a value that is not a string into an empty one.
    json::expectType(value, QJsonValue::String);
    type = enums::fromString<NeedleType>(value.toString().toStdString());
}

QJsonValue write(NeedleType type) {
    return QString::fromStdString(enums::toString(type));
}

void registerUserSettingsType() {
    static const bool registered = [] {
        qRegisterMetaType<UserSettingsPtr>("UserSettingsPtr");
        return true;
    }();
    (void)registered;
}

} // namespace qov
