#pragma once

// The table calculations of one exam session: measured values and equation values are
// samples filed per group and tag, equations read the per-tag averages, and the state turns
// the session's contents into the changes to store.

#include "core/exam/Exam.h"
#include "gui/measure/EquationUpdate.h"
#include "gui/measure/TableCalculator.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

#include <map>
#include <set>
#include <vector>

namespace qov::measure {

using GroupKey = boost::optional<exam::GroupRef>;

struct Sample {
    QUuid id;
    Quantity value;
};

struct Samples {
    std::vector<Sample> samples;
    boost::optional<Quantity> average; ///< cached mean, cleared when the samples change

    void setSample(const QUuid& id, const Quantity& value);
    void removeSample(const QUuid& id);
};

class GroupCalculations {
public:
    /// Equations of this group evaluated over the averages until no average changes.
    void recalculate(const std::vector<exam::Group>& groups, const exam::Session& session,
                     const GroupKey& group, const std::vector<Equation>& equations,
                     EquationUpdate& update);
    /// Tags whose published average changed; throws QuantityException for samples whose
    /// units do not convert.
    std::set<QString> updateAverages();

    std::vector<TableCalculator> calculators;
    std::map<QString, Samples> values;
    std::map<QString, Quantity> averages;
    int lastPasses = 0; ///< evaluation passes of the last recalculate
};

class SessionCalculations {
public:
    EquationUpdate update(const std::vector<exam::Group>& groups, const exam::Session& session,
                          const std::vector<Equation>& equations);

    const std::map<GroupKey, GroupCalculations>& state() const { return groups_; }

private:
    std::map<GroupKey, GroupCalculations> groups_;
};

} // namespace qov::measure
