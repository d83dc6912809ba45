/*
 * Turns the measurements of a session into averages per tag and evaluates the table equations on
 * them, then reports only what differs from the values the session has stored.
 * SessionCalculations::update files each measurement's values as samples in its group, drops
 * samples that no longer belong, and lets each group recalculate. Equation results are filed as
 * samples too, so one equation can feed another through the averages. The group states outlive a
 * call, and a sample change clears the cached average of its tag, so untouched tags are not
 * averaged again.
 */
#include "gui/measure/SessionCalculations.h"

#include "core/enums/Names.h"
#include "core/enums/types/Measure.h"
#include "core/log/Log.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace qov::measure {
namespace {

boost::optional<UnitType> unitOf(const boost::optional<std::int32_t>& unit) {
    return unit ? boost::make_optional(static_cast<UnitType>(*unit)) : boost::none;
}

// Inverse of unitOf; a missing unit stays missing in both directions.
boost::optional<std::int32_t> storedUnit(const boost::optional<UnitType>& unit) {
    return unit ? boost::make_optional(static_cast<std::int32_t>(*unit)) : boost::none;
}

Quantity quantityOf(const exam::EquationValue& v) {
    return {v.value, unitOf(v.unit)};
}

Quantity quantityOf(const exam::NamedEquationValue& v) {
    return {v.value, unitOf(v.unit)};
}

// A type without a known name appears as its number, so its samples still get a distinct name.
QString outputTypeName(std::int32_t type) {
    const auto name = enums::tryToString(static_cast<OutputType>(type));
    return name ? QString::fromUtf8(*name) : QString::number(type);
}

/// (name, value) of every sample one measurement files.
std::vector<std::pair<QString, Quantity>> samplesOf(const exam::Measurement& m) {
    // The caller must have checked that the measurement has a tag, since it is dereferenced below.
    // Names grow only as far as needed: with tag "T", a single row holding a single value files as
    // "T", two rows "a" and "b" as "T::a" and "T::b", and a row with several values adds the type
    // name, as in "T::a::" and the type. A row without values files nothing.
    std::vector<std::pair<QString, Quantity>> out;
    for (const exam::LabelRow& row : m.labels) {
        const QString name =
            m.labels.size() == 1 ? *m.tag : QStringLiteral("%1::%2").arg(*m.tag, row.name);
        if (row.values.size() == 1) {
            out.emplace_back(name, Quantity{row.values[0].value, unitOf(row.values[0].unit)});
            continue;
        }
        for (const exam::LabelValue& v : row.values) {
            out.emplace_back(QStringLiteral("%1::%2").arg(name, outputTypeName(v.type)),
                             Quantity{v.value, unitOf(v.unit)});
        }
    }
    return out;
}

bool sameGroup(const GroupKey& a, const GroupKey& b) {
    return a == b;
}

// Puts the group's name before the label, and falls back to the plain label for no group or one
// that is not in the list.
QString calculationLabel(const std::vector<exam::Group>& groups, const GroupKey& group,
                         const QString& label) {
    if (!group) {
        return label;
    }
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const exam::Group& g) {
        return g.tag == group->tag && g.index == group->index;
    });
    return it == groups.end() ? label : QStringLiteral("%1 %2").arg(it->name(), label);
}

} // namespace

void Samples::setSample(const QUuid& id, const Quantity& value) {
    const auto it =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.id == id; });
    if (it != samples.end()) {
        // An equal value returns before the reset below, so the average survives. This keeps an
        // unchanged session cheap and lets the passes in recalculate come to rest.
        if (it->value == value) {
            return;
        }
        it->value = value;
    } else {
        // New samples go to the end. The order matters, as the first sample sets the unit of the
        // average and the ids are later compared in sequence.
        samples.push_back({id, value});
    }
    average.reset();
}

void Samples::removeSample(const QUuid& id) {
    const auto it =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.id == id; });
    if (it != samples.end()) {
        samples.erase(it);
        average.reset();
    }
}

// Returns the tags whose average appeared, changed or vanished. entry.average is the cache that
// sample changes clear, while averages keeps the last known mean, so a mean recomputed to the same
// value does not count as a change.
std::set<QString> GroupCalculations::updateAverages() {
    std::set<QString> changed;
    for (auto& [tag, entry] : values) {
        // Handled before the division, which would otherwise have a count of zero.
        if (entry.samples.empty()) {
            if (averages.erase(tag) > 0) {
                changed.insert(tag);
            }
            continue;
        }
        if (entry.average) {
            continue;
        }
        const Quantity& first = entry.samples.front().value;
        double sum = first.value;
        for (std::size_t i = 1; i < entry.samples.size(); ++i) {
            // Each value is converted to the unit of the first sample before adding. Samples that
            // come to 10 and 20 in that unit give 30 / 2 = 15, stored with that unit.
            sum += entry.samples[i].value.valueIn(first.unit);
        }
        const Quantity mean{sum / static_cast<std::int32_t>(entry.samples.size()), first.unit};
        entry.average = mean;
        const auto stored = averages.find(tag);
        if (stored == averages.end()) {
            averages.emplace(tag, mean);
            changed.insert(tag);
        } else if (stored->second != mean) {
            stored->second = mean;
            changed.insert(tag);
        }
    }
    return changed;
}

void GroupCalculations::recalculate(const std::vector<exam::Group>& groups,
                                    const exam::Session& session, const GroupKey& group,
                                    const std::vector<Equation>& equations,
                                    EquationUpdate& update) {
    // Calculators follow the group's equations; an equation listed twice gets one calculator.
    QSet<QUuid> wanted;
    for (const Equation& equation : equations) {
        // Only the tag is compared, not the index, so groups that share a tag each get their own
        // calculator for the same equation.
        const bool ours =
            group ? (equation.group && *equation.group == group->tag) : !equation.group;
        if (!ours) {
            continue;
        }
        wanted.insert(equation.id);
        const bool known =
            std::any_of(calculators.begin(), calculators.end(),
                        [&](const TableCalculator& c) { return c.id == equation.id; });
        if (!known) {
            calculators.emplace_back(equation);
        }
    }
    calculators.erase(
        std::remove_if(calculators.begin(), calculators.end(),
                       [&](const TableCalculator& c) { return !wanted.contains(c.id); }),
        calculators.end());

    // Brings in the sample changes made by update, so that the first pass already reads current
    // averages.
    updateAverages();

    // Calculators read averages, which change only between passes. Their order within a pass
    // therefore has no effect on what they read.
    const TableCalculator::Lookup lookup = [this](const QString& tag) -> boost::optional<Quantity> {
        const auto it = averages.find(tag);
        return it == averages.end() ? boost::none : boost::make_optional(it->second);
    };
    // The session's stored values of this group, found once rather than per calculator.
    QHash<QUuid, const exam::EquationValue*> storedCalculations;
    for (const exam::EquationValue& v : session.equationValues) {
        if (sameGroup(v.group, group)) {
            // The first stored value wins when an id occurs twice. The pointers refer into
            // session, which stays unchanged during the call.
            if (!storedCalculations.contains(v.id)) {
                storedCalculations.insert(v.id, &v);
            }
        }
    }
    std::set<QUuid> removed;
    // Acyclic tables settle within one pass per calculator; more means a cycle.
    const int maxPasses = static_cast<int>(calculators.size()) + 1;
    lastPasses = 0;
    for (;;) {
        ++lastPasses;
        for (const TableCalculator& c : calculators) {
            const exam::EquationValue* stored = storedCalculations.value(c.id, nullptr);
            const bool isStored = stored != nullptr;
            const boost::optional<Quantity> value = c.calculate(lookup);
            if (!value) {
                // A calculator without a result must also withdraw its earlier sample, or the
                // average would keep counting it.
                values[c.tag].removeSample(c.id);
                if (isStored) {
                    removed.insert(c.id);
                }
                continue;
            }
            // An equation may fail in an early pass because its input is not computed yet. A
            // success in a later pass takes back the planned removal.
            removed.erase(c.id);
            values[c.tag].setSample(c.id, *value);
            // The sample is set even when the stored value matches, because other equations may
            // need it; only the report is skipped.
            if (isStored && quantityOf(*stored) == *value) {
                continue;
            }
            update.calculations.push_back({c.id, calculationLabel(groups, group, c.label), c.tag,
                                           group, c.inputTags, value->value,
                                           storedUnit(value->unit)});
        }
        // Makes this pass's results visible to the next one. The test for rest precedes the limit,
        // so settling in the last permitted pass logs no warning.
        if (updateAverages().empty()) {
            break;
        }
        if (lastPasses >= maxPasses) {
            QOV_LOG(warn) << "Table calculations did not settle after " << lastPasses
                          << " passes; the tables may feed each other in a cycle";
            break;
        }
    }
    for (const QUuid& id : removed) {
        update.removedCalculations.push_back({id, group});
    }

    std::set<QString> gone;
    for (const exam::NamedEquationValue& stored : session.namedValues) {
        const auto it = values.find(stored.name);
        if (it == values.end() || !it->second.average) {
            gone.insert(stored.name);
        }
    }
    for (const QString& tag : gone) {
        update.removedAverages.push_back({tag, group});
    }
    // Several stored averages may share a name, hence a multimap; one full match among them is
    // enough below.
    std::multimap<QString, const exam::NamedEquationValue*> storedAverages;
    for (const exam::NamedEquationValue& stored : session.namedValues) {
        if (sameGroup(stored.group, group)) {
            storedAverages.emplace(stored.name, &stored);
        }
    }
    for (const auto& [tag, entry] : values) {
        if (!entry.average) {
            continue;
        }
        std::vector<QUuid> ids;
        ids.reserve(entry.samples.size());
        for (const Sample& s : entry.samples) {
            ids.push_back(s.id);
        }
        const auto [from, to] = storedAverages.equal_range(tag);
        const bool same = std::any_of(from, to, [&](const auto& stored) {
            // The ids must match in order as well as the value, so an equal mean made from other
            // samples is still reported.
            return stored.second->ids == ids && quantityOf(*stored.second) == *entry.average;
        });
        if (!same) {
            update.averages.push_back({tag, group, std::move(ids), entry.average->value,
                                       storedUnit(entry.average->unit)});
        }
    }
}

EquationUpdate SessionCalculations::update(const std::vector<exam::Group>& groups,
                                           const exam::Session& session,
                                           const std::vector<Equation>& equations) {
    std::set<GroupKey> seen;
    // Hashed: ordered QUuid comparisons dominate an unchanged session otherwise.
    QHash<QUuid, std::vector<std::pair<GroupKey, QString>>> filed;
    QSet<QUuid> measured;
    for (const exam::Measurement& m : session.measurements) {
        // Recorded before the skip below, so that a measurement that has lost its tag or labels
        // still counts as known and its old samples are cleared.
        measured.insert(m.id);
        if (!m.tag || m.labels.empty()) {
            continue;
        }
        GroupCalculations& state = groups_[m.group];
        // A trashed measurement also keeps its group seen. The group then recalculates without
        // that sample instead of being dropped.
        seen.insert(m.group);
        const bool trashed =
            std::find(session.trash.begin(), session.trash.end(), m.id) != session.trash.end();
        for (const auto& [name, value] : samplesOf(m)) {
            Samples& samples = state.values[name];
            if (trashed) {
                samples.removeSample(m.id);
            } else {
                samples.setSample(m.id, value);
                filed[m.id].emplace_back(m.group, name);
            }
        }
    }
    // A measurement that moved to another tag or group leaves its earlier samples.
    for (auto& [key, state] : groups_) {
        for (auto& [name, samples] : state.values) {
            std::vector<QUuid> stale;
            for (const Sample& s : samples.samples) {
                // Samples filed by calculators carry equation ids, which are not among the
                // measured ones, and must not be taken for moved measurements.
                if (!measured.contains(s.id)) {
                    continue;
                }
                const auto places = filed.constFind(s.id);
                const bool here = places != filed.constEnd() &&
                                  std::find(places->begin(), places->end(),
                                            std::make_pair(key, name)) != places->end();
                if (!here) {
                    stale.push_back(s.id);
                }
            }
            // Removal waits for the end of the scan, since erasing from the vector during the loop
            // would invalidate its iterators.
            for (const QUuid& id : stale) {
                samples.removeSample(id);
            }
        }
    }

    EquationUpdate result;
    for (auto it = groups_.begin(); it != groups_.end();) {
        if (!seen.count(it->first)) {
            // The stored values of a vanished group are removed with it.
            for (const exam::EquationValue& v : session.equationValues) {
                if (sameGroup(v.group, it->first)) {
                    result.removedCalculations.push_back({v.id, v.group});
                }
            }
            for (const exam::NamedEquationValue& v : session.namedValues) {
                if (sameGroup(v.group, it->first)) {
                    result.removedAverages.push_back({v.name, v.group});
                }
            }
            // The erase comes last because the loops above still read it->first; it returns the
            // next group, so the loop must not advance again.
            it = groups_.erase(it);
            continue;
        }
        it->second.recalculate(groups, session, it->first, equations, result);
        ++it;
    }
    return result;
}

} // namespace qov::measure
