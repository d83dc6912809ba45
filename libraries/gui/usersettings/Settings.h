#pragma once

// The signed-in user's settings record: when each probe, workflow and needle type was last
// used, the recent live calls and the live settings. The published record is immutable: a
// change makes a new copy behind a new `UserSettingsPtr`.

#include "core/enums/types/NeedleEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/metaqt/CompactNumbers.h"
#include "core/qt/PropertyQt.h"

#include <QDateTime>
#include <QJsonValue>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::user {

struct ProbeUsage {
    QString probeSerial;
    QDateTime used; ///< local time of the last use
    boost::optional<QString> probeModel;
};

struct WorkflowUsage {
    QString applicationId;
    QUuid workflowId;
    QDateTime used; ///< local time of the last use
    /// Unset for rows not tied to a probe model; such a row counts for every model.
    boost::optional<QString> probeModel;
};

struct NeedleUsage {
    NeedleType needleType = static_cast<NeedleType>(-1);
    QDateTime used; ///< local time of the last use
};

struct RecentLiveCall {
    QString recipient;
    QDateTime dateTime; ///< UTC
};

struct LiveSettings {
    bool hipaaWarningAccepted = false;
    /// The number of recent calls kept; 0 keeps all.
    std::uint32_t maxCallHistory = 5;
};

struct Settings {
    std::vector<ProbeUsage> probeUsage;
    std::vector<WorkflowUsage> workflowUsage;
    std::vector<NeedleUsage> needleUsage;
    std::vector<RecentLiveCall> recentLiveCalls;
    boost::optional<LiveSettings> liveSettings;
};

inline auto qovFields(const ProbeUsage*) {
    using namespace meta;
    using R = ProbeUsage;
    return fields(field("probe serial", &R::probeSerial).required(),
                  field("used", &R::used).required(), field("probe model", &R::probeModel));
}

inline auto qovFields(const WorkflowUsage*) {
    using namespace meta;
    using R = WorkflowUsage;
    return fields(field("application id", &R::applicationId).required(),
                  field("workflow id", &R::workflowId).required(),
                  field("used", &R::used).required(), field("probe model", &R::probeModel));
}

inline auto qovFields(const NeedleUsage*) {
    using namespace meta;
    using R = NeedleUsage;
    return fields(field("needle type", &R::needleType).required(),
                  field("used", &R::used).required());
}

inline auto qovFields(const RecentLiveCall*) {
    using namespace meta;
    using R = RecentLiveCall;
    return fields(field("recipient", &R::recipient).required(),
                  field("dateTime", &R::dateTime).required());
}

inline auto qovFields(const LiveSettings*) {
    using namespace meta;
    using R = LiveSettings;
    return fields(field("hipaaWarningAccepted", &R::hipaaWarningAccepted),
                  field("maxCallHistory", &R::maxCallHistory));
}

inline auto qovFields(const Settings*) {
    using namespace meta;
    using R = Settings;
    return fields(field("probe usage", &R::probeUsage), field("workflow usage", &R::workflowUsage),
                  field("needle usage", &R::needleUsage),
                  field("recent live calls", &R::recentLiveCalls),
                  field("live settings", &R::liveSettings));
}

// Date-times compare as instants.
QOV_RECORD_EQUALITY(ProbeUsage)
QOV_RECORD_EQUALITY(WorkflowUsage)
QOV_RECORD_EQUALITY(NeedleUsage)
QOV_RECORD_EQUALITY(RecentLiveCall)
QOV_RECORD_EQUALITY(LiveSettings)
QOV_RECORD_EQUALITY(Settings)

/// The number of recent calls kept when no live settings say otherwise.
inline constexpr std::uint32_t defaultMaxCallHistory = 5;

// The update rules; each changes the record in place (the caller works on a copy).

/// The first entry of the serial gets the time; else a new entry without a model.
void recordProbeUse(Settings& settings, const QString& serial, const QDateTime& time);
/// The first entry of the type gets the time; else a new entry.
void recordNeedleUse(Settings& settings, NeedleType type, const QDateTime& time);
/// The first entry of the application and workflow whose model is unset or equal gets the
/// time and the model; else a new entry.
void recordWorkflowUse(Settings& settings, const QString& application, const QUuid& workflow,
                       const QString& probeModel, const QDateTime& time);
/// Creates default live settings when there are none, then sets the flag.
void setHipaaWarningAccepted(Settings& settings, bool accepted);
/// Refreshes or appends the recipient with the time in UTC; past the limit the list keeps
/// the newest entries, newest first.
void addRecentLiveCall(Settings& settings, const QString& recipient, const QDateTime& time);
/// Removes every entry of the recipient; the others keep their order.
void removeRecentLiveCall(Settings& settings, const QString& recipient);

} // namespace qov::user

namespace qov {

/// The needle type by its name, "dovenna12", ...; an unknown name or value fails with the
/// name table's error.
void read(const QJsonValue& value, NeedleType& type);
QJsonValue write(NeedleType type);

namespace json {
template <>
struct CompactOmitsNumbers<user::LiveSettings> : std::true_type {};
} // namespace json

/// The signed-in user's settings; null while nobody is signed in.
using UserSettingsPtr = std::shared_ptr<const user::Settings>;

/// Equal when the same pointer or both set with equal records; null never equals a record.
template <>
struct PropertyEqual<UserSettingsPtr> {
    static bool equal(const UserSettingsPtr& a, const UserSettingsPtr& b) {
        return a == b || (a && b && *a == *b);
    }
};

/// Registers `UserSettingsPtr` with Qt under the name signals use ("UserSettingsPtr"); once.
void registerUserSettingsType();

} // namespace qov

Q_DECLARE_METATYPE(qov::UserSettingsPtr)
