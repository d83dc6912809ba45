#pragma once

// The changes of one session's table calculations: values to set and values to remove,
// each matched by its key and its group.

#include "core/exam/Exam.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov::measure {

struct CalculationRemoval {
    QUuid id;
    boost::optional<exam::GroupRef> group;
};

struct AverageRemoval {
    QString tag;
    boost::optional<exam::GroupRef> group;
};

struct EquationUpdate {
    std::vector<exam::Calculation> calculations;
    std::vector<CalculationRemoval> removedCalculations;
    std::vector<exam::Average> averages;
    std::vector<AverageRemoval> removedAverages;

    bool empty() const {
        return calculations.empty() && removedCalculations.empty() && averages.empty() &&
               removedAverages.empty();
    }
};

/// Updates keyed by session id.
using UpdatePtr = std::shared_ptr<const std::map<QUuid, EquationUpdate>>;

/// Applies one session's update: removals first, each only where id (or tag) and group both
/// match, then sets by (id, group) and (tag, group), replacing a match or appending.
/// True when anything changed.
bool applyUpdate(const EquationUpdate& update, std::vector<exam::EquationValue>& calculations,
                 std::vector<exam::NamedEquationValue>& averages);

} // namespace qov::measure
