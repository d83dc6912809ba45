#pragma once

// The table calculations of one exam session: measured values and equation values are
// samples filed per group and tag, equations read the per-tag averages, and the state turns
// the session's contents into the changes to store.

#include "core/exam/Exam.h"
#include "gui/measure/calculation/TableCalculator.h"
#include "gui/measure/geometry/EquationUpdate.h"

#include <boost/optional/optional.hpp>

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace qov::measure {

using GroupKey = boost::optional<exam::GroupRef>;

struct Sample {
    QUuid id;
    Quantity value;
    std::uint64_t filed = 0; ///< the update that last filed this sample from a measurement
};

struct Samples {
    std::vector<Sample> samples;
    boost::optional<Quantity> average;   ///< cached mean, cleared when the samples change
    boost::optional<Quantity> published; ///< this tag's entry of GroupCalculations::averages

    /// `filed` stamps the sample with the update that filed it (0 for equation values).
    void setSample(const QUuid& id, const Quantity& value, std::uint64_t filed = 0);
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
    /// The entry of `tag` in values, created when absent.
    Samples& samplesOf(const QString& tag);

    std::vector<TableCalculator> calculators;
    std::map<QString, Samples> values;
    std::map<QString, Quantity> averages;
    int lastPasses = 0; ///< evaluation passes of the last recalculate

private:
    QHash<QString, Samples*> index_; ///< values by tag: hashing beats walking similar keys
};

class SessionCalculations {
public:
    EquationUpdate update(const std::vector<exam::Group>& groups, const exam::Session& session,
                          const std::vector<Equation>& equations);

    const std::map<GroupKey, GroupCalculations>& state() const { return groups_; }

private:
    std::map<GroupKey, GroupCalculations> groups_;
    std::uint64_t generation_ = 0;
};

} // namespace qov::measure
