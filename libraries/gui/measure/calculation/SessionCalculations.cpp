/*
 * Works out which calculated values and averages of a session have to be written or deleted.
 * SessionCalculations::update files the measurements that have a tag and labels as samples of
 * their group, drops samples no longer filed, and then has each remaining group recalculate. There
 * the calculators read the averages per tag and file their results as samples again, pass after
 * pass, until the averages stand still. Groups and samples live on between updates, so stamps and
 * cached averages tell what changed. The session is only read; the differences from it are
 * collected in an EquationUpdate.
 */
#include "gui/measure/calculation/SessionCalculations.h"

#include "core/enums/Names.h"
#include "core/enums/types/MeasureEnums.h"
#include "core/log/Log.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>

namespace qov::measure {
namespace {

boost::optional<UnitType> unitOf(const boost::optional<std::int32_t>& unit) {
    return unit ? boost::make_optional(static_cast<UnitType>(*unit)) : boost::none;
}

boost::optional<std::int32_t> storedUnit(const boost::optional<UnitType>& unit) {
    return unit ? boost::make_optional(static_cast<std::int32_t>(*unit)) : boost::none;
}

Quantity quantityOf(const exam::EquationValue& v) {
    return {v.value, unitOf(v.unit)};
}

Quantity quantityOf(const exam::NamedEquationValue& v) {
    return {v.value, unitOf(v.unit)};
}

QString outputTypeName(std::int32_t type) {
    const auto name = enums::tryToString(static_cast<OutputType>(type));
    return name ? QString::fromUtf8(*name) : QString::number(type);
}

/// Calls `file(name, value)` for every sample one measurement files.
template <typename File>
void forEachSample(const exam::Measurement& m, File&& file) {
    // The caller must make sure that the tag is set, as it is dereferenced here. Parts are added
    // to the tag only where samples need telling apart: with tag A and rows x and y, where x has
    // one value and y has two, x files A::x and y files A::y:: followed by the type name of each
    // value. A row without values files nothing.
    for (const exam::LabelRow& row : m.labels) {
        const QString name =
            m.labels.size() == 1 ? *m.tag : QStringLiteral("%1::%2").arg(*m.tag, row.name);
        if (row.values.size() == 1) {
            file(name, Quantity{row.values[0].value, unitOf(row.values[0].unit)});
            continue;
        }
        for (const exam::LabelValue& v : row.values) {
            file(QStringLiteral("%1::%2").arg(name, outputTypeName(v.type)),
                 Quantity{v.value, unitOf(v.unit)});
        }
    }
}

/// A QUuid as two words: cheap to sort and search, unlike QUuid's own ordering.
using IdKey = std::pair<std::uint64_t, std::uint64_t>;

// Copying the bytes avoids reading the id through a pointer of another type. The order that
// results serves sorting and searching in memory only.
IdKey keyOf(const QUuid& id) {
    static_assert(sizeof(QUuid) == sizeof(IdKey), "QUuid is 16 bytes");
    std::uint64_t words[2];
    std::memcpy(words, &id, sizeof words);
    return {words[0], words[1]};
}

std::vector<IdKey> sortedKeys(const std::vector<QUuid>& ids) {
    std::vector<IdKey> keys;
    keys.reserve(ids.size());
    for (const QUuid& id : ids) {
        keys.push_back(keyOf(id));
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool contains(const std::vector<IdKey>& sorted, const QUuid& id) {
    return std::binary_search(sorted.begin(), sorted.end(), keyOf(id));
}

// Order counts: the same ids in another order are a difference, so the average is reported again.
bool sameIds(const std::vector<QUuid>& ids, const std::vector<Sample>& samples) {
    return ids.size() == samples.size() &&
           std::equal(ids.begin(), ids.end(), samples.begin(),
                      [](const QUuid& id, const Sample& s) { return id == s.id; });
}

bool sameGroup(const GroupKey& a, const GroupKey& b) {
    return a == b;
}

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

std::string groupText(const GroupKey& group) {
    return group ? "'" + group->tag.toStdString() + "' " + std::to_string(group->index)
                 : std::string("(none)");
}

} // namespace

void Samples::setSample(const QUuid& id, const Quantity& value, std::uint64_t filed) {
    const auto it =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.id == id; });
    if (it != samples.end()) {
        // Stamped before the early return: an unchanged sample must still count as filed in this
        // update, or the sweep in update would drop it.
        it->filed = filed;
        if (it->value == value) {
            return;
        }
        it->value = value;
    } else {
        samples.push_back({id, value, filed});
    }
    // Only the cache is cleared. The published value stays until updateAverages runs, so
    // calculators in the same pass still read the earlier average.
    average.reset();
}

void Samples::removeSample(const QUuid& id) {
    const auto it =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.id == id; });
    // An id that is not there leaves the cache alone, so removing a trashed measurement again on a
    // later update costs no new mean.
    if (it != samples.end()) {
        samples.erase(it);
        average.reset();
    }
}

Samples& GroupCalculations::samplesOf(const QString& tag) {
    Samples*& entry = index_[tag];
    if (!entry) {
        // Map nodes stay put, and entries of values are never erased.
        entry = &values[tag];
    }
    return *entry;
}

// Brings averages and published in line with the samples and returns the tags for which that made
// a difference; recalculate takes an empty result as its sign to stop.
std::set<QString> GroupCalculations::updateAverages() {
    std::set<QString> changed;
    for (auto& [tag, entry] : values) {
        if (entry.samples.empty()) {
            entry.published.reset();
            if (averages.erase(tag) > 0) {
                changed.insert(tag);
            }
            continue;
        }
        if (entry.average) {
            continue;
        }
        // The first sample sets the unit and the others are converted to it before adding. Samples
        // of 2 and 4 in one unit sum to 6 and give a mean of 3.
        const Quantity& first = entry.samples.front().value;
        double sum = first.value;
        for (std::size_t i = 1; i < entry.samples.size(); ++i) {
            sum += entry.samples[i].value.valueIn(first.unit);
        }
        const Quantity mean{sum / static_cast<std::int32_t>(entry.samples.size()), first.unit};
        entry.average = mean;
        entry.published = mean;
        // New samples can give the same mean, for example when 2 and 4 become 1 and 5. Such a tag
        // is not reported, as its readers would get the same number again.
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
    // The index is not compared: an equation names a group tag, so groups with the same tag and
    // different indexes each get it.
    const auto ours = [&](const Equation& equation) {
        return group ? (equation.group && *equation.group == group->tag) : !equation.group;
    };
    // Usually the calculators already are the group's equations in order: checked in one walk.
    std::size_t matched = 0;
    // The final count matters too: calculators A and B against the single equation A pass the walk
    // but stop at 1 of 2, which shows that B has to go.
    const bool unchanged = std::all_of(equations.begin(), equations.end(),
                                       [&](const Equation& equation) {
                                           if (!ours(equation)) {
                                               return true;
                                           }
                                           if (matched < calculators.size() &&
                                               calculators[matched].id == equation.id) {
                                               ++matched;
                                               return true;
                                           }
                                           return false;
                                       }) &&
                           matched == calculators.size();
    if (!unchanged) {
        // Calculators follow the group's equations; an equation listed twice gets one.
        QSet<QUuid> wanted;
        for (const Equation& equation : equations) {
            if (!ours(equation)) {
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
    }

    // The samples that update has just filed must be published before the first pass. The returned
    // tags do not matter here, since the first pass runs every calculator anyway.
    updateAverages();

    // Reads without creating an entry, and reads published rather than average, because average
    // may have been cleared earlier in the same pass.
    const TableCalculator::Lookup lookup = [this](const QString& tag) -> boost::optional<Quantity> {
        const Samples* entry = index_.value(tag, nullptr);
        return entry ? entry->published : boost::none;
    };
    // The session's stored values of this group, sorted once; the first stored one of an id
    // counts.
    std::vector<std::pair<IdKey, const exam::EquationValue*>> storedCalculations;
    storedCalculations.reserve(session.equationValues.size());
    for (const exam::EquationValue& v : session.equationValues) {
        if (sameGroup(v.group, group)) {
            storedCalculations.emplace_back(keyOf(v.id), &v);
        }
    }
    std::stable_sort(storedCalculations.begin(), storedCalculations.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto storedCalculation = [&](const QUuid& id) -> const exam::EquationValue* {
        const IdKey key = keyOf(id);
        const auto it =
            std::lower_bound(storedCalculations.begin(), storedCalculations.end(), key,
                             [](const auto& entry, const IdKey& k) { return entry.first < k; });
        return it != storedCalculations.end() && it->first == key ? it->second : nullptr;
    };
    // Ids whose stored value has no result now. They are held back until the passes end, because a
    // calculator may lack inputs in an early pass and succeed once those have been calculated.
    std::set<QUuid> removed;
    // Acyclic tables settle within one pass per calculator; more means a cycle.
    const int maxPasses = static_cast<int>(calculators.size()) + 1;
    // The one pass beyond the number of calculators confirms that nothing changes. With B fed by A
    // and the order B, A: pass 1 yields A, pass 2 yields B, and pass 3 changes nothing and ends
    // the loop, which is just the limit of 2 + 1.
    lastPasses = 0;
    for (;;) {
        ++lastPasses;
        for (const TableCalculator& c : calculators) {
            const exam::EquationValue* stored = storedCalculation(c.id);
            const bool isStored = stored != nullptr;
            const boost::optional<Quantity> value = c.calculate(lookup);
            if (!value) {
                // A result from an earlier pass or update must leave the average of its tag as
                // well.
                samplesOf(c.tag).removeSample(c.id);
                if (isStored) {
                    removed.insert(c.id);
                }
                continue;
            }
            removed.erase(c.id);
            // Results carry the default stamp 0, so the sweep in update spares them. They share
            // the tag with measured samples: a measured 4 and a calculated 6 in one unit average
            // to 5.
            samplesOf(c.tag).setSample(c.id, *value);
            if (isStored && quantityOf(*stored) == *value) {
                continue;
            }
            update.calculations.push_back({c.id, calculationLabel(groups, group, c.label), c.tag,
                                           group, c.inputTags, value->value,
                                           storedUnit(value->unit)});
        }
        // Publishes the results of this pass for the next one and at the same time tells whether
        // another is needed.
        if (updateAverages().empty()) {
            break;
        }
        // Ends a cycle: the values of the last pass stay in place and are handled below like
        // settled ones.
        if (lastPasses >= maxPasses) {
            QOV_LOG(error) << "Table calculations of group " << groupText(group)
                           << " did not settle after " << lastPasses
                           << " passes; the tables may feed each other in a cycle";
            break;
        }
    }
    for (const QUuid& id : removed) {
        update.removedCalculations.push_back({id, group});
    }

    // The stored averages of every group, in tag order like `values`, so both are walked
    // together rather than searched per tag.
    std::vector<const exam::NamedEquationValue*> stored;
    stored.reserve(session.namedValues.size());
    for (const exam::NamedEquationValue& v : session.namedValues) {
        stored.push_back(&v);
    }
    const auto byName = [](const exam::NamedEquationValue* a, const exam::NamedEquationValue* b) {
        return a->name < b->name;
    };
    // Both walks below need tag order; the check spares the sort when the list already has it.
    if (!std::is_sorted(stored.begin(), stored.end(), byName)) {
        std::stable_sort(stored.begin(), stored.end(), byName);
    }
    auto entry = values.begin();
    for (auto it = stored.begin(); it != stored.end();) {
        const QString& tag = (*it)->name;
        while (entry != values.end() && entry->first < tag) {
            ++entry;
        }
        if (entry == values.end() || entry->first != tag || !entry->second.average) {
            update.removedAverages.push_back({tag, group});
        }
        while (it != stored.end() && (*it)->name == tag) {
            ++it;
        }
    }
    auto from = stored.begin();
    for (const auto& [tag, samples] : values) {
        while (from != stored.end() && (*from)->name < tag) {
            ++from;
        }
        if (!samples.average) {
            continue;
        }
        bool same = false;
        // Several stored averages can share a name, for instance one per group, so they are tried
        // in turn until one agrees in group, ids and value.
        for (auto it = from; it != stored.end() && (*it)->name == tag && !same; ++it) {
            same = sameGroup((*it)->group, group) && sameIds((*it)->ids, samples.samples) &&
                   quantityOf(**it) == *samples.average;
        }
        if (same) {
            continue;
        }
        // The ids go out in sample order, the order in which sameIds compares them once they are
        // stored.
        std::vector<QUuid> ids;
        ids.reserve(samples.samples.size());
        for (const Sample& s : samples.samples) {
            ids.push_back(s.id);
        }
        update.averages.push_back({tag, group, std::move(ids), samples.average->value,
                                   storedUnit(samples.average->unit)});
    }
}

EquationUpdate SessionCalculations::update(const std::vector<exam::Group>& groups,
                                           const exam::Session& session,
                                           const std::vector<Equation>& equations) {
    // Incremented first, so the stamps start at 1 and 0 stays free for equation values.
    const std::uint64_t generation = ++generation_;
    std::set<GroupKey> seen;
    const std::vector<IdKey> trash = sortedKeys(session.trash);
    for (const exam::Measurement& m : session.measurements) {
        // Such a measurement files nothing and does not keep its group alive; forEachSample relies
        // on the tag being set.
        if (!m.tag || m.labels.empty()) {
            continue;
        }
        GroupCalculations& state = groups_[m.group];
        // Trashed measurements count too: their group stays and is recalculated without their
        // samples.
        seen.insert(m.group);
        const bool trashed = contains(trash, m.id);
        forEachSample(m, [&](const QString& name, const Quantity& value) {
            Samples& samples = state.samplesOf(name);
            if (trashed) {
                samples.removeSample(m.id);
            } else {
                samples.setSample(m.id, value, generation);
            }
        });
    }
    // A measurement that was deleted or moved to another tag or group leaves its earlier
    // samples: those filed from measurements that this update did not file. Equation values
    // (never filed from a measurement) stay.
    std::vector<QUuid> stale;
    for (auto& [key, state] : groups_) {
        for (auto& [name, samples] : state.values) {
            stale.clear();
            // Ids are collected first, as removeSample erases from the vector being walked here.
            // In update 7 a sample stamped 6 goes, while those stamped 7 or 0 stay.
            for (const Sample& s : samples.samples) {
                if (s.filed != 0 && s.filed != generation) {
                    stale.push_back(s.id);
                }
            }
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
            // The call returns the next element, so the loop must not advance again.
            it = groups_.erase(it);
            continue;
        }
        it->second.recalculate(groups, session, it->first, equations, result);
        ++it;
    }
    return result;
}

} // namespace qov::measure
