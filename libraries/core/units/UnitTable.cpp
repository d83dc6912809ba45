/*
 * Builds the unit lookup tables once from the constant rows and answers queries from them. The
 * constructor fills a list indexed by unit value and a list of groups keyed by exponents; the
 * queries only read, so they need no lock.
 */
#include "core/units/UnitTable.h"

#include "core/units/UnitData.h"

#include <algorithm>

namespace qov::units {

const UnitTable& UnitTable::instance() {
    // Never destroyed: conversions may run during static destruction of other objects.
    static const UnitTable* table = new UnitTable();
    return *table;
}

UnitTable::UnitTable() {
    rows.reserve(std::size(detail::unitRows));
    for (const auto& row : detail::unitRows) {
        rows.push_back({row.siFactor, row.exponents});
        auto group = std::find_if(byDimension.begin(), byDimension.end(),
                                  [&](const auto& entry) { return entry.first == row.exponents; });
        if (group == byDimension.end()) {
            // The insertion may move the groups in memory, so the iterator is taken again from its
            // result.
            group = byDimension.insert(byDimension.end(), {row.exponents, {}});
        }
        // A row with factor 0 gets an infinite reciprocal, so all-zero exponents find a group
        // here, not null.
        group->second.push_back({1.0 / row.siFactor, row.unit});
    }
    std::copy(std::begin(detail::baseUnits), std::end(detail::baseUnits), baseUnits.begin());
}

double UnitTable::siFactor(UnitType unit) const noexcept {
    const auto index = static_cast<std::size_t>(unit);
    // A negative value becomes a huge index in the cast, so one comparison rejects both ends.
    return index < rows.size() ? rows[index].siFactor : 0.0;
}

const BaseExponents& UnitTable::exponents(UnitType unit) const noexcept {
    static constexpr BaseExponents none{};
    const auto index = static_cast<std::size_t>(unit);
    return index < rows.size() ? rows[index].exponents : none;
}

const std::vector<UnitTable::Candidate>*
UnitTable::candidates(const BaseExponents& exponents) const noexcept {
    for (const auto& entry : byDimension) {
        if (entry.first == exponents) {
            return &entry.second;
        }
    }
    return nullptr;
}

UnitType UnitTable::baseUnit(int dimension) const noexcept {
    // There is no range check: the dimension must be 0 to 5.
    return baseUnits[static_cast<std::size_t>(dimension)];
}

} // namespace qov::units
