#pragma once

// The signed-in user's settings record: when each probe, workflow and needle type was last
// used and the recent live calls. The published record is immutable: a change makes a new
// copy behind a new `UserSettingsPtr`.

#include "core/enums/types/Needle.h"
#include "core/qt/PropertyQt.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUuid>

#include <boost/optional/optional.hpp>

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

struct Settings {
    std::vector<ProbeUsage> probeUsage;
    std::vector<WorkflowUsage> workflowUsage;
    std::vector<NeedleUsage> needleUsage;
    std::vector<RecentLiveCall> recentLiveCalls;
};

// Date-times compare as instants.
bool operator==(const ProbeUsage& a, const ProbeUsage& b);
bool operator==(const WorkflowUsage& a, const WorkflowUsage& b);
bool operator==(const NeedleUsage& a, const NeedleUsage& b);
bool operator==(const RecentLiveCall& a, const RecentLiveCall& b);
bool operator==(const Settings& a, const Settings& b);
inline bool operator!=(const Settings& a, const Settings& b) {
    return !(a == b);
}

} // namespace qov::user

namespace qov {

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
