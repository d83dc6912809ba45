/*
 * Merges one session's pending changes into its lists of calculations and averages, editing both
 * in place. Two small templates do the work, one removing and one setting, and applyUpdate()
 * supplies the key comparison for each list and collects whether anything was altered.
 */
#include "gui/measure/geometry/EquationUpdate.h"

#include <algorithm>

namespace qov::measure {
namespace {

template <class T, class Match>
bool removeIf(std::vector<T>& values, Match match) {
    // Compares against end() before the erase, because erasing invalidates both iterators. Entries
    // that stay keep their order.
    const auto end = std::remove_if(values.begin(), values.end(), match);
    const bool changed = end != values.end();
    values.erase(end, values.end());
    return changed;
}

// Replaces only the first match, in its old position, and reports no change when the stored value
// is already equal.
template <class T, class Match>
bool setOrAppend(std::vector<T>& values, const T& value, Match match) {
    const auto found = std::find_if(values.begin(), values.end(), match);
    if (found == values.end()) {
        values.push_back(value);
        return true;
    }
    if (*found == value) {
        return false;
    }
    *found = value;
    return true;
}

} // namespace

bool applyUpdate(const EquationUpdate& update, std::vector<exam::EquationValue>& calculations,
                 std::vector<exam::NamedEquationValue>& averages) {
    bool changed = false;
    for (const CalculationRemoval& removal : update.removedCalculations) {
        // The |= operator runs the removal even when changed is already true; a short-circuiting
        // || would skip it. A removal without a group is no wildcard and leaves grouped entries
        // alone.
        changed |= removeIf(calculations, [&](const exam::EquationValue& v) {
            return v.id == removal.id && v.group == removal.group;
        });
    }
    for (const AverageRemoval& removal : update.removedAverages) {
        changed |= removeIf(averages, [&](const exam::NamedEquationValue& v) {
            return v.name == removal.tag && v.group == removal.group;
        });
    }
    // Sets run after removals, so a key present in both ends up stored. It is then appended at the
    // end and counts as a change even if its value is the same as before.
    for (const exam::EquationValue& value : update.calculations) {
        changed |= setOrAppend(calculations, value, [&](const exam::EquationValue& v) {
            return v.id == value.id && v.group == value.group;
        });
    }
    for (const exam::NamedEquationValue& value : update.averages) {
        changed |= setOrAppend(averages, value, [&](const exam::NamedEquationValue& v) {
            return v.name == value.name && v.group == value.group;
        });
    }
    return changed;
}

} // namespace qov::measure
